// The entity content drawings and figures share: clearing it; the block tree (every
// insertion, nested ones included, resolved against the block definitions); the numbering
// of the definitions that are used; and the numbers the writer gives definitions and
// insertions.
#include "archive/jwdata.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "archive/entitykinds.h"

namespace zumelto {

namespace {

// First definition index per definition number, among the first n definitions.
std::unordered_map<uint32_t, int32_t> FirstDefByNumber(const std::vector<TEntJwwBlockDef>& defs,
                                                       size_t n = SIZE_MAX) {
  n = std::min(n, defs.size());
  std::unordered_map<uint32_t, int32_t> m;
  m.reserve(n);
  for (size_t i = 0; i < n; ++i) m.emplace(defs[i].nNumber, int32_t(i));
  return m;
}

using DefsByNumber = std::unordered_map<uint32_t, int32_t>;

// Index of the first definition with number no, -1 when none has it.
int32_t Lookup(const DefsByNumber& byNumber, uint32_t no) {
  auto it = byNumber.find(no);
  return it == byNumber.end() ? -1 : it->second;
}

// Marks the definitions reachable from the drawing's insertions, each visited once.
void MarkUsedDefs(const std::vector<TEntJwwBlock>& inserts, std::vector<TEntJwwBlockDef>& defs,
                  const DefsByNumber& byNumber) {
  std::vector<int32_t> queue;
  auto mark = [&](uint32_t no) {
    const int32_t d = Lookup(byNumber, no);
    if (d >= 0 && !defs[d].ref_flag) {
      defs[d].ref_flag = true;
      queue.push_back(d);
    }
  };
  for (const auto& b : inserts) mark(b.nNumber);
  for (size_t q = 0; q < queue.size(); ++q)
    for (const auto& c : defs[queue[q]].mBlock) mark(c.nNumber);
}

// Name copies of the tree within kMaxBlockTreeNameChars in all.
class NameBudget {
 public:
  explicit NameBudget(const std::vector<TEntJwwBlockDef>& defs) : defs_(defs) {}
  // Whether definition defno's name still fits (always for no definition).
  bool Fits(int32_t defno) const {
    return defno < 0 || defs_[defno].strName.size() <= kMaxBlockTreeNameChars - used_;
  }
  // Copies the name of e's definition when it fits, and counts it.
  void Name(TEntJwwBlockTree& e) {
    if (e.defno < 0 || !Fits(e.defno)) return;
    e.name = defs_[e.defno].strName;
    used_ += e.name.size();
  }

