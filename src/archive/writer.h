// Writing of the entity list, the block-definition list and the bound-image section,
// shared by drawings and figures.
#pragma once

#include <cstdint>

#include "archive/archiveout.h"
#include "archive/jwdata.h"

namespace zumelto {

// Writes the entity list and the used block definitions (the first n2 of d.EntBlockDef)
// in version io.ver. srcVer is the version the content was read in: dimensions read
// from 420 on are split into seven objects when written below 420. Sets the length of
// each written definition's mNo to its N.
void WriteEntitiesAndDefs(ArchiveOut& io, JwEntities& d, int32_t srcVer, int32_t n2);

// Writes the images that texts name and whose work files exist (version 700 on), and
// sets their exf. False when a selected image cannot be read whole.
bool WriteBindImages(ByteWriter& out, JwEntities& d, int fileOutOpt);

}  // namespace zumelto
