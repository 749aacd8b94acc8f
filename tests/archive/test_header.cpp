// The drawing header: its length and fields per version, derived fields, repairs, and
// the file check.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "archive/jwwdata.h"
#include "support/detailwords.h"
#include "support/jwwbuilder.h"
#include "support/tempdir.h"

using zumelto::test::TempDir;

namespace zumelto {
namespace {

// Header length of a drawing whose strings are all empty, counted from the field list.
size_t HeaderLength(int v) {
  // An empty string takes one byte, its length, so the memo and each name count as 1. At version
  // 220 the sum is 4037 bytes; from 420 on it is 14095, of which the block added at 420 makes up
  // 9758.
  size_t n = 8 + 4 + 1 + 8;              // signature, version, memo, nZumen, nWriteGLay
  n += 16 * (20 + 16 * 8);               // layer groups with their layers
  n += 56 + 20 + 4 + 4;                  // reserved, lnSunpou1..5, reserved, nMaxDrawWid
  n += 16 + 8 + 8 + 5 * 8;               // print origin, scale, set/mode, scale marks
  n += 256 + 16;                         // layer and group names
  n += 8 + 8 + 4 + 8;                    // shadow settings
  if (v >= 300) n += 16;                 // sky-factor settings
  n += 4 + 6 * 8;                        // nMMTani3D, scale, origin, range
  // Below 231 there are four zoom jumps, from 231 on eight with longer records, which is why the
  // read-back test finds jump 7 at its default in a version 230 file.
  n += v >= 231 ? 8 * 28 + 56 : 4 * 24;  // zoom jumps (+ dDm / MojiBG block)
  n += 11 * 8;                           // double lines
  n += 10 * 8 + 10 * 16;                 // colours
  n += 8 * 16 + 5 * 20 + 4 * 16;         // line types
  n += 11 * 4;                           // drawing switches and the print value
  if (v >= 223) n += 5 * 4 + 5 * 8;
  if (v >= 225) n += 4 * 8;
  if (v >= 230) n += 8;
  if (v >= 420) n += 257 * 8 + 257 * (1 + 16) + 33 * 16 + 33 * (1 + 4 + 80);
  n += 10 * 28 + 3 * 8 + 2 * 4 + 2 * 8 + 4 + 6 * 8;  // text types and text settings
  return n;
}

std::vector<uint8_t> ZeroHeader(int v, size_t extra) {
  // Zero bytes serve as empty strings and as zero counts, so extra = 4 gives the two-byte entity
  // count and the two-byte definition count.
  std::vector<uint8_t> b(HeaderLength(v) + extra, 0);
  std::memcpy(b.data(), "JwwData.", 8);
  std::memcpy(b.data() + 8, &v, 4);
  return b;
}

TEST(JwwHeader, LengthFollowsEveryVersionThreshold) {
  for (int v : {220, 222, 223, 224, 225, 229, 230, 231, 299, 300, 419, 420, 600, 700}) {
    // Header, then entity count 0 and definition count 0 (and no image data).
    auto b = ZeroHeader(v, 4);
    TJwwData d;
    EXPECT_TRUE(d.LoadBytes(b)) << v << " " << test::Words(d.LastFault.Detail);
    EXPECT_EQ(d.ConsumedBytes, b.size()) << v;
    b.pop_back();
    EXPECT_FALSE(d.LoadBytes(b)) << v;
  }
}

TEST(JwwHeader, VersionAndSignatureAreChecked) {
  struct Case {
    const char* sig;
    int ver;
    bool ok;
    const char* detail;  // of the Format fault
  } cases[] = {
      {"JwwData.", 219, false, "version 219 is not supported (220 to 700)"},
      {"JwwData.", 220, true, ""},
      {"JwwData.", 700, true, ""},
      {"JwwData.", 701, false, "version 701 is not supported (220 to 700)"},
      {"JWWDATA.", 600, false, "the file does not start with the signature \"JwwData.\""},
      {"JwsData.", 600, false, "the file does not start with the signature \"JwwData.\""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    auto b = ZeroHeader(c.ver < 220 || c.ver > 700 ? 600 : c.ver, 4);
    std::memcpy(b.data(), c.sig, 8);
    std::memcpy(b.data() + 8, &c.ver, 4);
    auto p = dir.Write("h.jww", b);
    EXPECT_EQ(TJwwData::FileCheck(p), c.ok) << c.sig << c.ver;
    TJwwData d;
    EXPECT_EQ(d.FileIn(p), c.ok) << c.sig << c.ver;
    EXPECT_EQ(d.LastFault.Fault, c.ok ? TArchiveFault::None : TArchiveFault::Format);
    EXPECT_EQ(test::Words(d.LastFault.Detail), c.detail);
  }
  TJwwData d;
  EXPECT_FALSE(d.LoadBytes(std::vector<uint8_t>{'J', 'w', 'w'}));
  EXPECT_EQ(d.LastFault.Fault, TArchiveFault::Format);
  EXPECT_EQ(test::Words(d.LastFault.Detail),
            "the file holds 3 bytes, too few for the signature \"JwwData.\"");
  EXPECT_FALSE(TJwwData::FileCheck(
      dir.Write("short.jww", {'J', 'w', 'w', 'D', 'a', 't', 'a', '.', 0x58, 2, 0})));
  EXPECT_FALSE(TJwwData::FileCheck(dir.path() / "missing.jww"));
  EXPECT_FALSE(TJwwData::FileCheck(dir.path()));
}

TEST(JwwHeader, DerivedLineWidthAndPrintFields) {
  // In these rows a value below -100 sets bSenHaba100 and carries the width under an offset: -450
  // + 400 = -50 and -250 + 300 = 50. Values that fit neither band, such as -350 and -101, give
  // -100. With the flag off the value passes through, as -100 and 5 do.
  struct Case {
    int32_t maxDrawWid;
    bool senHaba100;
    int32_t bak;
  } widths[] = {{-450, true, -50}, {-250, true, 50},   {-350, true, -100}, {-100, false, -100},
                {-401, true, -1},  {-500, true, -100}, {-101, true, -100}, {5, false, 5}};
  for (const auto& c : widths) {
    JwwHeaderTables t;
    SizeHeaderTables(t);
    t.Enthd.nMaxDrawWid = c.maxDrawWid;
    test::JwwBuilder b(600);
    b.Header(t).Count(0).DefCount(0);
    TJwwData d;
    ASSERT_TRUE(d.LoadBytes(b.bytes()));
    EXPECT_EQ(d.Enthd.nMaxDrawWid, c.maxDrawWid);
    EXPECT_EQ(d.Enthd.bSenHaba100, c.senHaba100) << c.maxDrawWid;
    EXPECT_EQ(d.Enthd.nMaxDrawWidBak, c.bak) << c.maxDrawWid;
  }
  // The print value is stored as nPrtDpi * 10 + nPrtDispOnlyNonDraw.
  struct Prt {
    int32_t stored, dpi, disp;
  } prts[] = {{3, 0, 3}, {12, 1, 2}, {303, 30, 3}, {-13, -1, -3}};
  // Quotient and remainder both follow rounding toward zero, so -13 splits into -1 and -3, and -1
  // * 10 - 3 gives the stored value back.
  for (const auto& c : prts) {
    JwwHeaderTables t;
    SizeHeaderTables(t);
    t.Enthd.nPrtDispOnlyNonDraw = c.stored;  // the writer adds nothing below 600
    test::JwwBuilder b(599);
    b.Header(t).Count(0).DefCount(0);
    TJwwData d;
    ASSERT_TRUE(d.LoadBytes(b.bytes()));
    EXPECT_EQ(d.Enthd.nPrtDpi, c.dpi) << c.stored;
    EXPECT_EQ(d.Enthd.nPrtDispOnlyNonDraw, c.disp) << c.stored;
  }
}

TEST(JwwHeader, FieldsOfEachVersionReadBackAndDefaultsSurvive) {
  for (int v : {230, 231, 420}) {
    JwwHeaderTables t;
    SizeHeaderTables(t);
    t.Enthd.strMemo = u"一行目\r\n二行目";
    t.EntLay[17].aStrLayName = u"壁";
    t.EntLgrp[15].aStrGLayName = u"設備";
    t.Enthd.dZoomJumpBairitsu[3] = 4.5;
    t.Enthd.dZoomJumpBairitsu[7] = 8.5;
    t.Enthd.nZoomJumpGLay[0] = 3;
    t.Enthd.nSolidNinniColor = 7;
    t.EntColS[200].aPenColor = 0x123456;
    t.EntMoj[9].adMojiX = 7.0;
    t.Enthd.adMojiKijunZureY2 = -2.5;
    test::JwwBuilder b(v);
    b.Header(t).Count(0).DefCount(0);
    TJwwData d;
    ASSERT_TRUE(d.LoadBytes(b.bytes())) << v;
    EXPECT_EQ(d.Enthd.strMemo, u"一行目\r\n二行目") << "the memo keeps its line break";
    EXPECT_EQ(d.EntLay[17].aStrLayName, u"壁");
    EXPECT_EQ(d.EntLgrp[15].aStrGLayName, u"設備");
    EXPECT_EQ(d.Enthd.dZoomJumpBairitsu[3], 4.5);
    EXPECT_EQ(d.Enthd.dZoomJumpBairitsu[7], v >= 231 ? 8.5 : 1.0);
    EXPECT_EQ(d.Enthd.nZoomJumpGLay[0], v >= 231 ? 3 : -1);
    EXPECT_EQ(d.Enthd.nSolidNinniColor, 7);
    EXPECT_EQ(d.EntColS[200].aPenColor, v >= 420 ? 0x123456 : 0);
    // The text types come near the end of the header, so a right value here shows that the reader
    // kept its place through the fields that vary by version.
    EXPECT_EQ(d.EntMoj[9].adMojiX, 7.0);
    EXPECT_EQ(d.Enthd.adMojiKijunZureY2, -2.5);
    EXPECT_EQ(d.Enthd.dPrtBairitsu, 1.0);
  }
}

TEST(JwwHeader, NonFiniteTextSizesAreRepairedAndControlCharactersStripped) {
  JwwHeaderTables t;
  SizeHeaderTables(t);
  test::JwwBuilder b(600);
  b.Header(t).Count(0).DefCount(0);
  TJwwData ref;
  ASSERT_TRUE(ref.LoadBytes(b.bytes()));
  // Patch the stored values: find them by writing distinctive numbers first.
  t.EntMoj[2].adMojiX = 1234.5;
  t.EntMoj[2].adMojiD = 2345.5;
  t.Enthd.dMojiSizeY = 3456.5;
  t.Enthd.dMojiKankaku = 4567.5;
  t.EntLay[0].aStrLayName = u"A\tB";  // the writer drops the tab: put it back below
  test::JwwBuilder b2(600);
  b2.Header(t).Count(0).DefCount(0);
  auto& bytes = b2.bytes();
  // The doubles can lie at unaligned offsets, so each byte position is tried, through memcpy. The
  // first match is replaced, which is why the planted numbers must not occur earlier by chance.
  // FAIL() returns from the lambda alone, so the test goes on after a miss.
  auto patch = [&](double from, double to) {
    for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
      double d;
      std::memcpy(&d, &bytes[i], 8);
      if (d == from) {
        std::memcpy(&bytes[i], &to, 8);
        return;
      }
    }
    FAIL() << from;
  };
  patch(1234.5, std::nan(""));
  patch(2345.5, INFINITY);
  patch(3456.5, -INFINITY);
  patch(4567.5, std::nan(""));
  TJwwData d;
  ASSERT_TRUE(d.LoadBytes(bytes));
  // A text size that is not finite becomes 3, a spacing becomes 0.
  EXPECT_EQ(d.EntMoj[2].adMojiX, 3.0);
  EXPECT_EQ(d.EntMoj[2].adMojiD, 0.0);
  EXPECT_EQ(d.Enthd.dMojiSizeY, 3.0);
  EXPECT_EQ(d.Enthd.dMojiKankaku, 0.0);

  // A layer name with a tab loses the tab on reading.
  for (size_t i = 0; i + 3 <= bytes.size(); ++i) {
    // The name is stored as length 2, 'A', 'B'. The tab goes in before the 'B' and the length is
    // raised to 3 to cover it; without that the reader would leave the 'B' behind and misread what
    // follows.
    if (bytes[i] == 2 && bytes[i + 1] == 'A' && bytes[i + 2] == 'B') {
      bytes.insert(bytes.begin() + i + 2, '\t');
      bytes[i] = 3;
      break;
    }
  }
  ASSERT_TRUE(d.LoadBytes(bytes));
  EXPECT_EQ(d.EntLay[0].aStrLayName, u"AB");
}

}  // namespace
}  // namespace zumelto
