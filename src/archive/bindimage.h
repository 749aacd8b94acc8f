// The bound-image section of version-700 drawings, read, checked and written.
#pragma once

#include "archive/archivein.h"
#include "archive/bytes.h"
#include "archive/jwdata.h"

namespace zumelto {

// Reads the image section into d.BindImage: with d.BindImageExp each entry with its bytes,
// with only d.BindImageExr the names and sizes alone. With neither flag the list stays
// empty and d.BindImageUnread tells whether the section held images. False when the file
// ends inside the section or its count cannot fit in the bytes left.
bool ReadBindImages(ArchiveIn& io, JwEntities& d);

// Why d's bound images cannot be written in version ver (Fault None when they can): below
// 700 there is no image section, so any image fails; from 700 an entry that stores data
// must hold exactly its Fsize bytes, and images that were never read fail too.
TArchiveError CheckBindImages(const JwEntities& d, int ver);

// Writes the image section (version 700 on): every entry of d.BindImage in list order,
// name, stored size and data, as read. Call after CheckBindImages passed.
void WriteBindImages(ByteWriter& out, const JwEntities& d, int fileOutOpt);

}  // namespace zumelto
