// Reading of the entity list and the block-definition list, shared by drawings and
// figures.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <filesystem>

#include "archive/archivein.h"
#include "archive/filebuf.h"
#include "archive/jwdata.h"
#include "archive/primitives.h"

namespace zumelto {

// Smallest number of bytes one counted object of an entity list can take (a class tag
// and the shortest record); counts that cannot fit in what is left are refused early.
inline constexpr size_t kMinEntityBytes = 2 + 33;
// Smallest block definition: tag, fixed part, empty name, entity count.
inline constexpr size_t kMinBlockDefBytes = 2 + 25 + 1 + 2;

// Reads n objects into lists (lists.no must already hold n entries). Unknown tags are
// skipped. False, with io's error set, when the file ends, a record is cut short or a
// class name is not an entity class; what was read stays.
bool ReadEntityList(ArchiveIn& io, ClassMap& map, uint32_t n, EntityListsRef lists,
                    double pointScale);

// Reads the entity count and the entities of a drawing or figure into d. The count is
// returned through n1.
bool ReadEntities(ArchiveIn& io, ClassMap& map, JwEntities& d, int32_t& n1);

// Reads the block-definition count and the definitions into d.EntBlockDef; the count
// announced by the file goes to n2.
bool ReadBlockDefs(ArchiveIn& io, ClassMap& map, JwEntities& d, int32_t& n2);

// The load that drawings and figures share: the data's own header (readHeader), then the
// entity list and the definitions, then readTail (the images of a drawing); the block tree
// is built after a failure past the header too. Never throws: running out of memory
// fails the load.
template <class Data, class Header, class Tail>
bool LoadArchive(Data& d, ByteReader& in, Header readHeader, Tail readTail) {
  d.DataInit();
  try {
    ArchiveIn io(in, d.MojiEncode);
    if (!readHeader(io)) {
      d.LastError = io.error();
      return false;
    }
    ClassMap map;
    bool ok = ReadEntities(io, map, d, d.Enthd.n1) && ReadBlockDefs(io, map, d, d.Enthd.n2) &&
              readTail(io);
    if (!ok) d.LastError = io.error() ? io.error() : kErrFileIO;
    d.ConsumedBytes = in.pos();
    d.MakeBlockTree();
    return ok;
  } catch (...) {
    d.LastError = kErrFileIO;
    return false;
  }
}

// FileIn of drawings and figures: the file read through a window, never held whole.
template <class Data>
bool LoadArchiveFile(Data& d, const std::filesystem::path& fname) {
  FileWindow file;
  if (!file.Open(fname)) {
    d.DataInit();
    d.LastError = kErrFileIO;
    return false;
  }
  ByteReader in(file);
  return d.LoadFrom(in);
}

}  // namespace zumelto
