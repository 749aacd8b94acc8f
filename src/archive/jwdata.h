// The content that drawings and figures share: entity lists, block definitions, the
// block tree, bound images and the writer options.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

  // Bound images. The owner sets the folder and the two flags once; clearing the
  // drawing keeps them.
  std::filesystem::path BindImageFolder;
  std::vector<TBindImageType> BindImage;
  bool BindImageExp = false;  // copy image data into BindImageFolder while reading
  bool BindImageExr = false;  // read the image list even when not copying

  int32_t FileOutOpt = 0;
  std::vector<std::u16string> FontNames;
  bool MojiEncode = false;  // a Unicode string was met while reading
  double myMinWx = 0, myMinWy = 0, myMaxWx = 0, myMaxWy = 0;

  EntityListsRef Lists() {
    return {EntNo, EntLine, EntEnko, EntTen, EntMoji, EntSunpo, EntSolid, EntBlock};
  }

  // Rebuilds EntBlockTree, ref_flag/ref_no of the definitions and EntBlockNum. A
  // definition is used when an insertion reachable from the drawing names it; cycles
  // and runaway nesting are cut from the tree, never from the marking.
  void MakeBlockTree();
  // FileOutOpt := n for 0 <= n <= 63, else 0.
  void SetFileOutOption(int n) { FileOutOpt = n >= 0 && n <= 63 ? n : 0; }
  // Number written for definition number n: ref_no of the first definition with that
  // number when it is used, n when unused, 0 when no definition has it.
  uint32_t ChangeBlockNo(uint32_t n) const;
  // ChangeBlockNo as a function that looks numbers up in constant time, for the writer.
  std::function<uint32_t(uint32_t)> BlockNoMapper() const;

  void BindImageInit() { BindImage.clear(); }
  // Remove the work files of the images (see bindimage.cpp). Failures are ignored.
  void BindImageDeleteGzFile();
  void BindImageDeleteNonGzFile();

 protected:
  // Empties the shared content (not the image folder and flags, not the extents).
  void ClearEntities();
  // Gives back the storage of the entity arrays, definitions and tree.
  void ReleaseEntities();
};

// True when an image name may become a file in the work folder: no folder parts, no
// drive, no control characters, not "." or "..".
bool IsSafeImageName(std::u16string_view name);

}  // namespace zumelto
