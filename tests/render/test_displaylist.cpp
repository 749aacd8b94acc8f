// The display list: each entity kind at its exact place, insertions through nested maps,
// hidden layers and groups, pens from the drawing's tables, bound image frames, and every
// file of the corpus (its extents, its texts, the text run rule) and damaged copies of one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "render/displaylist.h"
#include "support/detailwords.h"
#include "support/files.h"
#include "support/jwwbuilder.h"
#include "support/tempdir.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::Attr;
using test::MakeBlock;
using test::MakeLine;
using test::MakeMoji;

constexpr double kPi = std::numbers::pi;

// A drawing whose tables show every group and layer, with the colour table as the
// corpus's drawings hold it (COLORREF) and no entities.
TJwwData ShownDrawing() {
  // Tests start from this drawing and then change the few fields they are about. BuildDisplayList
  // takes it as it stands, but a test that adds insertions must first call MakeBlockTree, since
  // inserted contents are reached through EntBlockTree.
  TJwwData d;
  // Sizing comes before the loops and the indexed writes below, which rely on the table entries
  // being there.
  SizeHeaderTables(d);
  // Any value but 0 shows a group or layer; 1 and 2 draw alike, as the hidden-layer test checks
  // with its first case.
  for (auto& g : d.EntLgrp) g.anGLay = 2;
  for (auto& l : d.EntLay) l.aanLay = 2;
  d.Enthd.nWriteGLay = 15;  // written to group 15, layer 15
  d.EntLgrp[15].anWriteLay = 15;
  // A COLORREF keeps red in its low byte, while the display list keeps it in the high one. Entry
  // 1, 0xC0C000, therefore comes out as 0x00C0C0 and entry 6, 0xFF0000, as 0x0000FF. Entries such
  // as 0x00C000 read the same either way and would not reveal a missing swap.
  const int32_t colours[kColors] = {0xFFFFFF, 0xC0C000, 0x000000, 0x00C000, 0x00C0C0,
                                    0xC000C0, 0xFF0000, 0x808000, 0x8000FF, 0xC0C0C0};
  for (int i = 0; i < kColors; ++i) d.EntCol[i] = {colours[i], 1, colours[i], 1, 0.5};
  return d;
}

// The number is what ties an insertion to its definition: MakeBlock(1, ...) inserts Def(1),
// wherever that stands in EntBlockDef. A number without a definition is counted as hidden.
TEntJwwBlockDef Def(uint32_t number) {
  TEntJwwBlockDef def;
  def.nNumber = number;
  def.strName = u"部品";
  return def;
}

// Start and end are set to the same point, which the builder takes as "no end stored": it then
// works the end out from the characters, their spacing and the angle. A test that wants a stored
// end moves end_x or end_y afterwards.
TEntJwwMoji Text(const std::u16string& font, const std::u16string& str, double x, double y) {
  TEntJwwMoji m = MakeMoji(font, str);
  m.start_x = m.end_x = x;
  m.start_y = m.end_y = y;
  return m;
}

