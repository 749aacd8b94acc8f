// JWS figures: the check, the 452-byte header, version normalisation on writing, and the
// drawing's list codec behind them. What figures do as drawings do, damaged files among
// it, is in the typed tests of the reader, the writer and the round trip.
#include <gtest/gtest.h>

#include "archive/jwsdata.h"
#include "support/detailwords.h"
#include "support/files.h"
#include "support/jwwbuilder.h"
#include "support/tempdir.h"

namespace zumelto {
namespace {

using test::Bytes;
using test::TempDir;

// A figure header followed by the lists that add() writes in version ver.
template <class F>
Bytes Figure(int ver, F add) {
  test::FigureFields h;
  h.baseX = 10.5;
  h.baseY = -3;
  // Distinct values make a shifted field visible: group 15 gets scale 16, the sixth integer 105
  // and the tenth double 4.5, all looked up again in CheckAndHeader.
  for (int g = 0; g < 16; ++g) h.scales[g] = g + 1;
  for (int i = 0; i < 6; ++i) h.ints[i] = 100 + i;
  for (int i = 0; i < 10; ++i) h.doubles[i] = i * 0.5;
  test::JwwBuilder b(ver);
  b.FigureHeader(h);
  // The header ends where the lists begin, so add has to write the entity count first, then the
  // entities and the definitions.
  add(b);
  return b.bytes();
}

// The line comes before the text on purpose of the layout test, which computes where the text's
// class tag starts from the length of the line.
Bytes SimpleFigure(int ver) {
  return Figure(ver, [](test::JwwBuilder& b) {
    b.Count(2).Line(test::MakeLine(0, 0, 1, 1)).Moji(test::MakeMoji(u"ＭＳ 明朝", u"図"));
    b.DefCount(0);
  });
}

TEST(Figure, CheckAndHeader) {
  TempDir dir;
  // FileCheck and FileIn have to agree on both sides of each limit. Figures start at 230, drawings
  // at 220.
  struct Case {
    int ver;
    bool ok;
  } cases[] = {{229, false}, {230, true}, {700, true}, {701, false}};
  for (const auto& c : cases) {
    auto p = dir.Write("f.jws", SimpleFigure(c.ver));
    EXPECT_EQ(TJwsData::FileCheck(p), c.ok) << c.ver;
    TJwsData f;
    EXPECT_EQ(f.FileIn(p), c.ok) << c.ver;
    if (!c.ok) {
      EXPECT_EQ(f.LastFault.Fault, TArchiveFault::Format);
      EXPECT_EQ(test::Words(f.LastFault.Detail),
                "version " + std::to_string(c.ver) + " is not supported (230 to 700)");
    }
  }
  EXPECT_FALSE(TJwsData::FileCheck(dir.Write("d.jww", test::JwwBuilder::Empty(600))));
  Bytes bad = SimpleFigure(600);
  // Turns the signature into "JwSData", so the comparison must respect case.
  bad[2] = 'S';
  TJwsData f;
  EXPECT_FALSE(f.LoadBytes(bad));
  EXPECT_EQ(f.LastFault.Fault, TArchiveFault::Format);
  EXPECT_EQ(test::Words(f.LastFault.Detail),
            "the file does not start with the signature \"JwsData\"");

  ASSERT_TRUE(f.LoadBytes(SimpleFigure(600)));
  EXPECT_EQ(f.Enthd.BasePoint_x, 10.5);
  EXPECT_EQ(f.Enthd.dmy06, 105);
  EXPECT_EQ(f.Enthd.My2, 4.5);
  ASSERT_EQ(f.EntLgrp.size(), 16u);
  EXPECT_EQ(f.EntLgrp[15].adScale, 16);
  EXPECT_EQ(f.EntLgrp[3].anGLay, 2);
  EXPECT_EQ(f.EntLgrp[3].anWriteLay, 0);
  // EntMoj is the table of text types, which stays empty for a figure; EntMoji holds the text
  // entities.
  EXPECT_TRUE(f.EntMoj.empty());
  EXPECT_EQ(f.EntMoji[0].str, u"図");
  EXPECT_EQ(f.Enthd.n1, 2);
}

TEST(Figure, WrittenVersionsAndHeaderLayout) {
  // Too low a request is raised to 230 and exactly 300 becomes 351, while its neighbours 299 and
  // 301 are kept. The attribute block takes 13 bytes in the rows up to 301 and 15 in those written
  // as 351 or 700.
  struct Case {
    int asked, written;
    size_t attrBytes;
  } cases[] = {{220, 230, 13}, {300, 351, 15}, {299, 299, 13}, {301, 301, 13}, {700, 700, 15}};
  TJwsData f;
  ASSERT_TRUE(f.LoadBytes(SimpleFigure(600)));
  for (const auto& c : cases) {
    Bytes out;
    ASSERT_TRUE(f.SaveBytes(c.asked, out));
    ASSERT_GT(out.size(), 452u);
    int32_t v;
    // The version sits at offset 200, behind the 7 signature bytes and 193 filler bytes.
    std::memcpy(&v, &out[200], 4);
    EXPECT_EQ(v, c.written) << c.asked;
    EXPECT_TRUE(
        std::all_of(out.begin() + 7, out.begin() + 200, [](uint8_t x) { return x == 0x2E; }));
    EXPECT_EQ(out[452], 2) << "the entity count starts at 452";
    // Count, new-class tag "CDataSen", then the line: attribute block and four doubles.
    size_t line = 452 + 2 + 6 + 8;
    // With 13 attribute bytes this is 468 + 13 + 32 = 513, with 15 it is 515. The text is the
    // first of its class, so a new-class tag, 0xFF 0xFF, must start there; a wrong block length
    // would miss it.
    size_t nextTag = line + c.attrBytes + 32;
    EXPECT_EQ(out[nextTag], 0xFF) << c.asked;
    EXPECT_EQ(out[nextTag + 1], 0xFF) << c.asked;
    TJwsData back;
    ASSERT_TRUE(back.LoadBytes(out)) << test::Words(back.LastFault.Detail);
    EXPECT_EQ(back.ConsumedBytes, out.size()) << "nothing follows the definitions";
    EXPECT_EQ(back.Enthd.BasePoint_y, -3);
    EXPECT_EQ(back.EntMoji[0].strFontName, u"ＭＳ 明朝");
  }
}

TEST(Figure, SharesTheDrawingListCodec) {
  TEntJwwSunpo s{};
  s.Moji = test::MakeMoji(u"F", u"1");
  s.bSxfMode = 1;
  Bytes bytes = Figure(600, [&](test::JwwBuilder& b) {
    // The insertion names definition 3, which stands second in the list, so number and position
    // differ and the renumbering on writing can be seen.
    b.Count(2).Sunpo(s).Block(test::MakeBlock(3)).DefCount(2);
    b.Def(2, u"unused", 0).Def(3, u"used", 1).Line(test::MakeLine(0, 0, 1, 0));
  });
  TJwsData f;
  f.BindImageExp = f.BindImageExr = true;  // figures carry no images whatever the owner says
  ASSERT_TRUE(f.LoadBytes(bytes)) << test::Words(f.LastFault.Detail);
  EXPECT_EQ(f.EntBlockNum, 1);
  Bytes out;
  ASSERT_TRUE(f.SaveBytes(410, out));
  TJwsData back;
  ASSERT_TRUE(back.LoadBytes(out));
  EXPECT_EQ(back.ConsumedBytes, out.size());
  // Seven objects from the dimension plus the insertion make 8.
  EXPECT_EQ(back.Enthd.n1, 8) << "the dimension splits into seven objects below 420";
  ASSERT_EQ(back.EntBlockDef.size(), 2u) << "the unused definition stays";
  EXPECT_EQ(back.EntBlockDef[0].strName, u"unused");
  // Number 3 was replaced by its zero-based position. The insertion has to change with it, or it
  // would no longer find its definition.
  EXPECT_EQ(back.EntBlockDef[1].nNumber, 1u);
  EXPECT_EQ(back.EntBlock[0].nNumber, 1u);
  EXPECT_EQ(back.EntBlockNum, 1);

  TempDir dir;
  ASSERT_TRUE(f.FileOut(dir.path() / "out.jws", 700));
  EXPECT_TRUE(TJwsData::FileCheck(dir.path() / "out.jws"));
  ASSERT_TRUE(back.FileIn(dir.path() / "out.jws"));
  EXPECT_EQ(back.Enthd.jwVer, 700);
  // The folder "none" does not exist, and FileOut has to report the failure.
  EXPECT_FALSE(f.FileOut(dir.path() / "none" / "out.jws", 700));
}

}  // namespace
}  // namespace zumelto
