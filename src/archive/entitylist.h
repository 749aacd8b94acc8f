// The entity list and the block-definition list, read and written, shared by drawings and
// figures: the class tags that name each object's kind, the counts, the records, and the
// writer's numbering of definitions and insertions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "archive/archivein.h"
#include "archive/archiveout.h"
#include "archive/bytes.h"
#include "archive/jwdata.h"
#include "archive/recordio.h"
#include "archive/records.h"

namespace zumelto {

// Class-tag state of one archive, reading or writing: the next object-map index and, per
// class code (the entity kinds 1..7, and kAttrBlockDef for the block definitions' class,
// which only the writer keeps), the index its class was introduced under (0: not yet).
struct ClassMap {
  uint32_t mapIndex = 1;
  std::array<uint32_t, kAttrBlockDef + 1> classIndex{};
  // Kind whose class was introduced under index, 0 when none.
  int KindOf(uint32_t index) const {
    if (index == 0) return kEntNone;
    for (int k = 1; k <= kEntKindCount; ++k)
      if (classIndex[k] == index) return k;
    return kEntNone;
  }
  // A new class for code, under the next index.
  void Introduce(int code) { classIndex[size_t(code)] = mapIndex++; }
};

inline constexpr int kClassTagError = -1;
// Reads one class tag of an entity list and resolves it: the kind 1..7, 0 for a tag
// that names no known class (the caller skips it), kClassTagError for a new-class tag
// with a name that is not an entity class. Running short fails the reader.
int ReadClassTag(ByteReader& in, ClassMap& map);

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

}  // namespace zumelto
