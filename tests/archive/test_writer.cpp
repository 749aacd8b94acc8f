// The writer: option bits, header normalisations, attribute conversion, the dimension
// down-conversion, definition numbering, and failures that leave files alone. What the
// writer does to the lists it does for drawings and figures alike: those tests run on
// both kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "archive/archiveout.h"
#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "archive/recordio.h"
#include "support/detailwords.h"
#include "support/filekinds.h"
#include "support/files.h"
#include "support/fulldisk.h"
#include "support/jwwbuilder.h"
#include "support/memorysink.h"
#include "support/tempdir.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

using test::TempDir;
namespace fs = std::filesystem;
using test::Bytes;

// Both checks are EXPECT, so a refused load is reported and the half-filled d is still returned.
// Callers that index a list should therefore assert its size first. Comparing ConsumedBytes with
// b.size() also catches a reader that stops early and leaves bytes unread at the end.
template <class Data>
Data Load(const Bytes& b) {
  Data d;
  d.BindImageExp = true;
  EXPECT_TRUE(d.LoadBytes(b)) << test::Words(d.LastFault.Detail);
  EXPECT_EQ(d.ConsumedBytes, b.size());
  return d;
}

// The result is what the reader makes of the written bytes, so an expected value holds for the
// writer and reader together. The model d itself is not returned, and changes made to it, or
// options set on it, before the call take effect in the save.
template <class Data>
Data Rewrite(Data& d, int ver) {
  Bytes out;
  EXPECT_TRUE(d.SaveBytes(ver, out));
  return Load<Data>(out);
}

// A file of kind K and version ver holding the given entities (added through the builder).
template <class K, class F>
typename K::Data File(uint32_t n, F add, int ver = 600) {
  // n goes out as the list's count before add runs, so it must equal the number of entities add
  // writes. The definition list is always empty here; tests that need definitions use the builder
  // directly.
  return Load<typename K::Data>(test::Build<K>(ver, [&](test::JwwBuilder& b) {
    b.Count(n);
    add(b);
    b.DefCount(0);
  }));
}

// The fixture is empty and just carries the file kind as its type parameter. Typed tests are
// registered under names such as Writer/0, so they live beside the plain TEST(Writer, ...) cases
// without a clash.
template <class K>
class Writer : public ::testing::Test {};
TYPED_TEST_SUITE(Writer, test::FileKinds);

TEST(Writer, FileOutOptionRange) {
  TJwwData d;
  // Valid options are 0 to 63. Setting 5 first on each pass shows that a refused value resets the
  // option to 0 and does not leave the previous one: after 5, then 64, the result is 0 and not 5.
  for (auto [n, want] : {std::pair{63, 63}, {64, 0}, {-1, 0}, {0x20, 0x20}}) {
    d.SetFileOutOption(5);
    d.SetFileOutOption(n);
    EXPECT_EQ(d.FileOutOpt, want) << n;
  }
}

