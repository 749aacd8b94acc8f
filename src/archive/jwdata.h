// The content that drawings and figures share: entity lists, block definitions, the
// block tree, bound images and the writer options.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "archive/fault.h"
#include "archive/records.h"

namespace zumelto {

// The seven per-kind arrays and the order list of one entity list, seen together: the
// drawing's own list or a block definition's.
struct EntityListsRef {
  std::vector<TEntJwwNo>& no;
  std::vector<TEntJwwLine>& line;
  std::vector<TEntJwwEnko>& enko;
  std::vector<TEntJwwTen>& ten;
  std::vector<TEntJwwMoji>& moji;
  std::vector<TEntJwwSunpo>& sunpo;
  std::vector<TEntJwwSolid>& solid;
  std::vector<TEntJwwBlock>& block;
};

inline EntityListsRef ListsOf(TEntJwwBlockDef& d) {
  return {d.mNo, d.mLine, d.mEnko, d.mTen, d.mMoji, d.mSunpo, d.mSolid, d.mBlock};
}

// Limits of the block tree: nesting deeper than this is not expanded, and expansion
// stops when the tree holds this many nested entries. Used-definition marking does not
// depend on them.
inline constexpr int kMaxBlockTreeDepth = 100;
inline constexpr size_t kMaxBlockTreeNested = 500000;
// Total characters of definition names copied into the tree's entries: each entry holds
// its own copy, so a few long names inserted many times would otherwise take far more
// memory than the file justifies. Expansion also stops when the next nested entry's name
// would pass it, and a top-level entry past it keeps an empty name (defno still tells
// its definition).
inline constexpr size_t kMaxBlockTreeNameChars = size_t(1) << 24;

// Takes the records of a drawing's own entity list as they are read, instead of the
// lists keeping them: each kind's array holds only the record just read, and no block
// tree is built from insertions that are gone. False from either call stops the read.
class TEntityReceiver {
 public:
  virtual ~TEntityReceiver() = default;
  // The list's count, read, before any record.
  virtual bool Begin(uint32_t count) = 0;
  // The record just read: lists' array of its kind holds it at index.
  virtual bool Take(const EntityListsRef& lists, const TEntJwwNo& entry) = 0;
  // A record of a plain kind (PlainKind), given as its attributes and the bytes after
  // them, as the file stores them; they are valid during the call only.
  virtual bool TakePlain(int kind, const TEntJwwAttr& att, std::span<const uint8_t> body) = 0;
};

class JwEntities {
 public:
  virtual ~JwEntities() = default;

  std::vector<TEntJwwNo> EntNo;  // the entities in file order
  std::vector<TEntJwwLine> EntLine;
  std::vector<TEntJwwEnko> EntEnko;
  std::vector<TEntJwwTen> EntTen;
  std::vector<TEntJwwMoji> EntMoji;
  std::vector<TEntJwwSunpo> EntSunpo;
  std::vector<TEntJwwSolid> EntSolid;
  std::vector<TEntJwwBlock> EntBlock;
  std::vector<TEntJwwBlockDef> EntBlockDef;  // in file order
  std::vector<TEntJwwBlockTree> EntBlockTree;
  int32_t EntBlockNum = 0;  // definitions used by at least one reachable insertion

  // Bound images, in file order. The owner sets the two flags once; clearing the drawing
  // keeps them. The writer writes every entry back as read, so a drawing that is to be
  // written needs BindImageExp.
  std::vector<TBindImageType> BindImage;
  bool BindImageExp = false;  // keep each image's bytes (Data) while reading
  bool BindImageExr = false;  // read the image list, without the bytes, when not keeping them
  // The file holds images that were not read because neither flag was set: the drawing
  // cannot be written without losing them.
  bool BindImageUnread = false;

  int32_t FileOutOpt = 0;
  bool MojiEncode = false;  // a Unicode string was met while reading

  // Set by every load and save (None after success), cleared with the content.
  TArchiveError LastFault;

  // When set, the drawing's own entity list is handed to it as it is read, and the
  // entity arrays, EntNo and the block tree stay empty; the block definitions and the
  // images load as always.
  TEntityReceiver* Receiver = nullptr;

  EntityListsRef Lists() {
    return {EntNo, EntLine, EntEnko, EntTen, EntMoji, EntSunpo, EntSolid, EntBlock};
  }

  // Rebuilds EntBlockTree, ref_flag/ref_no of the definitions and EntBlockNum. A
  // definition is used when an insertion reachable from the drawing names it; cycles
  // and runaway nesting are cut from the tree, never from the marking.
  void MakeBlockTree();
  // FileOutOpt := n for 0 <= n <= 63, else 0.
  void SetFileOutOption(int n) { FileOutOpt = n >= 0 && n <= 63 ? n : 0; }
  // The number the writer writes for an insertion of definition number n, looked up in
  // constant time: the writer writes every definition, numbered by its position in
  // EntBlockDef, so this is the position of the first definition with number n among the
  // first `written` ones (those the writer writes), or 0 when none of them has it.
  std::function<uint32_t(uint32_t)> BlockNoMapper(size_t written = SIZE_MAX) const;

  void BindImageInit() {
    BindImage.clear();
    BindImageUnread = false;
  }

 protected:
  // Empties the shared content (not the two image flags).
  void ClearEntities();
  // Gives back the storage of the entity arrays, definitions and tree.
  void ReleaseEntities();
};

}  // namespace zumelto