// The tolerance absorbs the rounding of rotations, where the cosine of 90° comes out as a tiny
// number instead of 0.
void ExpectNear(TPoint2 got, TPoint2 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

// The point of an arc at parameter t.
TPoint2 On(const TDrawArc& a, double t) {
  // U and V are the half axes as vectors, so t is the ellipse's parameter and not the angle seen
  // from the centre, unless the arc is a circle. At t = 0 the point is Centre + U, at t = π/2 it
  // is Centre + V. Tilt and flattening are already inside the two vectors.
  return {a.Centre.x + a.U.x * std::cos(t) + a.V.x * std::sin(t),
          a.Centre.y + a.U.y * std::cos(t) + a.V.y * std::sin(t)};
}

// One entity of each kind, with coordinates chosen so that each side of the extents is set by a
// different one: the point gives -5 on the left, the solid -10 at the bottom, the text 29.5 on the
// right and the arc's end 12 at the top. An entity that is lost or misplaced therefore also shows
// in the extents.
TEST(DisplayList, EachKindLandsAtItsStoredPlace) {
  TJwwData d = ShownDrawing();
  d.EntLine.push_back(MakeLine(1, 2, 3, 4));
  TEntJwwEnko arc{};
  arc.att = Attr();
  arc.start_x = 10;
  arc.start_y = 10;
  arc.dHankei = 2;
  arc.radKaishiKaku = 0;
  arc.radEnkoKaku = kPi / 2;
  arc.dHenpeiRitsu = 1;
  d.EntEnko.push_back(arc);
  TEntJwwTen point{};
  point.att = Attr(100);  // a code point is still a point
  point.start_x = -5;
  point.start_y = 7;
  point.nCode = 3;
  d.EntTen.push_back(point);
  TEntJwwMoji text = Text(u"ＭＳ ゴシック", u"平面図", 20, 0);
  // The sum is 20 + 3 * 3 + 2 * 0.25 = 29.5, so the stored end agrees with the computed one here.
  // The test on text ends covers the case where they differ.
  text.end_x = 29.5;  // the stored end, 3 full-width characters and 2 spacings of 0.25
  text.dKankaku = 0.25;
  d.EntMoji.push_back(text);
  TEntJwwSolid solid{};
  solid.att = Attr(1, 3);
  solid.start_x = 0, solid.start_y = -10;
  solid.end_x = 4, solid.end_y = -10;
  solid.DPoint2_x = 4, solid.DPoint2_y = -6;
  solid.DPoint3_x = 0, solid.DPoint3_y = -6;
  d.EntSolid.push_back(solid);
  d.MakeBlockTree();

  const TDisplayList l = BuildDisplayList(d);
  ASSERT_EQ(l.Lines.size(), 1u);
  ExpectNear(l.Lines[0].a, {1, 2}, "line start");
  ExpectNear(l.Lines[0].b, {3, 4}, "line end");
  ASSERT_EQ(l.Arcs.size(), 1u);
  ExpectNear(On(l.Arcs[0], 0), {12, 10}, "arc start");
  ExpectNear(On(l.Arcs[0], kPi / 2), {10, 12}, "arc end");
  // The sweep is a quarter turn and bZenEnFlg is 0, so the arc must not be taken for a closed
  // circle.
  EXPECT_FALSE(l.Arcs[0].Full);
  ASSERT_EQ(l.Points.size(), 1u);
  ExpectNear(l.Points[0].p, {-5, 7}, "point");
  ASSERT_EQ(l.Solids.size(), 1u);
  ExpectNear(l.Solids[0].p[2], {4, -6}, "solid's third corner");
  EXPECT_EQ(l.Solids[0].Color, 0x00C000u) << "the pen colour 3 of the table";
  ASSERT_EQ(l.Texts.size(), 1u);
  const TDrawText& t = l.Texts[0];
  ExpectNear(t.Start, {20, 0}, "text start");
  ExpectNear(t.End, {29.5, 0}, "text end");
  EXPECT_EQ(t.Str, u"平面図");
  EXPECT_EQ(l.Fonts[t.font], u"ＭＳ ゴシック");
  EXPECT_EQ(t.Source, TSource::List);
  EXPECT_EQ(l.Hidden, 0u);
  // The box of the text reaches 3 up; the arc's extents are its quarter, not its circle.
  EXPECT_EQ(l.Extents.MinX, -5);
  EXPECT_EQ(l.Extents.MinY, -10);
  EXPECT_EQ(l.Extents.MaxX, 29.5);
  EXPECT_NEAR(l.Extents.MaxY, 12, 1e-12);
  EXPECT_EQ(l.Elements(), 5u);
}

// Definition 1 holds a line, a text and an insertion of definition 2 at (1, 0), which
// holds a line from (0, 0) to (1, 0) and a text; the drawing inserts 1 at (10, 20),
// scaled 2 and turned 90°.
TEST(DisplayList, NestedInsertionsComposeTheirMaps) {
  // The outer map takes (x, y) to (10 - 2y, 20 + 2x). The nested insertion first adds 1 to x, so
  // the origin of definition 2 goes to (1, 0) and then to (10, 22), and its point (0, 1) goes to
  // (1, 1) and then to (8, 22). Applying the two maps in the other order would give other points.
  TJwwData d = ShownDrawing();
  TEntJwwBlockDef one = Def(1), two = Def(2);
  one.mLine.push_back(MakeLine(0, 0, 0, 1));
  one.mMoji.push_back(Text(u"Arial", u"ab", 0, 0));
  one.mBlock.push_back(MakeBlock(2, 1, 0));
  two.mLine.push_back(MakeLine(0, 0, 1, 0));
  two.mMoji.push_back(Text(u"@ＭＳ 明朝", u"縦", 0, 0));
  TEntJwwSunpo dim{};
  dim.att = Attr();
  dim.Sen = MakeLine(0, 1, 1, 1);
  dim.Moji = Text(u"Arial", u"1", 0, 1);
  two.mSunpo.push_back(dim);
  d.EntBlockDef = {one, two};
  d.EntBlock.push_back(MakeBlock(1, 10, 20, 2, kPi / 2));
  d.MakeBlockTree();
  // One entry for the insertion in the drawing and one for the insertion nested in definition 1.
  ASSERT_EQ(d.EntBlockTree.size(), 2u);

  const TDisplayList l = BuildDisplayList(d);
  // The order checked is the contents of the outer definition first, then those of the nested one,
  // with a definition's own lines before the lines of its dimensions.
  ASSERT_EQ(l.Lines.size(), 3u);
  ExpectNear(l.Lines[0].a, {10, 20}, "definition 1's line");
  ExpectNear(l.Lines[0].b, {8, 20}, "definition 1's line, turned and scaled");
  ExpectNear(l.Lines[1].a, {10, 22}, "the nested content lands at (10, 22)");
  ExpectNear(l.Lines[1].b, {10, 24}, "and runs up, twice as long");
  ExpectNear(l.Lines[2].a, {8, 22}, "the nested dimension's line");
  ASSERT_EQ(l.Texts.size(), 3u);
  EXPECT_EQ(l.Texts[2].Source, TSource::BlockDimension);
  for (const TDrawText& t : l.Texts) {
    // Copying the characters into a narrow string keeps just their low bytes; it is good enough
    // for a trace label and plays no part in the checks.
    SCOPED_TRACE(std::string(t.Str.begin(), t.Str.end()));
    EXPECT_EQ(t.Source, &t == &l.Texts[2] ? TSource::BlockDimension : TSource::Block);
    EXPECT_NEAR(t.SizeX, 6, 1e-12);
    EXPECT_NEAR(t.SizeY, 6, 1e-12);
    EXPECT_NEAR(t.AngleDeg, 90, 1e-12);
  }
  // The run is 2 * 1.5 = 3 long in the definition, so its end (3, 0) maps to (10, 20 + 2 * 3) =
  // (10, 26).
  ExpectNear(l.Texts[0].End, {10, 26}, "two half-width characters of 3, then doubled");
  EXPECT_FALSE(l.Texts[0].Vertical);
  ExpectNear(l.Texts[1].Start, {10, 22}, "nested text");
  EXPECT_TRUE(l.Texts[1].Vertical) << "a font named with '@'";
  // Three texts but two fonts: the dimension's Arial reuses the entry of the first text, and the
  // entries stand in order of first use. The '@' stays in the stored name although it also sets
  // Vertical.
  EXPECT_EQ(l.Fonts, (std::vector<std::u16string>{u"Arial", u"@ＭＳ 明朝"}));
}

TEST(DisplayList, TextSizesFollowAnUnevenScale) {
  // Scaled 2 along x and 1 along y: a text along x grows wide, one along y grows tall.
  TJwwData d = ShownDrawing();
  // SizeX is measured along the run and SizeY across it, so which scale applies to which size
  // depends on the text's angle. For the text at 90° the run follows y (scale 1, size 3) and its
  // height follows x (scale 2, size 6).
  TEntJwwBlockDef def = Def(1);
  def.mMoji.push_back(Text(u"F", u"a", 0, 0));
  TEntJwwMoji up = Text(u"F", u"a", 0, 0);
  up.degKakudo = 90;
  def.mMoji.push_back(up);
  d.EntBlockDef = {def};
  TEntJwwBlock b = MakeBlock(1);
  b.dBairitsuX = 2;
  b.dBairitsuY = 1;
  d.EntBlock.push_back(b);
  d.MakeBlockTree();

  const TDisplayList l = BuildDisplayList(d);
  ASSERT_EQ(l.Texts.size(), 2u);
  EXPECT_NEAR(l.Texts[0].SizeX, 6, 1e-12);
  EXPECT_NEAR(l.Texts[0].SizeY, 3, 1e-12);
  EXPECT_NEAR(l.Texts[0].AngleDeg, 0, 1e-12);
  EXPECT_NEAR(l.Texts[1].SizeX, 3, 1e-12);
  EXPECT_NEAR(l.Texts[1].SizeY, 6, 1e-12) << "across the run, the x scale";
  EXPECT_NEAR(l.Texts[1].AngleDeg, 90, 1e-12);
}

TEST(DisplayList, HiddenGroupsAndLayersStayHidden) {
  // The group and layer fields are what the entity stores; anGLay and aanLay are the states put
  // into the tables. Both states must be nonzero for an entity to show, except that the write
  // group and, within it, its write layer show even at 0.
  struct Case {
    const char* what;
    uint16_t group, layer;
    int32_t anGLay, aanLay;
    bool shown;
  } cases[] = {
      {"shown only", 3, 4, 1, 1, true},
      {"hidden layer", 3, 4, 2, 0, false},
      {"hidden group", 3, 4, 0, 2, false},
      {"layer 17 counts as 0", 3, 17, 2, 0, false},
      {"group 16 counts as 0", 16, 4, 0, 2, false},
      {"the write group is shown", 15, 4, 0, 2, true},
      {"but not its hidden layers", 15, 4, 0, 0, false},
      {"its write layer is", 15, 15, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TJwwData d = ShownDrawing();
    // The states go to the entry the builder is expected to look up, so an out-of-range number is
    // folded to 0 here as well. Group 3 with layer 17 sets EntLay[3 * 16 + 0], that is entry 48.
    // Writing to the unfolded index would reach the next group's layers, or lie past the end of
    // the table.
    const int g = c.group > 15 ? 0 : c.group, ly = c.layer > 15 ? 0 : c.layer;
    d.EntLgrp[g].anGLay = c.anGLay;
    d.EntLay[g * 16 + ly].aanLay = c.aanLay;
    TEntJwwLine line = MakeLine(0, 0, 1, 1);
    line.att.nGLayer = c.group;
    line.att.nLayer = c.layer;
    d.EntLine.push_back(line);
    TEntJwwMoji text = Text(u"F", u"x", 5, 5);
    text.att = line.att;
    d.EntMoji.push_back(text);
    TEntJwwSunpo dim{};
    // The dimension gets the same attributes on itself and on both its parts, so the result does
    // not depend on which of them the builder consults.
    dim.att = line.att;
    dim.Sen = line;
    dim.Moji = text;
    d.EntSunpo.push_back(dim);
    d.MakeBlockTree();

    const TDisplayList l = BuildDisplayList(d);
    EXPECT_EQ(l.Lines.size(), c.shown ? 2u : 0u);
    EXPECT_EQ(l.Texts.size(), c.shown ? 2u : 0u);
    // Four things are hidden: the line, the text, and the dimension's own line and text, which
    // count separately.
    EXPECT_EQ(l.Hidden, c.shown ? 0u : 4u);
    EXPECT_EQ(l.Extents.Empty, !c.shown);
  }
}

TEST(DisplayList, ABlockIsShownByItsInsertionsLayerNotItsContents) {
  // Definition 1 (its line on hidden layer 0/5) inserts definition 2; the drawing inserts
  // 1 on shown layer 0/1 and on hidden layer 0/5.
  TJwwData d = ShownDrawing();
  // The index is group * 16 + layer, so entry 5 is layer 5 of group 0.
  d.EntLay[5].aanLay = 0;
  TEntJwwBlockDef one = Def(1), two = Def(2);
  TEntJwwLine inner = MakeLine(0, 0, 1, 0);
  inner.att.nLayer = 5;
  one.mLine.push_back(inner);
  one.mBlock.push_back(MakeBlock(2));
  two.mMoji.push_back(Text(u"F", u"x", 0, 0));
  d.EntBlockDef = {one, two};
  TEntJwwBlock shown = MakeBlock(1), hidden = MakeBlock(1, 100, 0);
  shown.att.nLayer = 1;
  hidden.att.nLayer = 5;
  d.EntBlock = {shown, hidden};
  d.MakeBlockTree();
  // Each of the two insertions brings its own entry for the nested one, the hidden insertion too:
  // visibility is settled when the display list is built, not when the tree is made.
  ASSERT_EQ(d.EntBlockTree.size(), 4u);

  const TDisplayList l = BuildDisplayList(d);
  ASSERT_EQ(l.Lines.size(), 1u);
  // The x tells the two insertions apart: 0 is the one on the shown layer, 100 the one on the
  // hidden layer. The line is drawn although its own layer 5 is hidden.
  EXPECT_EQ(l.Lines[0].a.x, 0);
  ASSERT_EQ(l.Texts.size(), 1u) << "the nested instance follows its top insertion";
  EXPECT_EQ(l.Texts[0].Start.x, 0);
  // The hidden insertion accounts for both: the line of definition 1 and the text of definition 2
  // nested in it.
  EXPECT_EQ(l.Hidden, 2u);
}

TEST(DisplayList, ATiltedFlattenedArcAndItsExtents) {
  TJwwData d = ShownDrawing();
  TEntJwwEnko arc{};
  arc.att = Attr();
  arc.start_x = 3;
  arc.start_y = -1;
  arc.dHankei = 4;
  arc.dHenpeiRitsu = 0.5;
  arc.radKatamukiKaku = kPi / 6;
  arc.radKaishiKaku = -0.3;
  arc.radEnkoKaku = 2.5;
  d.EntEnko.push_back(arc);
  // With this flag set the stored sweep of 2.5 is ignored and the whole ellipse is drawn, a sweep
  // of 2π. The copy sits at x = 30, away from the partial arc, so the two can be told apart in the
  // extents.
  arc.bZenEnFlg = 1;
  arc.start_x = 30;
  d.EntEnko.push_back(arc);
  d.MakeBlockTree();

  const TDisplayList l = BuildDisplayList(d);
  ASSERT_EQ(l.Arcs.size(), 2u);
  const TDrawArc& a = l.Arcs[0];
  // t = 0 lies on the major axis, 4 from the centre along the tilt; t = π/2 on the minor
  // one, 2 away at right angles.
  ExpectNear(On(a, 0), {3 + 4 * std::cos(kPi / 6), -1 + 4 * std::sin(kPi / 6)}, "major axis");
  ExpectNear(On(a, kPi / 2), {3 - 2 * std::sin(kPi / 6), -1 + 2 * std::cos(kPi / 6)}, "minor axis");
  EXPECT_EQ(a.Start, -0.3);
  EXPECT_EQ(a.Sweep, 2.5);
  EXPECT_TRUE(l.Arcs[1].Full);
  EXPECT_NEAR(l.Arcs[1].Sweep, 2 * kPi, 1e-15);

  // The extents of the partial arc alone are the box of its sampled points.
  TJwwData one = ShownDrawing();
  // The partial arc needs a drawing of its own, because in the first one the whole ellipse sets
  // the right-hand side of the extents.
  one.EntEnko.push_back(d.EntEnko[0]);
  const TExtents x = BuildDisplayList(one).Extents;
  TExtents sampled;
  // The sampling step is 2.5e-5, so a sample misses an extreme point of this arc by less than
  // 1e-9. That is far below the 1e-6 allowed, and the box of the samples can stand in for the true
  // one.
  for (int i = 0; i <= 100000; ++i) sampled.Add(On(a, a.Start + a.Sweep * i / 100000));
  EXPECT_NEAR(x.MinX, sampled.MinX, 1e-6);
  EXPECT_NEAR(x.MaxX, sampled.MaxX, 1e-6);
  EXPECT_NEAR(x.MinY, sampled.MinY, 1e-6);
  EXPECT_NEAR(x.MaxY, sampled.MaxY, 1e-6);
  // The whole ellipse reaches sqrt(16 cos² + 4 sin²) to either side of its centre.
  const double halfWidth = std::sqrt(16 * 0.75 + 4 * 0.25);
  EXPECT_NEAR(l.Extents.MaxX, 30 + halfWidth, 1e-9);
}

TEST(DisplayList, DimensionsWithAndWithoutSxfMode) {
  TEntJwwSunpo dim{};
  dim.att = Attr();
  dim.Sen = MakeLine(0, 0, 910, 0);
  dim.Moji = Text(u"ＭＳ ゴシック", u"910", 450, 1);
  dim.Ho1 = MakeLine(0, -5, 0, 0);
  dim.Ho2 = MakeLine(910, -5, 910, 0);
  dim.Te1.att = dim.Te2.att = dim.Kt1.att = dim.Kt2.att = Attr();
  dim.Te1.start_x = 0;
  dim.Te2.start_x = 910;
  dim.Kt1.start_y = dim.Kt2.start_y = -5;
  // Without bSxfMode a dimension gives its line Sen and its text. With it come the lines Ho1 and
  // Ho2 and the points Te1 and Te2, and Kt1 and Kt2 join them if TemporaryPoints is asked for as
  // well. The option alone changes nothing.
  struct Case {
    uint16_t sxf;
    bool temporary;
    size_t lines, points;
  } cases[] = {{0, false, 1, 0}, {0, true, 1, 0}, {1, false, 3, 2}, {1, true, 3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "sxf " << c.sxf << " temporary " << c.temporary);
    TJwwData d = ShownDrawing();
    dim.bSxfMode = c.sxf;
    d.EntSunpo.push_back(dim);
    d.MakeBlockTree();
    const TDisplayList l = BuildDisplayList(d, {.TemporaryPoints = c.temporary});
    EXPECT_EQ(l.Lines.size(), c.lines);
    EXPECT_EQ(l.Points.size(), c.points);
    ASSERT_EQ(l.Texts.size(), 1u);
    EXPECT_EQ(l.Texts[0].Source, TSource::Dimension);
    EXPECT_EQ(l.Texts[0].Str, u"910");
    size_t temporary = 0;
    for (const auto& p : l.Points) temporary += p.Temporary;
    EXPECT_EQ(temporary, c.points == 4 ? 2u : 0u) << "Kt1 and Kt2 are construction points";
    // Parts left out because of the mode or the option are not counted as hidden; that count is
    // for what a hidden layer or unusable data keeps from the list.
    EXPECT_EQ(l.Hidden, 0u);
  }
}

// The table entries are changed first, then one drawing takes the lines of all the cases, so each
// case must leave the others' entries alone. Pen colours from 100 up are looked up in EntColS at
// the number less 100: 116 reads entry 16 and 102 reads entry 2.
TEST(DisplayList, PensComeFromTheDrawingsTables) {
  TJwwData d = ShownDrawing();
  d.EntCol[2].anPenWidth = 3;
  d.EntColS[16].aPenColor = 0x808080;
  d.EntColS[16].anPenWidth = 18;
  d.EntColS[2].aPenColor = 0x0000FF;  // SXF red, 0.7 mm
  d.EntColS[2].anPenWidth = 70;
  d.EntLtp1[0] = {int32_t(0x99999999), 4, 2, 1};
  d.EntLtpS[17].alLType = 0;  // an unused user type: no bits
  struct Case {
    const char* what;
    uint8_t style;
    uint16_t colour, width;
    TPen pen;
  } cases[] = {
      {"colour 6 is blue in COLORREF", 1, 6, 0, {0x0000FF, 1, 0xFFFFFFFFu, 1}},
      {"width from the colour's table", 1, 2, 0, {0x000000, 3, 0xFFFFFFFFu, 1}},
      {"width of the entity first", 1, 2, 5, {0x000000, 5, 0xFFFFFFFFu, 1}},
      {"dashed style 2", 2, 1, 0, {0x00C0C0, 1, 0x99999999u, 2}},
      {"random line drawn solid", 12, 1, 0, {0x00C0C0, 1, 0xFFFFFFFFu, 1}},
      {"extended colour 116, 0.18 mm", 1, 116, 0, {0x808080, 1, 0xFFFFFFFFu, 1}},
      {"extended colour 102, 0.7 mm", 1, 102, 0, {0xFF0000, 3, 0xFFFFFFFFu, 1}},
      {"a type without bits is solid", 47, 1, 0, {0x00C0C0, 1, 0xFFFFFFFFu, 1}},
      {"unknown colour takes colour 1", 1, 77, 0, {0x00C0C0, 1, 0xFFFFFFFFu, 1}},
  };
  for (const Case& c : cases) {
    TEntJwwLine line = MakeLine(0, 0, 1, 0);
    line.att = Attr(c.style, c.colour);
    line.att.nPenWidth = c.width;
    d.EntLine.push_back(line);
    d.EntLine.push_back(line);  // the same pen again
  }
  const TDisplayList l = BuildDisplayList(d);
  EXPECT_EQ(l.Background, 0xFFFFFFu);
  ASSERT_EQ(l.Lines.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(l.Pens[l.Lines[2 * i].pen], cases[i].pen);
    EXPECT_EQ(l.Lines[2 * i].pen, l.Lines[2 * i + 1].pen);
  }
  // Nine cases give seven pens: the random line, the type without bits and the unknown colour all
  // end up as colour 1, width 1, solid.
  EXPECT_EQ(l.Pens.size(), std::size(cases) - 2) << "equal pens are one";
}

TEST(DisplayList, SolidsTakeTheirOwnColourOrThePens) {
  TJwwData d = ShownDrawing();
  TEntJwwSolid s{};
  s.att = Attr(1, 10);
  s.Color = 0x336699;  // COLORREF
  s.end_x = 1;
  s.DPoint2_x = s.DPoint2_y = 1;
  d.EntSolid.push_back(s);
  // Pen colour 10 makes a solid use its own Color. This copy keeps that Color but names pen colour
  // 5, so it must be drawn in the table's 0xC000C0.
  s.att.nPenColor = 5;
  d.EntSolid.push_back(s);
  // A filled circle, as the corpus stores one (pen style 101): centre (5, 5), radius 2.
  TEntJwwSolid disc{};
  disc.att = Attr(101, 10);
  disc.Color = 0xFFFFFF;
  disc.start_x = disc.start_y = 5;
  disc.end_x = 2;
  disc.end_y = 1;
  disc.DPoint3_x = 2 * kPi;
  disc.DPoint3_y = 100;
  d.EntSolid.push_back(disc);

  const TDisplayList l = BuildDisplayList(d);
  // The disc is split into pieces, and their number is left open. What is fixed is that each piece
  // starts at the centre and has its three other corners on the circle of radius 2.
  ASSERT_GE(l.Solids.size(), 3u);
  EXPECT_EQ(l.Solids[0].Color, 0x996633u);
  EXPECT_EQ(l.Solids[1].Color, 0xC000C0u);
  for (size_t i = 2; i < l.Solids.size(); ++i) {
    ExpectNear(l.Solids[i].p[0], {5, 5}, "a fan from the centre");
    for (int k = 1; k < 4; ++k)
      EXPECT_NEAR(std::hypot(l.Solids[i].p[k].x - 5, l.Solids[i].p[k].y - 5), 2, 1e-9);
  }
  // The fan must have corners exactly at the right and at the top of the circle, 5 + 2 = 7; pieces
  // cut elsewhere would fall short by more than the tolerance.
  EXPECT_NEAR(l.Extents.MaxX, 7, 1e-9);
  EXPECT_NEAR(l.Extents.MaxY, 7, 1e-9);
  EXPECT_NEAR(l.Extents.MinY, 0, 1e-9) << "the first solids' corner";
}

TEST(DisplayList, BoundImagesBecomeFrames) {
  TJwwData d = ShownDrawing();
  d.BindImage = {{u"site.jpg.gz", 3, {}}, {u"Plan.bmp", 5, {}}};
  // The frame is 40 wide along the text's direction and 30 high at right angles to it. At 90° the
  // width runs up from (10, 10) to (10, 50) and the height runs left to x = 10 - 30 = -20. The
  // %temp% in front is not part of the name.
  TEntJwwMoji ref = Text(u"ＭＳ ゴシック", u"^@BM%temp%plan.BMP,40,30,0,0,1,0", 10, 10);
  ref.degKakudo = 90;
  d.EntMoji.push_back(ref);
  d.EntMoji.push_back(Text(u"F", u"^@BMgone.jpg,1,1", 0, 0));
  d.EntMoji.push_back(Text(u"F", u"^@BMnosize.jpg", 0, 0));

  const TDisplayList l = BuildDisplayList(d);
  EXPECT_TRUE(l.Texts.empty()) << "a reference is no text";
  ASSERT_EQ(l.Images.size(), 2u);
  EXPECT_EQ(l.Images[0].Image, 1) << "names match without case";
  EXPECT_EQ(l.Images[0].Name, u"plan.BMP");
  ExpectNear(l.Images[0].p[0], {10, 10}, "bottom left");
  ExpectNear(l.Images[0].p[1], {10, 50}, "bottom right, 40 along the text's angle");
  ExpectNear(l.Images[0].p[2], {-20, 50}, "top right");
  ExpectNear(l.Images[0].p[3], {-20, 10}, "top left");
  // A sized reference whose image is not bound keeps its frame, with -1 in place of an index into
  // BindImage. Code that uses Image must check for that before indexing.
  EXPECT_EQ(l.Images[1].Image, -1);
  EXPECT_EQ(l.Hidden, 1u) << "a reference without its size cannot be drawn";
}

TEST(DisplayList, TextEndsAndRunLengths) {
  // A full-width character takes the whole size and a half-width one half of it, and the spacing
  // is added between characters, so n characters have n - 1 of them. For "平面図" that is 3 * 3 + 2 *
  // 0.5 = 10; a single character gets none, and an empty string has length 0.
  struct Case {
    std::u16string str;
    double sizeX, spacing, length;
  } cases[] = {
      {u"", 3, 1, 0},           {u"a", 3, 1, 1.5}, {u"平面図", 3, 0.5, 10},
      {u"ab平", 4, 0, 8},       {u"ｱｲ", 2, 0, 2},  // half-width katakana
      {u"\U0002000B", 3, 1, 3},  // a character beyond the BMP is one full-width one
      {u"１ 1", 2, 1, 6},        // full-width digit, space and digit
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(TextRunLength(c.str, c.sizeX, c.spacing), c.length)
        << std::string(c.str.begin(), c.str.end());

  TJwwData d = ShownDrawing();
  // Two half-width characters of size 3 make a run of 3, which at 30° sets the end to be computed.
  // The second text has the same angle but a stored end at (2, 1), which is kept although it does
  // not lie along that angle.
  TEntJwwMoji noEnd = Text(u"F", u"ab", 1, 1);
  noEnd.degKakudo = 30;
  d.EntMoji.push_back(noEnd);
  TEntJwwMoji stored = noEnd;
  stored.end_x = 2;  // not where the characters end: the stored end wins
  d.EntMoji.push_back(stored);
  const TDisplayList l = BuildDisplayList(d);
  ASSERT_EQ(l.Texts.size(), 2u);
  ExpectNear(l.Texts[0].End, {1 + 3 * std::cos(kPi / 6), 1 + 3 * std::sin(kPi / 6)}, "run");
  ExpectNear(l.Texts[1].End, {2, 1}, "stored");
  TPoint2 box[4];
  l.Texts[0].Box(box);
  // Corner 3 of the box lies above the start, one text height of 3 away at right angles to the
  // run.
  ExpectNear(box[3], {1 - 3 * std::sin(kPi / 6), 1 + 3 * std::cos(kPi / 6)}, "up");
}

// Values that are not finite must be dropped before they reach the extents, where a NaN or an
// infinity would spoil the box for everything else. The one sound line is still drawn and alone
// sets MaxX to 1.
TEST(DisplayList, WhatCannotBeDrawnIsCounted) {
  TJwwData d = ShownDrawing();
  d.EntLine.push_back(MakeLine(0, 0, NAN, 1));
  d.EntLine.push_back(MakeLine(0, 0, 1, 1));
  TEntJwwMoji t = Text(u"F", u"x", INFINITY, 0);
  d.EntMoji.push_back(t);
  d.EntBlock.push_back(MakeBlock(99));  // no such definition
  TEntJwwBlockDef def = Def(1);
  def.mLine.push_back(MakeLine(0, 0, 1, 0));
  d.EntBlockDef = {def};
  TEntJwwBlock flat = MakeBlock(1);
  flat.dBairitsuX = NAN;
  d.EntBlock.push_back(flat);
  d.MakeBlockTree();
  const TDisplayList l = BuildDisplayList(d);
  EXPECT_EQ(l.Lines.size(), 1u);
  EXPECT_TRUE(l.Texts.empty());
  // One each for the line with a NaN, the text at infinity, the insertion without a definition and
  // the insertion with a NaN scale.
  EXPECT_EQ(l.Hidden, 4u);
  EXPECT_EQ(l.Extents.MaxX, 1);
}

TEST(DisplayList, FiguresShowEverythingInTheUsualColours) {
  test::JwwBuilder b(700);
  TEntJwwLine line = MakeLine(0, 0, 5, 5);
  line.att = Attr(2, 6, 3, 7);
  b.FigureHeader().Count(2).Line(line).Moji(MakeMoji(u"ＭＳ 明朝", u"図")).DefCount(0);
  TJwsData d;
  ASSERT_TRUE(d.LoadBytes(b.bytes())) << test::Words(d.LastFault.Detail);
  // A figure is built without the group, layer and colour tables that the other tests set up, so
  // the colours come from the builder's own set. Its colours 6 and 1 agree with those in
  // ShownDrawing.
  const TDisplayList l = BuildDisplayList(d);
  EXPECT_EQ(l.Background, 0xFFFFFFu);
  ASSERT_EQ(l.Lines.size(), 1u);
  EXPECT_EQ(l.Pens[l.Lines[0].pen], (TPen{0x0000FF, 1, 0x99999999u, 1}));
  ASSERT_EQ(l.Texts.size(), 1u);
  EXPECT_EQ(l.Texts[0].Color, 0x00C0C0u);
}

TEST(DisplayList, InsertionsStopAtTheirBudget) {
  // A definition of 1000 lines inserted 5000 times asks for more than the budget.
  TJwwData d = ShownDrawing();
  TEntJwwBlockDef def = Def(1);
  def.mLine.assign(1000, MakeLine(0, 0, 1, 0));
  d.EntBlockDef = {def};
  // The insertions ask for 1000 * 1000 elements beyond the budget, and exactly those must be
  // counted as hidden. The sum works out because kMaxInsertedElements is a multiple of 1000; with
  // another value the division would round down and the expected count would change.
  d.EntBlock.assign(kMaxInsertedElements / 1000 + 1000, MakeBlock(1));
  d.MakeBlockTree();
  const TDisplayList l = BuildDisplayList(d);
  EXPECT_EQ(l.Lines.size(), kMaxInsertedElements);
  EXPECT_EQ(l.Hidden, 1000u * 1000u);
}

// The corpus.

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(ZUMELTO_CORPUS_DIR)) {
    std::string x = e.path().extension().string();
    for (auto& ch : x) ch = char(std::tolower(ch));
    if (x == ".jww" || x == ".jws") files.push_back(e.path());
  }
  // A directory is listed in no fixed order; sorting makes the failures come in the same order on
  // each run.
  std::sort(files.begin(), files.end());
  return files;
}

// This decides which reader a corpus file gets: TJwwData for drawings, TJwsData for the rest,
// which CorpusFiles limits to .jws.
bool IsDrawing(const fs::path& p) {
  std::string x = p.extension().string();
  for (auto& ch : x) ch = char(std::tolower(ch));
  return x == ".jww";
}

// Every drawn element lies within the extents.
void ExpectWithinExtents(const TDisplayList& l) {
  // The tolerance grows with the size and position of the drawing, as rounding does, and does not
  // drop below 1e-9. A drawing 5000 wide is allowed at least 5e-6. Points outside are counted and
  // reported once, so that one wrong box does not produce thousands of failures.
  const TExtents& x = l.Extents;
  const double tol =
      1e-9 * std::max({1.0, x.Width(), x.Height(), std::fabs(x.MinX), std::fabs(x.MaxY)});
  size_t outside = 0;
  auto in = [&](TPoint2 p) { outside += !x.Contains(p, tol); };
  for (const auto& e : l.Lines) in(e.a), in(e.b);
  for (const auto& e : l.Points) in(e.p);
  for (const auto& e : l.Solids)
    for (const auto& p : e.p) in(p);
  for (const auto& e : l.Images)
    for (const auto& p : e.p) in(p);
  for (const auto& e : l.Texts) {
    TPoint2 box[4];
    e.Box(box);
    for (const auto& p : box) in(p);
  }
  for (const auto& a : l.Arcs)
    for (int i = 0; i <= 64; ++i) in(On(a, a.Start + a.Sweep * i / 64));
  EXPECT_EQ(outside, 0u);
}

// The texts a drawing shows, counted from its records: its own texts and dimensions' texts
// on shown layers, and those of every block tree entry whose top insertion is shown; none of
// the CAD program's settings kept as texts (those without an end point, in the corpus).
template <class Data>
size_t ShownTexts(const Data& d, bool layers) {
  auto shown = [&](const TEntJwwAttr& a) {
    // This branch reads tables of a drawing, so it is compiled for TJwwData alone; for a figure
    // each entity counts as shown. Numbers above 15 fold to 0, as the builder does.
    if constexpr (std::is_same_v<Data, TJwwData>) {
      if (!layers) return true;
      const int g = a.nGLayer > 15 ? 0 : a.nGLayer, ly = a.nLayer > 15 ? 0 : a.nLayer;
      return d.EntLgrp[g].anGLay != 0 && d.EntLay[g * 16 + ly].aanLay != 0;
    }
    return true;
  };
  size_t n = 0;
  for (const auto& m : d.EntMoji)
    n += shown(m.att) && (m.end_x != m.start_x || m.end_y != m.start_y);
  for (const auto& s : d.EntSunpo) n += shown(s.att);
  std::vector<bool> top(d.EntBlockTree.size());
  for (size_t i = 0; i < d.EntBlockTree.size(); ++i) {
    const auto& e = d.EntBlockTree[i];
    // A nested entry takes over the answer of its parent, so one pass is enough as long as parents
    // stand before their children in the tree. An entry whose parent came later would read the
    // initial false and lose its texts.
    top[i] = e.parent < 0 ? shown(e.att) : top[size_t(e.parent)];
    // A negative defno means there is no definition to count from. The entry still keeps its place
    // in top, so the parent indices stay valid.
    if (top[i] && e.defno >= 0)
      n += d.EntBlockDef[size_t(e.defno)].mMoji.size() +
           d.EntBlockDef[size_t(e.defno)].mSunpo.size();
  }
  return n;
}

TEST(DisplayListCorpus, EveryFileBuildsWithinItsExtentsWithAllItsShownTexts) {
  const auto files = CorpusFiles();
  ASSERT_FALSE(files.empty()) << ZUMELTO_CORPUS_DIR;
  size_t hiddenSomewhere = 0, blocks = 0;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    TDisplayList l;
    size_t texts = 0;
    if (IsDrawing(f)) {
      TJwwData d;
      d.BindImageExr = true;
      ASSERT_TRUE(d.FileIn(f)) << test::Words(d.LastFault.Detail);
      l = BuildDisplayList(d);
      texts = ShownTexts(d, true);
      blocks += !d.EntBlockTree.empty();
    } else {
      TJwsData d;
      ASSERT_TRUE(d.FileIn(f)) << test::Words(d.LastFault.Detail);
      l = BuildDisplayList(d);
      texts = ShownTexts(d, false);
      blocks += !d.EntBlockTree.empty();
    }
    EXPECT_GT(l.Elements() + l.Hidden, 0u);
    // Image references are texts in the records but frames in the display list, so the two lists
    // are added before comparing with the count.
    EXPECT_EQ(l.Texts.size() + l.Images.size(), texts);
    hiddenSomewhere += l.Hidden > 0;
    ExpectWithinExtents(l);
    // These are asserted because the lists refer to fonts and pens by index, and an index past the
    // end would make whoever draws the list read outside the table.
    for (const auto& t : l.Texts) ASSERT_LT(t.font, l.Fonts.size());
    for (const auto& e : l.Lines) ASSERT_LT(e.pen, l.Pens.size());
    for (const auto& e : l.Arcs) ASSERT_LT(e.pen, l.Pens.size());
  }
  EXPECT_GT(hiddenSomewhere, 0u) << "the corpus hides layers (sample.jww, Test6.jww)";
  EXPECT_GT(blocks, 0u);
}

