// Entity records in each version layout: sizes, optional fields and repairs on reading,
// in drawings and in figures, whose records follow their own header's version.
#include <gtest/gtest.h>

#include <cmath>

#include "archive/entitykinds.h"
#include "support/detailwords.h"
#include "support/filekinds.h"
#include "support/jwwbuilder.h"

namespace zumelto {
namespace {

using test::JwwBuilder;

// Loads a file of kind K and version v holding the records that add() writes (count n).
template <class K, class F>
typename K::Data LoadWith(int v, uint32_t n, F add, size_t* recordBytes = nullptr) {
  JwwBuilder b(v);
  K::Head(b).Count(n);
  // Measured after the count and before the definition count, so recordBytes covers just what
  // add() wrote, including the class tag that introduces a kind.
  size_t start = b.bytes().size();
  add(b);
  if (recordBytes) *recordBytes = b.bytes().size() - start;
  b.DefCount(0);
  typename K::Data d;
  // EXPECT and not ASSERT, because the fatal macros return without a value and can't be used in a
  // function that returns one. After a failure the caller gets a partly filled model, so it should
  // check list sizes before indexing. The ConsumedBytes check catches a record read too short or
  // too long even when its fields look right.
  EXPECT_TRUE(d.LoadBytes(b.bytes())) << test::Words(d.LastFault.Detail);
  EXPECT_EQ(d.ConsumedBytes, b.bytes().size());
  return d;
}

template <class K>
class Records : public ::testing::Test {};
TYPED_TEST_SUITE(Records, test::FileKinds);

// Three 16-bit values. They appear only where a class is first used in a file; later objects of
// the class have a two-byte reference instead, so size checks with this constant need a single
// record of the kind.
constexpr size_t kNewTag = 6;  // 0xFFFF, schema, name length; the name follows

TYPED_TEST(Records, FixedPartsAreTwoBytesShorterUpToVersion350) {
  struct Case {
    int kind;
    size_t bytes351;  // fixed part from version 351, attribute block included
  } cases[] = {{kEntLine, 47}, {kEntEnko, 75}, {kEntTen, 35}, {kEntSolid, 79}, {kEntBlock, 59}};
  // 350 and 351 are the two sides of the threshold. For a point, whose class name has 8 letters,
  // version 351 gives 6 + 8 + 35 = 49 bytes and version 350 gives 47.
  for (const auto& c : cases) {
    for (int v : {350, 351}) {
      size_t got = 0;
      typename TypeParam::Data d = LoadWith<TypeParam>(
          v, 1,
          [&](JwwBuilder& b) {
            switch (c.kind) {
              case kEntLine:
                b.Line(test::MakeLine(1, 2, 3, 4));
                break;
              case kEntEnko:
                b.Enko({test::Attr(), 1, 2, 3, 0.5, 1.5, 0.25, 0.75, 1});
                break;
              case kEntTen:
                b.Ten({test::Attr(), 5, 6, 1});
                break;
              case kEntSolid:
                // Pen colour 3 on purpose: with colour 10 the solid would carry four more bytes
                // and no longer match its fixed size.
                b.Solid({test::Attr(1, 3), 1, 2, 3, 4, 5, 6, 7, 8});
                break;
              case kEntBlock:
                b.Block(test::MakeBlock(9, 1, 2, 3, 0.5));
                break;
            }
          },
          &got);
      size_t name = ClassName(c.kind).size();
      EXPECT_EQ(got, kNewTag + name + c.bytes351 - (v <= 350 ? 2 : 0)) << c.kind << "@" << v;
      ASSERT_EQ(d.EntNo.size(), 1u);
      EXPECT_EQ(d.EntNo[0].EntType, c.kind);
    }
  }
  // Every field lands where it belongs, whatever the layout.
  for (int v : {300, 351}) {
    // Each field has its own value, so two swapped fields or a shift by a few bytes shows up, and
    // the four different bytes of the group reveal a wrong byte order. The missing two bytes are
    // nPenWidth: version 300 reads it as 0, and the layer fields after it must still come out as 8
    // and 9.
    TEntJwwAttr a{0x01020304, 5, 6, 7, 8, 9, 10};
    typename TypeParam::Data d = LoadWith<TypeParam>(v, 1, [&](JwwBuilder& b) {
      b.Enko({a, 1, 2, 3, 0.5, 1.5, 0.25, 0.75, 1});
    });
    ASSERT_EQ(d.EntEnko.size(), 1u);
    const auto& e = d.EntEnko[0];
    EXPECT_EQ(e.att.lGroup, 0x01020304u);
    EXPECT_EQ(e.att.nPenStyle, 5);
    EXPECT_EQ(e.att.nPenColor, 6);
    EXPECT_EQ(e.att.nPenWidth, v >= 351 ? 7 : 0);
    EXPECT_EQ(e.att.nLayer, 8);
    EXPECT_EQ(e.att.nGLayer, 9);
    EXPECT_EQ(e.att.sFlg, 10);
    EXPECT_EQ(e.dHankei, 3);
    EXPECT_EQ(e.dHenpeiRitsu, 0.75);
    EXPECT_EQ(e.bZenEnFlg, 1u);
  }
}

TYPED_TEST(Records, OptionalPointAndSolidFields) {
  size_t plain = 0, extended = 0;
  LoadWith<TypeParam>(
      300, 1,
      [](JwwBuilder& b) {
        b.Ten({test::Attr(1), 5, 6, 0});
      },
      &plain);
  typename TypeParam::Data d = LoadWith<TypeParam>(
      300, 1,
      [](JwwBuilder& b) {
        b.Ten({test::Attr(100), 5, 6, 1, 77, 0.5, 2.0});
      },
      &extended);
  // The 20 bytes are a 4-byte code and two 8-byte doubles, present only when the pen style is 100.
  // At version 300 the plain point takes 6 + 8 + 33 = 47 bytes and the extended one 67.
  EXPECT_EQ(extended - plain, 20u) << "a style-100 point carries code, rotation and scale";
  EXPECT_EQ(plain, kNewTag + 8 + 33);
  EXPECT_EQ(d.EntTen[0].nCode, 77u);
  EXPECT_EQ(d.EntTen[0].dBairitsu, 2.0);
  typename TypeParam::Data p = LoadWith<TypeParam>(600, 1, [](JwwBuilder& b) {
    b.Ten({test::Attr(1), 5, 6, 0});
  });
  EXPECT_EQ(p.EntTen[0].dBairitsu, 1.0)
      << "a point, not a dimension's, without the fields has scale 1";

  // Only the pen colour differs between these two solids. Colour 10 adds a 4-byte colour value to
  // the record; with colour 9 nothing is stored and Color reads as 0.
  size_t c9 = 0, c10 = 0;
  typename TypeParam::Data s9 = LoadWith<TypeParam>(
      600, 1, [](JwwBuilder& b) { b.Solid({test::Attr(1, 9)}); }, &c9);
  typename TypeParam::Data s10 = LoadWith<TypeParam>(
      600, 1,
      [](JwwBuilder& b) {
        TEntJwwSolid s{test::Attr(1, 10)};
        s.Color = 0x00ABCDEF;
        b.Solid(s);
      },
      &c10);
  EXPECT_EQ(c10 - c9, 4u);
  EXPECT_EQ(s9.EntSolid[0].Color, 0u);
  EXPECT_EQ(s10.EntSolid[0].Color, 0x00ABCDEFu);
}

TYPED_TEST(Records, TextStringsAndNonFiniteSizes) {
  auto text = test::MakeMoji(u"ＭＳ ゴシック", u"平面図 1:100");
  text.dSizeX = 2.5;
  // NaN and infinity are valid bit patterns in a file but would spoil later arithmetic, so reading
  // replaces them field by field: the height becomes 3 and the spacing 0, while the finite width
  // of 2.5 stays as it is.
  text.dSizeY = std::nan("");
  text.dKankaku = INFINITY;
  text.degKakudo = 90;
  typename TypeParam::Data d = LoadWith<TypeParam>(600, 1, [&](JwwBuilder& b) { b.Moji(text); });
  ASSERT_EQ(d.EntMoji.size(), 1u);
  const auto& m = d.EntMoji[0];
  EXPECT_EQ(m.strFontName, u"ＭＳ ゴシック");
  EXPECT_EQ(m.str, u"平面図 1:100");
  EXPECT_EQ(m.dSizeX, 2.5);
  EXPECT_EQ(m.dSizeY, 3.0);
  EXPECT_EQ(m.dKankaku, 0.0);
  EXPECT_EQ(m.degKakudo, 90);
  EXPECT_FALSE(d.MojiEncode);

  JwwBuilder b(600, kFileOutUnicode);
  // The first character lies outside the 16-bit range and takes two UTF-16 units, so these three
  // characters have a length of 4. A length counted in characters would lose the last one. Reading
  // a string in Unicode form is also what sets MojiEncode, which stayed false for the code-page
  // file above.
  TypeParam::Head(b).Count(1).Moji(test::MakeMoji(u"Arial", u"𠮷野家")).DefCount(0);
  typename TypeParam::Data u;
  ASSERT_TRUE(u.LoadBytes(b.bytes()));
  EXPECT_EQ(u.EntMoji[0].str, u"𠮷野家");
  EXPECT_TRUE(u.MojiEncode);
}

TYPED_TEST(Records, DimensionExtensionFromVersion420) {
  TEntJwwSunpo s{};
  s.att = test::Attr(1, 5, 3, 2);
  s.Sen = test::MakeLine(0, 0, 100, 0);
  s.Moji = test::MakeMoji(u"ＭＳ 明朝", u"100");
  s.bSxfMode = 1;
  s.Ho1 = test::MakeLine(0, 0, 0, -5);
  s.Ho2 = test::MakeLine(100, 0, 100, -5);
  s.Te1 = {test::Attr(100), 1, 2, 0, 3, 0.5, 1.5};
  s.Kt2 = {test::Attr(1), 7, 8, 1};

  // Both versions are above 350, so pen widths are in both files and the difference is the
  // extension alone: 2 + 94 + 140 + 20 = 256 bytes. Only Te1 has pen style 100 and so brings the
  // optional 20.
  size_t b410 = 0, b420 = 0;
  typename TypeParam::Data d410 = LoadWith<TypeParam>(
      410, 1, [&](JwwBuilder& b) { b.Sunpo(s); }, &b410);
  typename TypeParam::Data d420 = LoadWith<TypeParam>(
      420, 1, [&](JwwBuilder& b) { b.Sunpo(s); }, &b420);
  // bSxfMode, two lines, four points, one of them with the 20 optional bytes.
  EXPECT_EQ(b420 - b410, 2u + 2 * 47 + 4 * 35 + 20);

  const auto& e = d420.EntSunpo[0];
  EXPECT_EQ(e.bSxfMode, 1);
  EXPECT_EQ(e.Ho2.end_x, 100);
  EXPECT_EQ(e.Te1.nCode, 3u);
  EXPECT_EQ(e.Kt2.start_y, 8);
  EXPECT_EQ(e.Kt2.dBairitsu, 0.0) << "a dimension's point without the fields has scale 0";
  EXPECT_EQ(e.Moji.str, u"100");

  // The same s was written at 410, where the extension is left out, so its values must not appear
  // here. The reader fills the gap from the dimension itself: the lines take its whole attribute
  // block with zero coordinates, the points only its layer and layer group, with pen style 0.
  const auto& o = d410.EntSunpo[0];
  EXPECT_EQ(o.bSxfMode, 0);
  EXPECT_EQ(o.Ho1.att, o.att);
  EXPECT_EQ(o.Ho2.end_x, 0);
  for (const TEntJwwTen* t : {&o.Te1, &o.Te2, &o.Kt1, &o.Kt2}) {
    EXPECT_EQ(t->att.nPenStyle, 0);
    EXPECT_EQ(t->att.nLayer, 3);
    EXPECT_EQ(t->att.nGLayer, 2);
    EXPECT_EQ(t->start_x, 0);
  }
}

TYPED_TEST(Records, BlockDefinitionWithLongTimeStamp) {
  JwwBuilder b(600);
  TypeParam::Head(b).Count(1).Block(test::MakeBlock(5));
  b.DefCount(2);
  // A stamp of 0xFFFFFFFF announces that 8 more bytes follow. If they were left unread, the name
  // and all that comes after it would be read from the wrong place, which is why a second
  // definition with an ordinary stamp follows.
  b.Def(5, u"窓", 1, 0xFFFFFFFF).Line(test::MakeLine(0, 0, 1, 1));
  b.Def(6, u"扉", 0, 1234);
  typename TypeParam::Data d;
  ASSERT_TRUE(d.LoadBytes(b.bytes())) << test::Words(d.LastFault.Detail);
  EXPECT_EQ(d.ConsumedBytes, b.bytes().size()) << "the 8 extra bytes are consumed";
  ASSERT_EQ(d.EntBlockDef.size(), 2u);
  // The position counts from 1 and is not the definition's number: this one is number 5 but comes
  // first in the list, so dtime is 1.
  EXPECT_EQ(d.EntBlockDef[0].dtime, 1u) << "a long time stamp becomes the position";
  EXPECT_EQ(d.EntBlockDef[0].strName, u"窓");
  EXPECT_EQ(d.EntBlockDef[0].mLine.size(), 1u);
  EXPECT_EQ(d.EntBlockDef[1].dtime, 1234u);
  EXPECT_TRUE(d.EntBlockDef[1].mNo.empty());
}

}  // namespace
}  // namespace zumelto