 private:
  const std::vector<TEntJwwBlockDef>& defs_;
  size_t used_ = 0;
};

// Entry of an insertion of the drawing itself: its place, and its rotation and scale as
// a 2x2 matrix.
void PlaceTop(TEntJwwBlockTree& e, const TEntJwwBlock& b) {
  e.att = b.att;
  e.level = 0;
  e.parent = -1;
  e.no = b.nNumber;
  e.x = b.DPKijunTen_x;
  e.y = b.DPKijunTen_y;
  const double c = std::cos(b.radKaitenKaku), s = std::sin(b.radKaitenKaku);
  e.r1 = c * b.dBairitsuX;
  e.r2 = -s * b.dBairitsuY;
  e.r3 = s * b.dBairitsuX;
  e.r4 = c * b.dBairitsuY;
}

// Where an entry sits and how it turns and scales, copied: appending may move entries.
struct Placement {
  int32_t level;
  double x, y, r1, r2, r3, r4;
};

// Entry of insertion c inside the definition that entry parent (placed at P) inserts.
void PlaceNested(TEntJwwBlockTree& e, const TEntJwwBlock& c, const TEntJwwAttr& defAtt,
                 int32_t parent, const Placement& P) {
  e.att = defAtt;
  e.level = P.level + 1;
  e.parent = parent;
  e.no = c.nNumber;
  e.x = P.x + P.r1 * c.DPKijunTen_x + P.r2 * c.DPKijunTen_y;
  e.y = P.y + P.r3 * c.DPKijunTen_x + P.r4 * c.DPKijunTen_y;
  const double cs = std::cos(c.radKaitenKaku), sn = std::sin(c.radKaitenKaku);
  const double sx = c.dBairitsuX, sy = c.dBairitsuY;
  e.r1 = P.r1 * cs * sx + P.r2 * sn * sx;
  e.r2 = -P.r1 * sn * sy + P.r2 * cs * sy;
  e.r3 = P.r3 * cs * sx + P.r4 * sn * sx;
  e.r4 = -P.r3 * sn * sy + P.r4 * cs * sy;
}

// Whether entry p's definition is already inserted above it: a definition that inserts
// itself, directly or through others, is not expanded again.
bool InCycle(const std::vector<TEntJwwBlockTree>& tree, size_t p) {
  const int32_t defno = tree[p].defno;
  for (int32_t a = tree[p].parent; a >= 0; a = tree[a].parent)
    if (tree[a].defno == defno) return true;
  return false;
}

}  // namespace

void JwEntities::MakeBlockTree() {
  EntBlockTree.clear();
  for (auto& d : EntBlockDef) {
    d.ref_flag = false;
    d.ref_no = -1;
  }
  EntBlockNum = 0;
  if (EntBlock.empty()) return;

  const DefsByNumber byNumber = FirstDefByNumber(EntBlockDef);
  MarkUsedDefs(EntBlock, EntBlockDef, byNumber);
  NameBudget names(EntBlockDef);

  // The tree, breadth first as the entries are appended.
  EntBlockTree.reserve(EntBlock.size());
  for (const auto& b : EntBlock) {
    TEntJwwBlockTree& e = EntBlockTree.emplace_back();
    PlaceTop(e, b);
    e.defno = Lookup(byNumber, b.nNumber);
    names.Name(e);
  }
  const size_t limit = EntBlock.size() + kMaxBlockTreeNested;
  bool namesFull = false;
  for (size_t p = 0; p < EntBlockTree.size() && EntBlockTree.size() < limit && !namesFull; ++p) {
    const int32_t defno = EntBlockTree[p].defno;
    if (defno < 0 || EntBlockTree[p].level >= kMaxBlockTreeDepth) continue;
    const TEntJwwBlockDef& D = EntBlockDef[defno];
    if (D.mBlock.empty() || InCycle(EntBlockTree, p)) continue;
    const TEntJwwBlockTree& src = EntBlockTree[p];
    const Placement P = {src.level, src.x, src.y, src.r1, src.r2, src.r3, src.r4};
    for (const auto& c : D.mBlock) {
      if (EntBlockTree.size() >= limit) break;
      const int32_t childDef = Lookup(byNumber, c.nNumber);
      if (!names.Fits(childDef)) {
        namesFull = true;
        break;
      }
      TEntJwwBlockTree& e = EntBlockTree.emplace_back();
      PlaceNested(e, c, D.att, int32_t(p), P);
      e.defno = childDef;
      names.Name(e);
    }
  }

  for (auto& d : EntBlockDef)
    if (d.ref_flag) d.ref_no = EntBlockNum++;
}

std::function<uint32_t(uint32_t)> JwEntities::BlockNoMapper(size_t written) const {
  return [m = FirstDefByNumber(EntBlockDef, written)](uint32_t n) {
    auto it = m.find(n);
    return it == m.end() ? 0u : uint32_t(it->second);
  };
}

void JwEntities::ClearEntities() {
  EntNo.clear();
  ForEachKind([L = Lists()](const auto& row) { row.array(L).clear(); });
  EntBlockDef.clear();
  EntBlockTree.clear();
  EntBlockNum = 0;
  BindImageInit();
  FileOutOpt = 0;
  MojiEncode = false;
  LastFault = {};
}

void JwEntities::ReleaseEntities() {
  EntNo = {};
  ForEachKind([L = Lists()](const auto& row) { row.array(L) = {}; });
  EntBlockDef = {};
  EntBlockTree = {};
  BindImage = {};
}

}  // namespace zumelto