TEST(Writer, HeaderNormalisations) {
  struct Case {
    int32_t maxDrawWid;
    int ver;
    int32_t written;
  } widths[] = {{-150, 420, -101}, {-150, 421, -150}, {-101, 300, -101}, {-100, 700, -100}};
  // The lower limit of -101 applies up to version 420: -150 is written as -101 there, but goes out
  // unchanged at 421. The last two rows check that values at or above the limit stay as they are
  // at an old and a new version.
  for (const auto& c : widths) {
    TJwwData d;
    d.Enthd.nMaxDrawWid = c.maxDrawWid;
    EXPECT_EQ(Rewrite(d, c.ver).Enthd.nMaxDrawWid, c.written) << c.maxDrawWid << "@" << c.ver;
  }
  struct Prt {
    int32_t dpi, disp;
    int ver;
    int32_t dpiBack, dispBack;
  } prts[] = {{0, 3, 599, 0, 3}, {0, 3, 600, 1, 3}, {30, 3, 600, 30, 3}};
  // From 600 on a resolution of 0 comes back as 1, while 599 still gives 0. The display value 3 is
  // checked in each row to show that raising the resolution does not disturb it.
  for (const auto& c : prts) {
    TJwwData d;
    d.Enthd.nPrtDpi = c.dpi;
    d.Enthd.nPrtDispOnlyNonDraw = c.disp;
    TJwwData b = Rewrite(d, c.ver);
    EXPECT_EQ(b.Enthd.nPrtDpi, c.dpiBack);
    EXPECT_EQ(b.Enthd.nPrtDispOnlyNonDraw, c.dispBack);
  }

  TJwwData d;
  Bytes out;
  ASSERT_TRUE(d.SaveBytes(600, out));  // complete tables even for a drawing never loaded
  // The tables need their entries before the assignments below, which index as far as 21.
  SizeHeaderTables(d);
  d.EntLay[0].aStrLayName = u"\t";
  // The C++ literal holds a backslash followed by n, not a line break. The two-character sequences
  // ^m and \n are both dropped from the name, leaving abc.
  d.EntLay[1].aStrLayName = u"a^mb\\nc";
  // A name made of nothing but blanks, here an ideographic space and an ordinary one, counts as no
  // name and is replaced by Color_ and the index.
  d.EntColS[5].astrUDColorName = u"\u3000 ";
  d.EntColS[20].aPenColor = 0x00FF00;
  d.EntColS[20].aPrtPenColor = 0x0000FF;
  // Segment count 3 in entry 20 makes the writer replace the entry with a default: the name "mine"
  // is lost and the count comes back as 2. Entry 3 has the same count and keeps its name, so the
  // replacement depends on the index as well. Entry 21, with a count of 4, keeps its pattern and
  // merely gains a name.
  d.EntLtpS[20].anUDLTypeSegment = 3;
  d.EntLtpS[20].astrUDLTypeName = u"mine";
  d.EntLtpS[21].anUDLTypeSegment = 4;
  d.EntLtpS[21].alLType = 0x1234;
  d.EntLtpS[3].anUDLTypeSegment = 3;
  d.EntLtpS[3].astrUDLTypeName = u"three";
  // The width loses its sign and is then held between 1e-10 and 1e10: -2.5 gives 2.5, 0 gives the
  // lower limit and 1e12 the upper one.
  d.EntMoj[0].adMojiX = -2.5;
  d.EntMoj[1].adMojiX = 0;
  d.EntMoj[2].adMojiX = 1e12;
  // These three rows cover one limit each: the print colour of entry 0 is written as 0xFFFFFF
  // whatever was set, a pen width of 40 is cut to 16, and a print point radius of 0.01 is raised
  // to 0.1.
  d.EntCol[0].aPrtPenColor = 0x123456;
  d.EntCol[1].anPenWidth = 40;
  d.EntCol[2].adPrtTenHankei = 0.01;
  TJwwData b = Rewrite(d, 600);
  EXPECT_EQ(b.EntLay[0].aStrLayName, u" ");
  EXPECT_EQ(b.EntLay[1].aStrLayName, u"abc");
  EXPECT_EQ(b.EntLay[2].aStrLayName, u"");
  EXPECT_EQ(b.EntColS[5].astrUDColorName, u"Color_5");
  EXPECT_EQ(b.EntColS[20].aPrtPenColor, 0x00FF00) << "print colours from 17 on are the screen ones";
  const auto& lt20 = b.EntLtpS[20];
  EXPECT_EQ(lt20.alLType, int32_t(0xC3C3C3C3));
  EXPECT_EQ(lt20.anTokushuSenUintDot, 8);
  EXPECT_EQ(lt20.astrUDLTypeName, u"LType_20");
  EXPECT_EQ(lt20.anUDLTypeSegment, 2);
  // The braces fill two elements and the other eight are zero, so this also checks that no old
  // pitch is left behind the two that the segment count covers.
  EXPECT_EQ(lt20.aadUDLTypePitch, (std::array<double, 10>{1.0, 1.0}));
  EXPECT_EQ(b.EntLtpS[21].alLType, 0x1234);
  EXPECT_EQ(b.EntLtpS[21].astrUDLTypeName, u"LType_21");
  EXPECT_EQ(b.EntLtpS[3].astrUDLTypeName, u"three");
  EXPECT_EQ(b.EntLtpS[3].alLType, -1) << "line type 0 is written as -1";
  EXPECT_EQ(b.EntMoj[0].adMojiX, 2.5);
  EXPECT_EQ(b.EntMoj[1].adMojiX, 1e-10);
  EXPECT_EQ(b.EntMoj[2].adMojiX, 1e10);
  EXPECT_EQ(b.EntCol[0].aPrtPenColor, 0xFFFFFF);
  EXPECT_EQ(b.EntCol[1].anPenWidth, 16);
  EXPECT_EQ(b.EntCol[2].adPrtTenHankei, 0.1);

  // The layer name in Unicode form: an empty string is FF FE FF 00.
  TJwwData e;
  e.SetFileOutOption(kFileOutUnicode);
  ASSERT_TRUE(e.SaveBytes(600, out));
  EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + 16), (Bytes{0xFF, 0xFE, 0xFF, 0x00}));
}