// Of the corpus's 1662 texts (lists and definitions, dimensions' included), 1397 store their
// end exactly at Start + TextRunLength along degKakudo and 54 store none; coordinates and
// sizes are both millimetres on paper, whatever the group's scale. The 54 are all the CAD
// program's settings ("Printer_Orientation = 0" ...) at (0, -1000), which it does not show.
TEST(DisplayListCorpus, StoredTextEndsFollowTheRunLength) {
  size_t total = 0, exact = 0, noEnd = 0;
  auto count = [&](const TEntJwwMoji& m) {
    ++total;
    // Texts without a stored end are taken out before the comparison, and each must look like a
    // setting: " = " in its string and y at -1000. Another kind of text without an end would fail
    // here instead of quietly changing the count.
    if (m.end_x == m.start_x && m.end_y == m.start_y) {
      EXPECT_NE(m.str.find(u" = "), std::u16string::npos);
      EXPECT_EQ(m.start_y, -1000.0);
      return void(++noEnd);
    }
    const double a = m.degKakudo * kPi / 180, len = TextRunLength(m.str, m.dSizeX, m.dKankaku);
    const double dx = m.start_x + len * std::cos(a) - m.end_x;
    const double dy = m.start_y + len * std::sin(a) - m.end_y;
    // The end counts as exact within a millionth of the run's length, or 1e-6 for runs shorter
    // than 1. The 211 or fewer texts left over store another end, which is why the builder prefers
    // the stored end to the computed one.
    exact += std::hypot(dx, dy) < 1e-6 * std::max(1.0, len);
  };
  // Both readers can be passed as JwEntities, so one walk serves them. Definitions are visited
  // once each, however often they are inserted, unlike in ShownTexts, which counts per insertion.
  auto all = [&](const JwEntities& d) {
    for (const auto& m : d.EntMoji) count(m);
    for (const auto& s : d.EntSunpo) count(s.Moji);
    for (const auto& def : d.EntBlockDef) {
      for (const auto& m : def.mMoji) count(m);
      for (const auto& s : def.mSunpo) count(s.Moji);
    }
  };
  for (const fs::path& f : CorpusFiles()) {
    if (IsDrawing(f)) {
      TJwwData d;
      ASSERT_TRUE(d.FileIn(f));
      all(d);
    } else {
      TJwsData d;
      ASSERT_TRUE(d.FileIn(f));
      all(d);
    }
  }
  EXPECT_EQ(total, 1662u);
  EXPECT_EQ(noEnd, 54u);
  EXPECT_GE(exact, 1397u);
}

