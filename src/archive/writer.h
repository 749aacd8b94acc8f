// Writing of the entity list, the block-definition list and the bound-image section,
// shared by drawings and figures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "archive/archiveout.h"
#include "archive/jwdata.h"

namespace zumelto {

// How many block definitions the writer writes: the first n2 of defs, those the reader
// read (fewer when defs is shorter).
size_t WrittenDefs(const std::vector<TEntJwwBlockDef>& defs, int32_t n2);

// Writes the entity list and every block definition the reader read (the first n2 of
// d.EntBlockDef), in version io.ver. Definitions are numbered 0, 1, 2 ... in list order,
// and io's block-number map must be d.BlockNoMapper(WrittenDefs(d.EntBlockDef, n2)) so
// that insertions follow. srcVer is the version the content was read in: dimensions read
// from 420 on are split into seven objects when written below 420. Sets the length of
// each definition's mNo to its N.
void WriteEntitiesAndDefs(ArchiveOut& io, JwEntities& d, int32_t srcVer, int32_t n2);

class ListWriter;

// Writes an entity list while it is read, entry by entry, so that its records need not
// be kept until the end, then the block definitions; together the same bytes as
// WriteEntitiesAndDefs. The insertions' definition numbers depend on the definitions,
// which follow the list in the file: they are written as stored, right for definitions
// numbered by their position, and Finish corrects the others in io's writer (through its
// sink, a window's length at a time).
class TListStream {
 public:
  TListStream(ArchiveOut& io, int32_t srcVer);
  ~TListStream();
  TListStream(const TListStream&) = delete;
  TListStream& operator=(const TListStream&) = delete;

  // The list's count: the number of objects the entries will write.
  void Begin(uint32_t count);
  // The object (or objects) of one entry of L.
  void Entry(const EntityListsRef& L, const TEntJwwNo& n);
  // The object of a record of a plain kind, from its attributes and the bytes after them
  // as read; the same bytes as Entry gives for the record decoded.
  void PlainEntry(int kind, const TEntJwwAttr& att, std::span<const uint8_t> body);
  // Every block definition the reader read (the first n2 of d.EntBlockDef), as
  // WriteEntitiesAndDefs writes them, and the numbers of the list's insertions.
  void Finish(JwEntities& d, int32_t n2);

 private:
  ArchiveOut& io_;
  std::unique_ptr<ListWriter> w_;
  std::vector<std::pair<uint64_t, uint32_t>> own_;
  // Position and stored number of each insertion: the thread's list, or own_.
  std::vector<std::pair<uint64_t, uint32_t>>* deferred_ = &own_;
};

// Why d's bound images cannot be written in version ver (Fault None when they can): below
// 700 there is no image section, so any image fails; from 700 an entry that stores data
// must hold exactly its Fsize bytes, and images that were never read fail too.
TArchiveError CheckBindImages(const JwEntities& d, int ver);

// Writes the image section (version 700 on): every entry of d.BindImage in list order,
// name, stored size and data, as read. Call after CheckBindImages passed.
void WriteBindImages(ByteWriter& out, const JwEntities& d, int fileOutOpt);

// The fault of a save that an exception stopped, called from the catch block:
// OutOfMemory for std::bad_alloc and std::length_error, Write otherwise.
TArchiveError CaughtSaveFault();

// FileOut's last step for drawings and figures: writes bytes to fname through
// WriteFileAtomic. False, with fault set to a Write fault, when the file cannot be written.
bool WriteArchiveFile(const std::filesystem::path& fname, std::span<const uint8_t> bytes,
                      TArchiveError& fault);

}  // namespace zumelto
