// Reading of the entity list and the block-definition list, shared by drawings and
// figures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "archive/archivein.h"
#include "archive/jwdata.h"
#include "archive/primitives.h"
#include "util/filebuf.h"

namespace zumelto {

// Smallest number of bytes one counted object of an entity list can take (a class tag
// and the shortest record); counts that cannot fit in what is left are refused early.
inline constexpr size_t kMinEntityBytes = 2 + 33;
// Smallest block definition: tag, fixed part, empty name, entity count.
inline constexpr size_t kMinBlockDefBytes = 2 + 25 + 1 + 2;

// Reads n objects into lists (lists.no must already hold n entries). Unknown tags are
// skipped. False, with io's error set, when the file ends, a record is cut short or a
// class name is not an entity class; what was read stays. With a receiver, each record
// goes to it instead, and lists.no is not touched.
bool ReadEntityList(ArchiveIn& io, ClassMap& map, uint32_t n, EntityListsRef lists,
                    double pointScale, TEntityReceiver* receiver = nullptr);

// Reads the entity count and the entities of a drawing or figure into d. The count is
// returned through n1.
bool ReadEntities(ArchiveIn& io, ClassMap& map, JwEntities& d, int32_t& n1);

// Reads the block-definition count and the definitions into d.EntBlockDef; the count
// announced by the file goes to n2.
bool ReadBlockDefs(ArchiveIn& io, ClassMap& map, JwEntities& d, int32_t& n2);

// Names of the sections of a file, as the load faults give them.
inline constexpr const char* kSectionHeader = "the header";
inline constexpr const char* kSectionEntities = "the entity list";
inline constexpr const char* kSectionDefs = "the block definitions";
inline constexpr const char* kSectionImages = "the images";

// The fault of a load that io stopped inside section: Format when the file is not of a
// supported kind or version, otherwise Damaged with the section, the byte where reading
// stopped and the file's size.
TArchiveError LoadFault(ArchiveIn& io, const char* section);
// The fault of a read whose file could not be read, error as ReadFileBytes gives it:
// Open, or OutOfMemory when the file did not fit in memory.
TArchiveError ReadFault(int error);
// The fault of a load that an exception stopped inside section, called from the catch
// block: OutOfMemory for std::bad_alloc and std::length_error, Damaged otherwise.
TArchiveError CaughtLoadFault(const ByteReader& in, const char* section);

// The load that drawings and figures share: the data's own header (readHeader), then the
// entity list and the definitions, then readTail (the images of a drawing); the block tree
// is built after a failure past the header too (not when a receiver takes the list). Never throws:
// running out of memory fails the load. Sets LastFault.
template <class Data, class Header, class Tail>
bool LoadArchive(Data& d, ByteReader& in, Header readHeader, Tail readTail) {
  d.DataInit();
  const char* section = kSectionHeader;
  try {
    ArchiveIn io(in, d.MojiEncode);
    if (!readHeader(io)) {
      d.LastFault = LoadFault(io, section);
      return false;
    }
    ClassMap map;
    bool ok = false;
    section = kSectionEntities;
    if (ReadEntities(io, map, d, d.Enthd.n1)) {
      section = kSectionDefs;
      if (ReadBlockDefs(io, map, d, d.Enthd.n2)) {
        section = kSectionImages;
        ok = readTail(io);
      }
    }
    if (!ok) d.LastFault = LoadFault(io, section);
    d.ConsumedBytes = in.pos();
    if (!d.Receiver) d.MakeBlockTree();
    return ok;
  } catch (...) {
    d.LastFault = CaughtLoadFault(in, section);
    return false;
  }
}

// FileIn of drawings and figures: the file read through a window, never held whole.
template <class Data>
bool LoadArchiveFile(Data& d, const std::filesystem::path& fname) {
  FileWindow file;
  if (!file.Open(fname)) {
    d.DataInit();
    d.LastFault = {TArchiveFault::Open, OpenErrorText(file.openError())};
    return false;
  }
  ByteReader in(file);
  return d.LoadFrom(in);
}

}  // namespace zumelto