TEST(DisplayListCorpus, DamagedFilesBuildWhatTheyHold) {
  test::TempDir tmp;
  struct Case {
    fs::path file;
    bool drawn;  // what was read before the damage shows
  };
  std::vector<Case> cases;
  // False here makes no claim that nothing is drawn; it just leaves out the check for elements,
  // since these inputs differ in how much can be read.
  for (auto& e : fs::directory_iterator(ZUMELTO_FUZZ_CASES_DIR))
    if (e.is_regular_file()) cases.push_back({e.path(), false});
  const test::Bytes sample =
      test::ReadBytes(fs::path(ZUMELTO_CORPUS_DIR) / "jdu211171__jw_cad__sample.jww");
  ASSERT_FALSE(sample.empty());
  // Cut inside the header, early in the entity list, halfway, and in the definitions.
  for (auto [cut, drawn] : {std::pair{size_t(20), false},
                            {size_t(600), false},
                            {sample.size() / 2, true},
                            {sample.size() - 7, true}}) {
    const test::Bytes part(sample.begin(), sample.begin() + std::ptrdiff_t(cut));
    cases.push_back({tmp.Write("cut" + std::to_string(cut) + ".jww", part), drawn});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    TJwwData d;
    d.BindImageExr = true;
    const bool loaded = d.FileIn(c.file);
    // The two conditions must be opposite: a load that succeeds leaves the fault at None, and one
    // that fails sets another.
    EXPECT_NE(loaded, d.LastFault.Fault != TArchiveFault::None) << "a failure tells why";
    // The list is built whether or not the load succeeded, so BuildDisplayList has to cope with
    // tables and entity lists that were filled in part or not at all.
    const TDisplayList l = BuildDisplayList(d);
    ExpectWithinExtents(l);
    if (c.drawn) {
      EXPECT_GT(l.Elements(), 0u);
    }
  }
}

}  // namespace
}  // namespace zumelto
