// The block tree: resolution, nested placement, used-definition numbering, and files
// whose definitions insert themselves or fan out without end.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "archive/jwwdata.h"
#include "support/detailwords.h"
#include "support/jwwbuilder.h"

namespace zumelto {
namespace {

using test::JwwBuilder;
using test::MakeBlock;

// Writes tiny version 600 drawings from tables of insertions and definitions, loads them, and
// checks what the load derives from them. Two results are compared: the marking of used
// definitions (ref_no, ref_flag, EntBlockNum) and EntBlockTree, the flat list of placed
// insertions. Marking follows every definition reachable from the top level, while the tree is
// limited in depth and size, so the tests on cycles and fan-out check both separately.
// MakeBlock(n) inserts the definition whose number is n, which need not be its position in the
// list.
struct DefSpec {
  uint32_t number;
  std::vector<TEntJwwBlock> inserts;  // insertions inside the definition
};

// The order is fixed by the format: entity count, top-level insertions, definition count, then
// each definition followed by exactly the number of insertions it announced. Names use only the
// last digit of the number, so definitions 1 and 11 are both called "D1".
TJwwData Load(const std::vector<TEntJwwBlock>& top, const std::vector<DefSpec>& defs) {
  JwwBuilder b(600);
  b.Header().Count(uint32_t(top.size()));
  for (const auto& t : top) b.Block(t);
  b.DefCount(uint32_t(defs.size()));
  for (const auto& d : defs) {
    b.Def(d.number, u"D" + std::u16string(1, char16_t(u'0' + d.number % 10)),
          uint32_t(d.inserts.size()));
    for (const auto& i : d.inserts) b.Block(i);
  }
  TJwwData d;
  EXPECT_TRUE(d.LoadBytes(b.bytes())) << test::Words(d.LastFault.Detail);
  return d;
}

// One value for each definition, in list order; -1 stands for a definition that no top-level
// insertion reaches.
std::vector<int32_t> RefNos(const TJwwData& d) {
  std::vector<int32_t> r;
  for (const auto& def : d.EntBlockDef) r.push_back(def.ref_no);
  return r;
}

TEST(BlockTree, UsedDefinitionsAreNumberedInDefinitionOrder) {
  // With 7 inserted before 5, definition 5 still gets 0 and 7 gets 1, because numbers are handed
  // out along the definition list. Definition 6, never inserted, gets -1 and takes no number.
  struct Case {
    const char* what;
    std::vector<TEntJwwBlock> top;
    std::vector<DefSpec> defs;
    std::vector<int32_t> refNos;
  } cases[] = {
      {"nested use counts", {MakeBlock(5)}, {{5, {MakeBlock(7)}}, {7, {}}}, {0, 1}},
      {"only inside an unused definition",
       {MakeBlock(5)},
       {{5, {}}, {6, {MakeBlock(7)}}, {7, {}}},
       {0, -1, -1}},
      {"unknown number marks nothing", {MakeBlock(9)}, {{5, {}}}, {-1}},
      {"first definition of a number wins", {MakeBlock(5)}, {{5, {}}, {5, {}}}, {0, -1}},
      {"order of definitions, not of use",
       {MakeBlock(7), MakeBlock(5)},
       {{5, {}}, {6, {}}, {7, {}}},
       {0, -1, 1}},
      {"self insertion", {MakeBlock(1)}, {{1, {MakeBlock(1)}}}, {0}},
      {"cycle through others",
       {MakeBlock(1)},
       {{1, {MakeBlock(2)}}, {2, {MakeBlock(3)}}, {3, {MakeBlock(1)}}, {4, {}}},
       {0, 1, 2, -1}},
      {"no insertions at all", {}, {{1, {MakeBlock(1)}}}, {-1}},
  };
  for (const auto& c : cases) {
    TJwwData d = Load(c.top, c.defs);
    EXPECT_EQ(RefNos(d), c.refNos) << c.what;
    int used = 0;
    // Adds one for each expected number that is not -1, so the table needs no separate count.
    for (auto r : c.refNos) used += r >= 0;
    EXPECT_EQ(d.EntBlockNum, used) << c.what;
    for (size_t i = 0; i < c.defs.size(); ++i)
      EXPECT_EQ(d.EntBlockDef[i].ref_flag, c.refNos[i] >= 0) << c.what;
  }
}

TEST(BlockTree, NestedEntriesArePlacedThroughTheParentTransform) {
  TJwwData d =
      Load({MakeBlock(1, 10, 20, 2, std::numbers::pi / 2)}, {{1, {MakeBlock(2, 1, 0)}}, {2, {}}});
  ASSERT_EQ(d.EntBlockTree.size(), 2u);
  const auto& top = d.EntBlockTree[0];
  EXPECT_EQ(top.level, 0);
  EXPECT_EQ(top.parent, -1);
  EXPECT_EQ(top.defno, 0);
  EXPECT_EQ(top.name, u"D1");
  // The parent field is an index into EntBlockTree, while no is the stored number and defno the
  // position in EntBlockDef: number 2 sits at position 1.
  const auto& nested = d.EntBlockTree[1];
  EXPECT_EQ(nested.level, 1);
  EXPECT_EQ(nested.parent, 0);
  EXPECT_EQ(nested.no, 2u);
  EXPECT_EQ(nested.defno, 1);
  // The child at (1, 0) is scaled to (2, 0), turned 90 degrees to (0, 2), then moved by (10, 20)
  // to (10, 22).
  EXPECT_NEAR(nested.x, 10, 1e-12);
  EXPECT_NEAR(nested.y, 22, 1e-12);
  // Rotation 90 degrees and scale 2, composed with the child's identity.
  EXPECT_NEAR(nested.r1, 0, 1e-12);
  EXPECT_NEAR(nested.r2, -2, 1e-12);
  EXPECT_NEAR(nested.r3, 2, 1e-12);
  EXPECT_NEAR(nested.r4, 0, 1e-12);

  // An insertion of an unknown number keeps its place in the tree, with defno -1 and an empty
  // name.
  TJwwData u = Load({MakeBlock(9)}, {{5, {}}});
  ASSERT_EQ(u.EntBlockTree.size(), 1u);
  EXPECT_EQ(u.EntBlockTree[0].defno, -1);
  EXPECT_EQ(u.EntBlockTree[0].name, u"");
}

TEST(BlockTree, CyclesEndAndTheTreeStaysBounded) {
  // A self-inserting definition expands once below its first use.
  TJwwData self = Load({MakeBlock(1)}, {{1, {MakeBlock(1), MakeBlock(1)}}});
  // The top insertion plus the two inside its definition; those two are not expanded again.
  EXPECT_EQ(self.EntBlockTree.size(), 3u);

  // Ten definitions each inserting the next ten times: 10^10 paths if expanded fully.
  std::vector<DefSpec> defs;
  for (uint32_t i = 1; i <= 10; ++i)
    defs.push_back({i, std::vector<TEntJwwBlock>(10, MakeBlock(i + 1))});
  defs.push_back({11, {}});
  defs.push_back({12, {}});  // never reached
  TJwwData fan = Load({MakeBlock(1)}, defs);
  // The 1 is the top-level insertion; the limit applies to the nested ones. Marking is not cut
  // short by it: definitions 1 to 11 still receive 0 to 10.
  EXPECT_LE(fan.EntBlockTree.size(), 1 + kMaxBlockTreeNested);
  EXPECT_EQ(fan.EntBlockNum, 11);
  EXPECT_EQ(fan.EntBlockDef[10].ref_no, 10);
  EXPECT_EQ(fan.EntBlockDef[11].ref_no, -1);

  // A chain deeper than the tree follows is still marked to its end.
  std::vector<DefSpec> chain;
  for (uint32_t i = 1; i <= 300; ++i) chain.push_back({i, {MakeBlock(i + 1)}});
  chain.push_back({301, {}});
  TJwwData deep = Load({MakeBlock(1)}, chain);
  EXPECT_EQ(deep.EntBlockNum, 301);
  // One entry a level, from level 0 down to kMaxBlockTreeDepth, hence the extra one.
  EXPECT_EQ(deep.EntBlockTree.size(), size_t(kMaxBlockTreeDepth) + 1);
}

TEST(BlockTree, BlockNoMapperGivesThePlaceOfTheFirstDefinition) {
  // Number 6 is defined at positions 1 and 3, and the mapper must answer 1.
  TJwwData d = Load({MakeBlock(5), MakeBlock(7)}, {{5, {}}, {6, {}}, {7, {}}, {6, {}}});
  struct Case {
    uint32_t number, written;
  } cases[] = {{5, 0}, {6, 1}, {7, 2}, {9, 0}};
  auto mapper = d.BlockNoMapper();
  // Limited to the first two definitions, so number 7 at position 2 is treated like the unknown 9
  // and gives 0. A result of 0 can thus also mean "not found", since 5 maps to 0 properly.
  auto firstTwo = d.BlockNoMapper(2);
  for (const auto& c : cases) {
    EXPECT_EQ(mapper(c.number), c.written) << c.number;
    EXPECT_EQ(firstTwo(c.number), c.written < 2 ? c.written : 0u) << c.number;
  }
}

}  // namespace
}  // namespace zumelto
