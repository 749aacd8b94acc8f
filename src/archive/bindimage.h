// The bound-image section of version-700 drawings.
#pragma once

#include "archive/archivein.h"
#include "archive/jwdata.h"

namespace zumelto {

// Reads the image section into d.BindImage: with d.BindImageExp each entry with its bytes,
// with only d.BindImageExr the names and sizes alone. With neither flag the list stays
// empty and d.BindImageUnread tells whether the section held images. False when the file
// ends inside the section or its count cannot fit in the bytes left.
bool ReadBindImages(ArchiveIn& io, JwEntities& d);

}  // namespace zumelto