// The attribute block as written, byte by byte: group (uint32), pen style (uint8), pen
// colour (uint16), pen width (uint16, from version 351), layer, layer group and flags
// (uint16 each), all little-endian.
TEST(Writer, AttributeBlockBytes) {
  // The values all differ, and the group and flags have different bytes inside them, so two
  // swapped fields or a wrong byte order change the expected block.
  const TEntJwwAttr plain{0x04030201, 2, 3, 5, 6, 7, 0x0908};
  // The kind selects which normalisations apply, since the same attributes give different bytes
  // for a line and a solid. A block is 15 bytes long, or 13 at version 350, where the two bytes of
  // pen width are absent.
  struct Case {
    const char* what;
    int kind;
    TEntJwwAttr in;
    int ver;
    Bytes want;
  } cases[] = {
      {"a line at 600, every field as given",
       kEntLine,
       plain,
       600,
       {0x01, 0x02, 0x03, 0x04,  // group 0x04030201
        0x02,                    // style 2
        0x03, 0x00,              // colour 3
        0x05, 0x00,              // width 5
        0x06, 0x00,              // layer 6
        0x07, 0x00,              // layer group 7
        0x08, 0x09}},            // flags 0x0908
      {"the same at 350: no pen width",
       kEntLine,
       plain,
       350,
       {0x01, 0x02, 0x03, 0x04, 0x02, 0x03, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x09}},
      {"line style 40 and colour 105 at 419 become style 6 and colour 4",
       kEntLine,
       {0, 40, 105, 0, 0, 0, 0},
       419,
       {0x00, 0x00, 0x00, 0x00, 0x06, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"text: style 12, layer 16, layer group 20 and width 30001 become 1, 0, 0 and 0",
       kEntMoji,
       {0, 12, 2, 30001, 16, 20, 0},
       700,
       {0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"a solid keeps colour 10, a line does not",
       kEntSolid,
       {0, 1, 10, 0, 0, 0, 0},
       700,
       {0x00, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"a line's colour 10 becomes 1",
       kEntLine,
       {0, 1, 10, 0, 0, 0, 0},
       700,
       {0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"a block definition keeps style 0 and colour 0",
       kAttrBlockDef,
       {0, 0, 0, 0, 0, 0, 0},
       700,
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      // Below 420, kind by kind: only lines and arcs have their styles mapped, and every
      // kind but the insertion (and the definition) its colours.
      {"an arc's style 40 and colour 105 at 419 become 6 and 4, as a line's",
       kEntEnko,
       {0, 40, 105, 0, 0, 0, 0},
       419,
       {0x00, 0x00, 0x00, 0x00, 0x06, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"a point's style 40 at 419 is no line style: it becomes 1; colour 105 becomes 4",
       kEntTen,
       {0, 40, 105, 0, 0, 0, 0},
       419,
       {0x00, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"a text's colour 200 at 419 becomes 1, its style 5 stays",
       kEntMoji,
       {0, 5, 200, 0, 0, 0, 0},
       419,
       {0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"a dimension keeps style 40 at 419; colour 200 becomes 1",
       kEntSunpo,
       {0, 40, 200, 0, 0, 0, 0},
       419,
       {0x00, 0x00, 0x00, 0x00, 0x28, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"a solid's colour 105 at 419 becomes 4",
       kEntSolid,
       {0, 40, 105, 0, 0, 0, 0},
       419,
       {0x00, 0x00, 0x00, 0x00, 0x28, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"an insertion keeps style 40 and colour 105 at 419",
       kEntBlock,
       {0, 40, 105, 0, 0, 0, 0},
       419,
       {0x00, 0x00, 0x00, 0x00, 0x28, 0x69, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"a block definition keeps colour 200 at 419",
       kAttrBlockDef,
       {0, 40, 200, 0, 0, 0, 0},
       419,
       {0x00, 0x00, 0x00, 0x00, 0x28, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"a dimension's colour 0 at 700 becomes 1",
       kEntSunpo,
       {0, 0, 0, 0, 0, 0, 0},
       700,
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"a solid's colour 357 at 700 becomes 1",
       kEntSolid,
       {0, 1, 357, 0, 0, 0, 0},
       700,
       {0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    // A new writer for each case and a direct call to WriteEntAttr leave the attribute block alone
    // in the buffer, with no class tag or entity fields around it.
    ByteWriter w;
    WriteEntAttr(w, c.ver, c.in, c.kind);
    EXPECT_EQ(w.buffer(), c.want) << c.what;
  }
}

TYPED_TEST(Writer, AttributesOlderVersionsCannotHold) {
  using Data = typename TypeParam::Data;
  // Style and colour are what a reader gets back after the write at ver. The first two rows differ
  // in the version alone: 40 and 105 become 6 and 4 at 419 and survive at 420.
  struct Case {
    const char* what;
    int kind;
    TEntJwwAttr in;
    int ver;
    uint8_t style;
    uint16_t color;
  } cases[] = {
      {"line style 40 colour 105 below 420", kEntLine, test::Attr(40, 105), 419, 6, 4},
      {"the same at 420", kEntLine, test::Attr(40, 105), 420, 40, 105},
      {"line style 50 below 420", kEntLine, test::Attr(50, 200), 419, 1, 1},
      {"point style 5", kEntTen, test::Attr(5, 2), 700, 1, 2},
      {"text style 12", kEntMoji, test::Attr(12, 3), 700, 1, 3},
      {"solid colour 10", kEntSolid, test::Attr(1, 10), 700, 1, 10},
      {"line colour 10", kEntLine, test::Attr(1, 10), 700, 1, 1},
      {"insertion colour 0", kEntBlock, test::Attr(0, 0), 700, 0, 0},
  };
  for (const auto& c : cases) {
    TEntJwwAttr a = c.in;
    Data d = File<TypeParam>(1, [&](test::JwwBuilder& b) {
      // Write the stored values verbatim, whatever the builder's writer would do.
      b.Tag(c.kind);
      // The fields follow the block's order at version 600, which File uses by default. The pen
      // width must be included because that version stores it; leaving it out would shift
      // everything after it by two bytes.
      ByteWriter& w = b.w();
      w.u32(a.lGroup);
      w.u8(a.nPenStyle);
      w.u16(a.nPenColor);
      w.u16(a.nPenWidth);
      w.u16(a.nLayer);
      w.u16(a.nGLayer);
      w.u16(a.sFlg);
      // Size of the fields that follow the attribute block, for kinds without strings: a line has
      // four doubles, 32 bytes, and a point two doubles and a 32-bit value, 20 bytes. A solid has
      // eight doubles, plus four more bytes for its own colour when the pen colour is 10. A size
      // that is off would make the reader take the next count from the wrong place.
      size_t body = c.kind == kEntLine    ? 32
                    : c.kind == kEntTen   ? 20
                    : c.kind == kEntSolid ? 64 + (a.nPenColor == 10 ? 4 : 0)
                                          : 44;
      if (c.kind == kEntMoji) {
        // A text has 68 bytes of fixed fields. The two zero bytes after them are the lengths of
        // two empty strings, the font name and the text.
        w.fill(0, 68);
        w.u16(0);
      } else {
        w.fill(0, body);
      }
    });
    // Later lines index element 0 of a list, so a load that lost the entity has to stop the test
    // here.
    ASSERT_EQ(d.EntNo.size(), 1u) << c.what;
    Data b = Rewrite(d, c.ver);
    ASSERT_EQ(b.EntNo.size(), 1u) << c.what;
    TEntJwwAttr got = c.kind == kEntLine    ? b.EntLine[0].att
                      : c.kind == kEntTen   ? b.EntTen[0].att
                      : c.kind == kEntMoji  ? b.EntMoji[0].att
                      : c.kind == kEntSolid ? b.EntSolid[0].att
                                            : b.EntBlock[0].att;
    EXPECT_EQ(got.nPenStyle, c.style) << c.what;
    EXPECT_EQ(got.nPenColor, c.color) << c.what;
  }
  TEntJwwLine l = test::MakeLine(0, 0, 1, 1);
  l.att.nLayer = 16;
  l.att.nGLayer = 3;
  l.att.nPenWidth = 30001;
  Data d = File<TypeParam>(1, [&](test::JwwBuilder& b) { b.Line(l); });
  // The builder's own writer already normalises; set the values in the model instead.
  d.EntLine[0].att.nLayer = 16;
  d.EntLine[0].att.nPenWidth = 30001;
  Data b = Rewrite(d, 700);
  // Each field is judged by itself: layer 16 falls back to 0 while the valid layer group 3 next to
  // it stays, and the width 30001 becomes 0.
  EXPECT_EQ(b.EntLine[0].att.nLayer, 0);
  EXPECT_EQ(b.EntLine[0].att.nGLayer, 3);
  EXPECT_EQ(b.EntLine[0].att.nPenWidth, 0);
  Bytes at350, at351;
  ASSERT_TRUE(d.SaveBytes(350, at350));
  ASSERT_TRUE(d.SaveBytes(351, at351));
  // The file holds a single entity, so one 16-bit pen width is the whole difference. A second
  // entity would double it, and any other field that changed size between 350 and 351 would show
  // up here too.
  EXPECT_EQ(at351.size() - at350.size(), 2u + 0) << "the attribute block loses its pen width";
}

TYPED_TEST(Writer, DimensionsSplitIntoSevenObjectsBelow420) {
  using Data = typename TypeParam::Data;
  TEntJwwSunpo s{};
  s.att = test::Attr(1, 2);
  s.Moji = test::MakeMoji(u"F", u"9");
  s.bSxfMode = 1;
  // The two lines start at x 1 and 2, and the point pairs lie at 3 and 4, so the parts can be told
  // apart after the split.
  s.Ho1 = test::MakeLine(1, 1, 1, 2);
  s.Ho2 = test::MakeLine(2, 1, 2, 2);
  s.Te1 = s.Te2 = {test::Attr(1), 3, 3};
  s.Kt1 = s.Kt2 = {test::Attr(1), 4, 4};
  // The dimension is built and loaded at 600, so its lines and points are in the model when the
  // save at 410 has to split them off.
  Data d = File<TypeParam>(1, [&](test::JwwBuilder& b) { b.Sunpo(s); });
  Bytes out;
  ASSERT_TRUE(d.SaveBytes(410, out));
  Data b = Load<Data>(out);
  // One dimension, two lines and four points make 7, and the list's count has to include the parts
  // split off.
  EXPECT_EQ(b.Enthd.n1, 7);
  std::vector<TEntJwwNo> want = {{kEntSunpo, 0}, {kEntLine, 0}, {kEntLine, 1}, {kEntTen, 0},
                                 {kEntTen, 1},   {kEntTen, 2},  {kEntTen, 3}};
  EXPECT_EQ(b.EntNo, want);
  EXPECT_EQ(b.EntLine[1].start_x, 2);
  // The points come out in the order Te1, Te2, Kt1, Kt2, so index 1 is Te2, an ordinary point, and
  // 2 and 3 are the Kt points, which are marked as temporary ones.
  EXPECT_EQ(b.EntTen[1].bKariten, 0u);
  EXPECT_EQ(b.EntTen[2].bKariten, 1u);
  EXPECT_EQ(b.EntTen[3].bKariten, 1u);
  // Class tags: dimension class 1 and object 2, line class 3, then 0x8003 before Ho2,
  // point class 6, then 0x8006 before Te2, Kt1 and Kt2.
  size_t refs3 = 0, refs6 = 0;
  // The scan looks at every offset for the little-endian pairs 03 80 and 06 80. Coordinates or
  // header bytes could contain the same pairs by chance, which is why the counts are checked as
  // minimums. Class 6 follows from the numbering: class 3, Ho1 as object 4, Ho2 as object 5.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    refs3 += out[i] == 0x03 && out[i + 1] == 0x80;
    refs6 += out[i] == 0x06 && out[i + 1] == 0x80;
  }
  EXPECT_GE(refs3, 1u);
  EXPECT_GE(refs6, 3u);

  // d has already been saved at 410, so finding one entity here also shows that the split was made
  // in the output and not in d.
  Data same = Rewrite(d, 600);
  EXPECT_EQ(same.Enthd.n1, 1);
  EXPECT_EQ(same.EntSunpo[0].Ho2.start_x, 2);
  Data old = File<TypeParam>(
      1, [&](test::JwwBuilder& b) { b.Sunpo(s); }, 410);
  EXPECT_EQ(Rewrite(old, 410).Enthd.n1, 1) << "read at 410, nothing to split";
  s.bSxfMode = 0;
  Data plain = File<TypeParam>(1, [&](test::JwwBuilder& b) { b.Sunpo(s); });
  EXPECT_EQ(Rewrite(plain, 410).Enthd.n1, 1) << "not in SXF mode, nothing to split";
}

TYPED_TEST(Writer, EveryDefinitionIsWrittenAndRenumbered) {
  using Data = typename TypeParam::Data;
  // The definitions carry the numbers 5, 6, 7, 8 and 5 again, and the writer has to replace them
  // by their positions 0 to 4. The insertions are chosen to hit a definition directly (5 and 7),
  // to miss (9), and to sit inside a used and an unused definition.
  test::JwwBuilder b(600);
  TypeParam::Head(b)
      .Count(3)
      .Block(test::MakeBlock(5))
      .Block(test::MakeBlock(9))
      .Block(test::MakeBlock(7));
  b.DefCount(5).Def(5, u"A", 1).Block(test::MakeBlock(7));
  b.Def(6, u"B", 1).Block(test::MakeBlock(8));  // unused, inserting an otherwise unused one
  b.Def(7, u"C", 0).Def(8, u"D", 1).Line(test::MakeLine(0, 0, 1, 1));
  b.Def(5, u"A twin", 0);  // a number taken before: insertions of 5 keep meaning A
  Data d = Load<Data>(b.bytes());
  // The used definitions are A and C: the list inserts 5 and 7, and A inserts 7 again. Nothing has
  // number 9, and B and D are not reached from the list.
  ASSERT_EQ(d.EntBlockNum, 2);
  Data w = Rewrite(d, 600);
  ASSERT_EQ(w.EntBlockDef.size(), 5u);
  const std::u16string names[] = {u"A", u"B", u"C", u"D", u"A twin"};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(w.EntBlockDef[i].nNumber, i);
    EXPECT_EQ(w.EntBlockDef[i].strName, names[i]);
  }
  // A inserts number 7, which is C, now at position 2. The insertion inside B refers to 8, which
  // is D at position 3.
  EXPECT_EQ(w.EntBlockDef[0].mBlock[0].nNumber, 2u);
  EXPECT_EQ(w.EntBlockDef[1].mBlock[0].nNumber, 3u) << "insertions inside unused definitions too";
  EXPECT_EQ(w.EntBlockDef[3].mLine.size(), 1u);
  EXPECT_EQ(w.EntBlock[0].nNumber, 0u);
  EXPECT_EQ(w.EntBlock[1].nNumber, 0u) << "a number no definition has becomes 0";
  EXPECT_EQ(w.EntBlock[2].nNumber, 2u);
  // The insertion of 9 now says 0 and so points at A, which was used already; the count therefore
  // stays at 2.
  EXPECT_EQ(w.EntBlockNum, 2) << "what counts as used does not change";
  EXPECT_TRUE(w.EntBlockDef[0].ref_flag && w.EntBlockDef[2].ref_flag);
  EXPECT_FALSE(w.EntBlockDef[1].ref_flag || w.EntBlockDef[3].ref_flag || w.EntBlockDef[4].ref_flag);

  // Only the definitions the reader read go out: n2 of them.
  d.Enthd.n2 = 2;
  Data two = Rewrite(d, 600);
  ASSERT_EQ(two.EntBlockDef.size(), 2u);
  EXPECT_EQ(two.EntBlock[2].nNumber, 0u) << "its definition was not written";
}

TYPED_TEST(Writer, ImageReferenceOptions) {
  // Bit 0x08 removes the %temp% prefix and bit 0x01 the folder. The folder goes only if a comma
  // follows the file name: the third row has none and stays whole. With both bits,
  // %temp%sub\plan.bmp,1 loses first one and then the other.
  struct Case {
    int opt;
    std::u16string in, out;
  } cases[] = {
      {0x08, u"^@BM%temp%plan.bmp,1,2", u"^@BMplan.bmp,1,2"},
      {0x01, u"^@BMC:\\img\\plan.bmp,1,2", u"^@BMplan.bmp,1,2"},
      {0x01, u"^@BMC:\\img\\plan.bmp", u"^@BMC:\\img\\plan.bmp"},
      {0x09, u"^@BM%temp%sub\\plan.bmp,1", u"^@BMplan.bmp,1"},
      {0x00, u"^@BM%temp%plan.bmp,1,2", u"^@BM%temp%plan.bmp,1,2"},
  };
  for (const auto& c : cases) {
    TEntJwwSunpo s{};
    // The dimension carries the same reference as the plain text, so the two expectations below
    // differ by where the text sits and nothing else.
    s.Moji = test::MakeMoji(u"F", c.in);
    typename TypeParam::Data d = File<TypeParam>(
        2, [&](test::JwwBuilder& b) { b.Moji(test::MakeMoji(u"F", c.in)).Sunpo(s); });
    d.SetFileOutOption(c.opt);
    typename TypeParam::Data w = Rewrite(d, 600);
    EXPECT_EQ(w.EntMoji[0].str, c.out) << c.opt;
    EXPECT_EQ(w.EntSunpo[0].Moji.str, c.in) << "dimension texts keep their text";
  }
}

// The two counts of the lists, and a drawing's image count from version 700 on.
TYPED_TEST(Writer, EmptyFileBytes) {
  using K = TypeParam;
  for (int v : {600, 700}) {
    typename K::Data d = Load<typename K::Data>(test::Empty<K>(v));
    Bytes out;
    ASSERT_TRUE(d.SaveBytes(v, out));
    // The two list counts take 2 bytes each. A drawing from version 700 on adds a 32-bit image
    // count, which makes 8 zero bytes at the end; a figure stays at 4.
    const size_t zeros = K::kImages && v >= 700 ? 8 : 4;
    Bytes tail(out.end() - zeros, out.end());
    EXPECT_EQ(tail, Bytes(zeros, 0));
  }
}

TYPED_TEST(Writer, FailedWritesLeaveNoFileAndKeepTheOldOne) {
  using Data = typename TypeParam::Data;
  const std::string name = std::string("a") + TypeParam::kExt;
  TempDir dir;
  Data d = Load<Data>(test::Empty<TypeParam>(600));
  // The target's folder does not exist. The write must fail without creating it, and the fault's
  // detail is the system's own message for ENOENT.
  EXPECT_FALSE(d.FileOut(dir.path() / "missing" / name, 600));
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  EXPECT_EQ(d.LastFault.Fault, TArchiveFault::Write);
  EXPECT_EQ(test::Words(d.LastFault.Detail),
            std::error_code(ENOENT, std::generic_category()).message());

  fs::path target = dir.path() / name;
  // The stream is a temporary, closed at the end of the statement, so the old content is on disk
  // before the failing writes begin.
  std::ofstream(target) << "old drawing";
  Bytes bytes;
  ASSERT_TRUE(d.SaveBytes(600, bytes));
  // The disk fills up before the first byte, after one byte, halfway and one byte short of the
  // end. The last is the hardest to notice, since nearly the whole file was accepted.
  for (size_t failAfter : {size_t(0), size_t(1), bytes.size() / 2, bytes.size() - 1}) {
    std::error_code error;
    EXPECT_FALSE(WriteFileAtomic(target, bytes, test::DiskWithRoomFor(failAfter), &error))
        << failAfter;
    EXPECT_EQ(SystemErrorText(error), "No space left on device");
    EXPECT_EQ(test::ReadText(target), "old drawing");
    // The target is the one regular file that may remain, so a count of 2 would mean a partly
    // written temporary was not removed.
    size_t files = 0;
    for (auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
  }
  ASSERT_TRUE(d.FileOut(target, 600));
  // The failed FileOut above left a write fault in the same object; a successful one must clear
  // it.
  EXPECT_EQ(d.LastFault.Fault, TArchiveFault::None);
  EXPECT_EQ(fs::file_size(target), bytes.size());
  EXPECT_TRUE(Data::FileCheck(target));
}

TYPED_TEST(Writer, LoadChangeWriteAndRelease) {
  using K = TypeParam;
  const std::string ext = K::kExt;
  TempDir dir;
  test::JwwBuilder b(700);
  K::Head(b).Count(2).Moji(test::MakeMoji(u"ＭＳ ゴシック", u"^@BM%temp%site.jpg,1"));
  b.Moji(test::MakeMoji(u"ＭＳ ゴシック", u"敷地"));
  b.DefCount(0);
  // Figures have no image list, so writing one would leave bytes at the end that belong to
  // nothing.
  if (K::kImages) b.Images({{u"site.jpg.gz", 4, {9, 8, 7, 6}}});
  auto source = dir.Write("src" + ext, b.bytes());

  typename K::Data d;
  d.BindImageExp = d.BindImageExr = true;
  ASSERT_TRUE(d.FileIn(source));
  for (auto& m : d.EntMoji) m.strFontName = u"ＭＳ 明朝";
  // The strings go out in the form they were read in, Unicode or code page, so the changed font
  // name is the one intended difference.
  d.SetFileOutOption(d.MojiEncode ? kFileOutUnicode : 0);
  ASSERT_TRUE(d.FileOut(dir.path() / ("dst" + ext), d.Enthd.jwVer));
  K::Free(d);
  EXPECT_TRUE(d.EntMoji.empty() && d.BindImage.empty());
  // The folder holds the source and the result, two entries. The count is taken after the release,
  // so a work file that outlived it would make three.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "no work files";

  typename K::Data back;
  back.BindImageExp = true;
  ASSERT_TRUE(back.FileIn(dir.path() / ("dst" + ext)));
  EXPECT_EQ(back.EntMoji[1].strFontName, u"ＭＳ 明朝");
  EXPECT_EQ(back.EntMoji[1].str, u"敷地");
  ASSERT_EQ(back.BindImage.size(), K::kImages ? 1u : 0u);
  if (K::kImages) {
    EXPECT_EQ(back.BindImage[0].Data, (Bytes{9, 8, 7, 6}));
  }
}

// A worker writes file after file into one buffer, or streams it through one window, and
// reads each into one drawing or figure: what the previous, larger file left in any of
// them must not show in the next. The big file spans several windows, and a big drawing
// carries an image longer than one.
TYPED_TEST(Writer, ReusedBufferWindowAndDataGiveTheSameBytes) {
  using K = TypeParam;
  // With the default loading options set below, a file built here must come back byte for byte, so
  // image data and count are written exactly as the version asks.
  auto drawing = [](uint32_t n, const std::u16string& text, size_t image) {
    test::JwwBuilder b(700);
    K::Head(b).Count(n);
    for (uint32_t i = 0; i < n; ++i) b.Moji(test::MakeMoji(u"ＭＳ ゴシック", text));
    Bytes data(image);
    // The term i * 7 alone repeats every 256 bytes, and a window copied from the wrong offset
    // could then look right. Adding i / 251 breaks the period: byte 0 is 0, but byte 256 is 1792 +
    // 1, which is 1 modulo 256.
    for (size_t i = 0; i < image; ++i) data[i] = uint8_t(i * 7 + i / 251);
    b.DefCount(0);
    if (K::kImages) b.Images({{u"site.jpg.gz", int32_t(image), data}});
    return b.bytes();
  };
  const Bytes big = drawing(40000, u"長い文字列の図面 " + std::u16string(40, u'x'),
                            ByteWriter::kWindow + ByteWriter::kWindow / 2);
  const Bytes small = drawing(3, u"寝室", 4);
  // Guards the premise of the test: if the window grew past a third of the file, the streaming
  // below would no longer cross several windows.
  ASSERT_GT(big.size(), 3 * ByteWriter::kWindow);
  typename K::Data d;
  d.BindImageExp = true;
  Bytes reused, window;
  // Small after big exposes leftovers of the larger file; big after small checks that the
  // shortened buffers grow again.
  for (const Bytes* in : {&big, &small, &big, &small}) {
    ASSERT_TRUE(d.LoadBytes(*in));
    // The fresh buffer is the reference, since it has no earlier content. The reused buffer and
    // the stream are compared with it, and it with the input.
    Bytes fresh;
    ASSERT_TRUE(d.SaveBytes(d.Enthd.jwVer, fresh));
    ASSERT_TRUE(d.SaveBytes(d.Enthd.jwVer, reused));
    test::MemorySink streamed;
    ASSERT_TRUE(d.SaveTo(d.Enthd.jwVer, streamed, window));
    EXPECT_EQ(reused, fresh);
    EXPECT_EQ(streamed.bytes, fresh);
    EXPECT_EQ(fresh, *in);
    d.DataInit();  // emptied, storage kept
  }
  // The last file written was the small one, so this capacity can only come from storage kept
  // since the big one.
  EXPECT_GE(reused.capacity(), big.size()) << "the buffer keeps its storage";
  EXPECT_LT(window.size(), big.size()) << "the window never holds the file";

  // A sink that stops taking bytes stops the writer with a write fault, after some bytes
  // or at the first.
  ASSERT_TRUE(d.LoadBytes(big));
  // The sink takes two windows' worth of bytes and the file is longer than three, so it gives up
  // partway through. The sink with no room at all covers a failure on the first bytes, with a
  // model that was never loaded.
  test::MemorySink full(2 * ByteWriter::kWindow);
  EXPECT_FALSE(d.SaveTo(d.Enthd.jwVer, full, window));
  EXPECT_EQ(d.LastFault.Fault, TArchiveFault::Write);
  typename K::Data f;
  test::MemorySink none(0);
  EXPECT_FALSE(f.SaveTo(410, none, window));
  EXPECT_EQ(f.LastFault.Fault, TArchiveFault::Write);
}

// Written while read, a drawing gives the bytes of a load and a write, with what the
// caller changed in the texts and definitions, and the list's records are not kept.
// Insertions early in a drawing longer than the window get their numbers through the
// sink; a drawing whose strings change form part way, or that breaks, is refused.
TEST(Writer, WhileReadingGivesTheBytesOfALoadAndWrite) {
  TempDir dir;
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(ZUMELTO_CORPUS_DIR)) {
    std::string ext = e.path().extension().string();
    // Extensions are compared in lower case so that files ending in .JWW are included. The cast is
    // needed because tolower is undefined for negative char values.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".jww") files.push_back(e.path());
  }
  // Without this an empty corpus folder would let the test pass on the generated drawing alone.
  ASSERT_FALSE(files.empty());

  const Bytes drawing = test::DrawingWithDefsOutOfPlace(30000);
  // The drawing must exceed two windows so that early insertions have already gone to the sink
  // when the definitions behind them are read.
  ASSERT_GT(drawing.size(), 2 * ByteWriter::kWindow);
  const fs::path big = dir.path() / "big.jww";
  ASSERT_TRUE(WriteFileAtomic(big, drawing));
  files.push_back(big);

  // The flag tells a dimension's text from a plain one. The reference below makes the same edits
  // through this function, so the two outputs can be equal only if the stream passes the flag
  // correctly.
  auto change = [](TEntJwwMoji& m, bool dimension) {
    m.strFontName = dimension ? u"ＭＳ ゴシック" : u"ＭＳ 明朝";
  };
  // The model and window are shared by all files, so what one drawing leaves in them would show up
  // in the next one's bytes.
  TJwwData d;
  d.BindImageExp = true;
  Bytes window;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    TJwwData whole;
    whole.BindImageExp = true;
    ASSERT_TRUE(whole.FileIn(f));
    for (auto& m : whole.EntMoji) change(m, false);
    for (auto& s : whole.EntSunpo) change(s.Moji, true);
    for (auto& def : whole.EntBlockDef) def.strName = u"名前";
    whole.SetFileOutOption(whole.MojiEncode ? kFileOutUnicode : 0);
    Bytes want;
    ASSERT_TRUE(whole.SaveBytes(whole.Enthd.jwVer, want));

    test::MemorySink got;
    TJwwStream stream(d, got, window);
    ASSERT_TRUE(stream.Read(f, change)) << test::Words(d.LastFault.Detail);
    EXPECT_TRUE(d.EntNo.empty() && d.EntLine.empty() && d.EntMoji.empty() && d.EntSunpo.empty() &&
                d.EntBlock.empty() && d.EntBlockTree.empty());
    // The definitions are changed between Read and Finish: Read leaves them in d, and Finish
    // writes them out. Renaming them after Finish would come too late for the output.
    for (auto& def : d.EntBlockDef) def.strName = u"名前";
    ASSERT_TRUE(stream.Finish()) << test::Words(d.LastFault.Detail);
    EXPECT_TRUE(got.bytes == want);
  }

  // Two streams open on one thread at once keep their insertions apart.
  {
    Bytes want;
    TJwwData whole;
    whole.BindImageExp = true;
    ASSERT_TRUE(whole.LoadBytes(drawing));
    ASSERT_TRUE(whole.SaveBytes(700, want));
    TJwwData other;
    other.BindImageExp = true;
    Bytes otherWindow;
    test::MemorySink first, second;
    // The calls are interleaved, and b finishes before a although it was opened later. State
    // shared through the thread would then put one stream's insertion numbers into the other's
    // bytes.
    TJwwStream a(d, first, window), b(other, second, otherWindow);
    auto keep = [](TEntJwwMoji&, bool) {};
    ASSERT_TRUE(a.Read(big, keep));
    ASSERT_TRUE(b.Read(big, keep));
    ASSERT_TRUE(b.Finish());
    ASSERT_TRUE(a.Finish());
    EXPECT_TRUE(first.bytes == want);
    EXPECT_TRUE(second.bytes == want);
  }

  // The second text is the file's first Unicode string: the first went out in the
  // code page, so the file cannot be written this way.
  test::JwwBuilder mixed(700);
  // The count promises two texts: the builder writes this one in the code page, and the next is
  // put together by hand because it needs the other string form.
  mixed.Header().Count(2).Moji(test::MakeMoji(u"ＭＳ 明朝", u"平面図"));
  mixed.Tag(kEntMoji);
  TEntJwwMoji m = test::MakeMoji(u"Arial", u"x");
  // This second archive writes into the builder's own buffer, so the Unicode text lands right
  // behind the first one. The empty definition list and the zero image count then complete a
  // version 700 drawing.
  ArchiveOut unicode(mixed.w(), 700, kFileOutUnicode);
  MojiFields(unicode, m, true);
  mixed.DefCount(0).w().i32(0);
  // Cut inside the entity list: refused as FileIn refuses it.
  const Bytes cut(drawing.begin(), drawing.begin() + std::ptrdiff_t(drawing.size() / 2));
  TJwwData plain;
  ASSERT_FALSE(plain.LoadBytes(cut));
  const struct {
    Bytes bytes;
    bool encoding;
    TArchiveFault fault;
  } refused[] = {{mixed.bytes(), true, TArchiveFault::Write}, {cut, false, TArchiveFault::Damaged}};
  for (const auto& r : refused) {
    const fs::path f = dir.path() / "refused.jww";
    ASSERT_TRUE(WriteFileAtomic(f, r.bytes));
    test::MemorySink got;
    TJwwStream stream(d, got, window);
    EXPECT_FALSE(stream.Read(f, change));
    EXPECT_EQ(d.LastFault.Fault, r.fault);
    // The reference detail in plain comes from loading the cut file, so it says nothing about the
    // mixed one.
    if (!r.encoding) {
      EXPECT_EQ(test::Words(d.LastFault.Detail), test::Words(plain.LastFault.Detail));
    }
  }
}

// A list of every kind that goes from reader to writer undecoded (a point and a solid with
// and without their optional fields) and a text, cut at every byte from the list's count
// to its end: each cut is refused with the detail a load gives, wherever it falls.
TEST(Writer, WhileReadingRefusesEveryCutAsALoadDoes) {
  TEntJwwEnko arc{};
  arc.att = test::Attr();
  arc.dHankei = 5;
  // Style 100 makes a point carry its optional fields, nCode among them, and pen colour 10 gives a
  // solid its own colour value. The plain twin of each checks the shorter form.
  TEntJwwTen point{}, marker{};
  point.att = test::Attr();
  marker.att = test::Attr(100);
  marker.nCode = 3;
  TEntJwwSolid solid{}, coloured{};
  solid.att = test::Attr();
  coloured.att = test::Attr(1, 10);
  coloured.Color = 0x123456;
  test::JwwBuilder b(700);
  b.Header();
  // The header's length is where the cuts start, so the first one removes the list's count itself.
  const size_t listStart = b.bytes().size();
  b.Count(9)
      .Line(test::MakeLine(0, 0, 1, 1))
      .Enko(arc)
      .Ten(point)
      .Ten(marker)
      .Solid(solid)
      .Solid(coloured)
      .Block(test::MakeBlock(0))
      .Moji(test::MakeMoji(u"ＭＳ 明朝", u"平面図"))
      .Line(test::MakeLine(2, 2, 3, 3));
  // The bytes are taken before any definition count is added, so the list's end is the file's end
  // and the longest cut lacks just the final byte of the last line.
  const Bytes full = b.bytes();

  TempDir dir;
  const fs::path f = dir.path() / "cut.jww";
  TJwwData d;
  Bytes window;
  auto keep = [](TEntJwwMoji&, bool) {};
  // The model and window serve all the cuts, while the reference load is new each time. An
  // accepted cut stops the test at once, and the trace gives its length.
  for (size_t n = listStart; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
    TJwwData whole;
    ASSERT_FALSE(whole.LoadBytes(cut));
    ASSERT_TRUE(WriteFileAtomic(f, cut));
    test::MemorySink got;
    TJwwStream stream(d, got, window);
    ASSERT_FALSE(stream.Read(f, keep));
    EXPECT_EQ(d.LastFault.Fault, whole.LastFault.Fault);
    EXPECT_EQ(test::Words(d.LastFault.Detail), test::Words(whole.LastFault.Detail));
  }
}

}  // namespace
}  // namespace zumelto
