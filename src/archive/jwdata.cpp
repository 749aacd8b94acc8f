// The entity content drawings and figures share: clearing it; the block tree (every
// insertion, nested ones included, resolved against the block definitions); the numbering
// of the definitions that are used; and the numbers the writer gives definitions and
// insertions.
#include "archive/jwdata.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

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

}  // namespace

void JwEntities::MakeBlockTree() {
  EntBlockTree.clear();
  for (auto& d : EntBlockDef) {
    d.ref_flag = false;
    d.ref_no = -1;
  }
  EntBlockNum = 0;
  if (EntBlock.empty()) return;

  const auto byNumber = FirstDefByNumber(EntBlockDef);
  auto lookup = [&](uint32_t no) {
    auto it = byNumber.find(no);
    return it == byNumber.end() ? -1 : it->second;
  };

  // Marking: definitions reachable from the drawing's insertions, each visited once.
  std::vector<int32_t> queue;
  auto mark = [&](uint32_t no) {
    int32_t d = lookup(no);
    if (d >= 0 && !EntBlockDef[d].ref_flag) {
      EntBlockDef[d].ref_flag = true;
      queue.push_back(d);
    }
  };
  for (const auto& b : EntBlock) mark(b.nNumber);
  for (size_t q = 0; q < queue.size(); ++q)
    for (const auto& c : EntBlockDef[queue[q]].mBlock) mark(c.nNumber);

  // Name copies within kMaxBlockTreeNameChars: nameFits tells whether definition
  // defno's name still fits, setName copies it and counts it.
  size_t nameChars = 0;
  auto nameFits = [&](int32_t defno) {
    return defno < 0 || EntBlockDef[defno].strName.size() <= kMaxBlockTreeNameChars - nameChars;
  };
  auto setName = [&](TEntJwwBlockTree& e) {
    if (e.defno < 0 || !nameFits(e.defno)) return;
    e.name = EntBlockDef[e.defno].strName;
    nameChars += e.name.size();
  };

  // The tree, breadth first as the entries are appended.
  EntBlockTree.reserve(EntBlock.size());
  for (const auto& b : EntBlock) {
    TEntJwwBlockTree& e = EntBlockTree.emplace_back();
    e.att = b.att;
    e.level = 0;
    e.parent = -1;
    e.no = b.nNumber;
    e.x = b.DPKijunTen_x;
    e.y = b.DPKijunTen_y;
    double c = std::cos(b.radKaitenKaku), s = std::sin(b.radKaitenKaku);
    e.r1 = c * b.dBairitsuX;
    e.r2 = -s * b.dBairitsuY;
    e.r3 = s * b.dBairitsuX;
    e.r4 = c * b.dBairitsuY;
    e.defno = lookup(b.nNumber);
    setName(e);
  }
  const size_t limit = EntBlock.size() + kMaxBlockTreeNested;
  bool namesFull = false;
  for (size_t p = 0; p < EntBlockTree.size() && EntBlockTree.size() < limit && !namesFull; ++p) {
    const int32_t defno = EntBlockTree[p].defno;
    if (defno < 0 || EntBlockTree[p].level >= kMaxBlockTreeDepth) continue;
    const TEntJwwBlockDef& D = EntBlockDef[defno];
    if (D.mBlock.empty()) continue;
    // A definition that inserts itself, directly or through others, is not expanded again.
    bool cycle = false;
    for (int32_t a = EntBlockTree[p].parent; a >= 0; a = EntBlockTree[a].parent) {
      if (EntBlockTree[a].defno == defno) {
        cycle = true;
        break;
      }
    }
    if (cycle) continue;
    struct {
      int32_t level;
      double x, y, r1, r2, r3, r4;
    } P;  // copied: appending may move the entries
    const TEntJwwBlockTree& src = EntBlockTree[p];
    P = {src.level, src.x, src.y, src.r1, src.r2, src.r3, src.r4};
    for (const auto& c : D.mBlock) {
      if (EntBlockTree.size() >= limit) break;
      const int32_t childDef = lookup(c.nNumber);
      if (!nameFits(childDef)) {
        namesFull = true;
        break;
      }
      TEntJwwBlockTree& e = EntBlockTree.emplace_back();
      e.att = D.att;
      e.level = P.level + 1;
      e.parent = int32_t(p);
      e.no = c.nNumber;
      e.x = P.x + P.r1 * c.DPKijunTen_x + P.r2 * c.DPKijunTen_y;
      e.y = P.y + P.r3 * c.DPKijunTen_x + P.r4 * c.DPKijunTen_y;
      double cs = std::cos(c.radKaitenKaku), sn = std::sin(c.radKaitenKaku);
      double sx = c.dBairitsuX, sy = c.dBairitsuY;
      e.r1 = P.r1 * cs * sx + P.r2 * sn * sx;
      e.r2 = -P.r1 * sn * sy + P.r2 * cs * sy;
      e.r3 = P.r3 * cs * sx + P.r4 * sn * sx;
      e.r4 = -P.r3 * sn * sy + P.r4 * cs * sy;
      e.defno = childDef;
      setName(e);
    }
  }

  for (auto& d : EntBlockDef)
    if (d.ref_flag) d.ref_no = EntBlockNum++;
}

uint32_t JwEntities::ChangeBlockNo(uint32_t n) const {
  for (size_t i = 0; i < EntBlockDef.size(); ++i)
    if (EntBlockDef[i].nNumber == n) return uint32_t(i);
  return 0;
}

std::function<uint32_t(uint32_t)> JwEntities::BlockNoMapper(size_t written) const {
  return [m = FirstDefByNumber(EntBlockDef, written)](uint32_t n) {
    auto it = m.find(n);
    return it == m.end() ? 0u : uint32_t(it->second);
  };
}

void JwEntities::ClearEntities() {
  EntNo.clear();
  EntLine.clear();
  EntEnko.clear();
  EntTen.clear();
  EntMoji.clear();
  EntSunpo.clear();
  EntSolid.clear();
  EntBlock.clear();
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
  EntLine = {};
  EntEnko = {};
  EntTen = {};
  EntMoji = {};
  EntSunpo = {};
  EntSolid = {};
  EntBlock = {};
  EntBlockDef = {};
  EntBlockTree = {};
  BindImage = {};
}

}  // namespace zumelto
