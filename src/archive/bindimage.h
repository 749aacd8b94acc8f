// The bound-image section of version-700 drawings.
#pragma once

#include "archive/archivein.h"
#include "archive/jwdata.h"

namespace zumelto {

// Reads the image section into d.BindImage and, when d.BindImageExp is set, copies each
// image's data into a work file in d.BindImageFolder. An image whose name is unsafe
// (IsSafeImageName) or whose work file cannot be written is listed but not extracted.
// False when the file ends inside the section.
bool ReadBindImages(ArchiveIn& io, JwEntities& d);

}  // namespace zumelto
