// JWC/JWK header readers on byte images built here: identification, comments, the
// comma-separated blocks, defaults, paper units and truncated files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/jwcdata.h"
#include "legacy/jwkdata.h"
#include "util/encoding.h"

namespace zumelto {
namespace {

using Bytes = std::vector<uint8_t>;

// Puts the code-page bytes of text at offset of a 200-byte block (NUL filled).
void Put(Bytes& block, size_t offset, std::u16string_view text) {
  Bytes b = StrToAnsiBytes(text);
  std::copy(b.begin(), b.end(), block.begin() + offset);
}

// A legacy header: block 1 with id and comments, then one block per text.
Bytes Legacy(std::u16string_view id, std::u16string_view c1, std::u16string_view c2,
             const std::vector<std::u16string>& blocks) {
  Bytes out(200, 0);
  Put(out, 0, id);
  Put(out, 40, c1);
  Put(out, 72, c2);
  for (const auto& text : blocks) {
    Bytes block(200, 0);
    Put(block, 0, text);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

const std::u16string kBlock2 =
    u"11,12,13,14,15,2,3,4,5,0.5,7,2,6,3,1.5,2.5,4,8,99,1,2,3,4,5,6,2.5,3.5,1,2,0.25,600,1";
const std::u16string kBlock3 =
    u"1,2,4,30,1,1,1,1,1,3,1,2,3,4,5,6,7,8,9,50,10,20,30,40,50,1.5,2.5,0.5";
const std::u16string kBlock4 =
    u"6000:0010,1234:0005,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0.5,1.5,2.5,1,2";

Bytes Jwc() {
  return Legacy(u"jw_cad(c)data.......xxf", u"平面図", u"1/100", {kBlock2, kBlock3, kBlock4});
}
Bytes Jwk(const std::u16string& block2 = u"1,2,3,4,10.5,-2,2,1,0.5") {
  return Legacy(u"jw_cad(c)sym........", u"部品", u"", {block2});
}

TEST(JwcHeader, ReadsEveryBlockIntoItsFields) {
  TJwcData d;
  ASSERT_TRUE(d.HeaderFromBytes(Jwc()));
  const TEntJwcHeader& h = d.Enthd;
  EXPECT_EQ(h.jwID, u"jw_cad(c)data.......xxf");
  EXPECT_TRUE(h.scaleF);
  EXPECT_EQ(h.comment1, u"平面図");
  EXPECT_EQ(h.comment2, u"1/100");
  EXPECT_EQ(h.lineCount, 11);
  EXPECT_EQ(h.vtenCount, 15);
  EXPECT_EQ(h.curMpcol, 5);
  EXPECT_FLOAT_EQ(h.wLayScale, 0.5f);
  EXPECT_EQ(h.psize, 2);
  EXPECT_EQ(h.drawtime, 99);
  EXPECT_EQ(h.penWidth[5], 6);
  EXPECT_FLOAT_EQ(h.gridScale, 0.25f);
  EXPECT_EQ(h.drawWidth, 600);
  EXPECT_EQ(h.flgPthin, 1);
  EXPECT_FLOAT_EQ(h.arAng, 30.0f);
  EXPECT_EQ(h.mvKeta, 3);
  EXPECT_FLOAT_EQ(h.sOfsetYT, 6.0f);
  EXPECT_EQ(h.sOrgYm, 9);
  EXPECT_FLOAT_EQ(h.dlinDistB, 50.0f);
  EXPECT_FLOAT_EQ(h.dlinDist[4], 50.0f);
  EXPECT_FLOAT_EQ(h.svScrnScl, 0.5f);
  EXPECT_EQ(h.sBufAdr1, 0x60010);
  EXPECT_EQ(h.sBufAdr2, 0x12345);
  EXPECT_FLOAT_EQ(h.subZm0X, 1.0f);
  EXPECT_FLOAT_EQ(h.subZm4S, 15.0f);
  EXPECT_FLOAT_EQ(h.hiTaka, 2.5f);
  EXPECT_EQ(h.flg25Dm, 2);
  EXPECT_FLOAT_EQ(h.dataUnit, 594.0f / 600.0f);
  EXPECT_TRUE(h.para.empty());

  // A later read starts from the defaults again.
  TEntJwcHeader defaults;
  ASSERT_FALSE(d.HeaderFromBytes(Bytes(100, 0)));
  EXPECT_EQ(d.Enthd.sBufAdr1, defaults.sBufAdr1);
  EXPECT_EQ(d.Enthd.curFno, 1);
  EXPECT_FLOAT_EQ(d.Enthd.dlinDist[0], 100.0f);
}

TEST(JwcHeader, CommentsEndAtNulOrAtTheirRange) {
  // "ABC" then NULs; the second comment fills its 32 bytes without a terminator.
  const std::u16string wide = u"ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰ";
  TJwcData d;
  ASSERT_TRUE(
      d.HeaderFromBytes(Legacy(u"jw_cad(c)data.......", u"ABC", wide + u"X", {u"", u"", u""})));
  EXPECT_EQ(d.Enthd.comment1, u"ABC");
  EXPECT_EQ(d.Enthd.comment2, wide);
  EXPECT_FALSE(d.Enthd.scaleF);
}

TEST(JwcHeader, MissingAndMalformedFieldsReadAsZero) {
  TJwcData d;
  ASSERT_TRUE(d.HeaderFromBytes(
      Legacy(u"jw_cad(c)data.......", u"", u"", {u"1,2,3,4,5", u"x,1e99,,0,7 ,8", u"zz:zz"})));
  const TEntJwcHeader& h = d.Enthd;
  EXPECT_EQ(h.vtenCount, 5);
  EXPECT_EQ(h.curFno, 0);  // not its default 1
  EXPECT_EQ(h.drawWidth, 518);
  EXPECT_EQ(h.psize, 0);
  EXPECT_FLOAT_EQ(h.dataUnit, 1189.0f / 518.0f);
  EXPECT_FLOAT_EQ(h.mvDist, 0.0f);
  EXPECT_FLOAT_EQ(h.mtDist, 0.0f);  // beyond a single's range
  EXPECT_FLOAT_EQ(h.arLen, 0.0f);
  EXPECT_EQ(h.locMR, 0);  // trailing space
  EXPECT_EQ(h.flgMconma, 8);
  EXPECT_EQ(h.sBufAdr1, 0);
  EXPECT_FLOAT_EQ(h.dlinDistB, 0.0f);
}

TEST(JwcHeader, DataUnitFollowsPaperSize) {
  struct Case {
    int32_t psize, drawWidth;
    float unit;
  } cases[] = {{0, 1189, 1.0f},  {1, 841, 1.0f},    {3, 518, 420.0f / 518}, {4, 297, 1.0f},
               {5, 400, 1.0f},   {7, 1, 1.0f},      {8, 1682, 1.0f},        {9, 1000, 2.378f},
               {11, 4756, 1.0f}, {12, 100, 100.0f}, {13, 50000, 1.0f},      {14, 1000, 100.0f},
               {15, 333, 1.0f},  {-1, 10, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(DataUnitOf(c.psize, c.drawWidth), c.unit) << c.psize;
  }
  TJwcData d;
  Bytes b =
      Legacy(u"jw_cad(c)data.......", u"", u"",
             {u"0,0,0,0,0,1,1,1,1,1,0,5,2,1,0,0,5,10,0,0,0,0,0,0,0,5,5,0,0,0,400,0", u"", u""});
  ASSERT_TRUE(d.HeaderFromBytes(b));
  EXPECT_EQ(d.Enthd.psize, 5);
  EXPECT_FLOAT_EQ(d.Enthd.dataUnit, 1.0f);
}

TEST(JwkHeader, ReadsBlockTwoAndRepairsScale) {
  TJwkData d;
  ASSERT_TRUE(d.HeaderFromBytes(Jwk()));
  const TEntJwkHeader& h = d.Enthd;
  EXPECT_EQ(h.comment1, u"部品");
  EXPECT_EQ(h.lineCount, 1);
  EXPECT_EQ(h.tenCount, 3);
  EXPECT_EQ(h.mojiCount, 4);
  EXPECT_FLOAT_EQ(h.org_x, 10.5f);
  EXPECT_FLOAT_EQ(h.org_y, -2.0f);
  EXPECT_EQ(h.strSpace, 1);
  EXPECT_FLOAT_EQ(h.scale, 0.5f);
  for (const char16_t* scale : {u"0", u"1e-15", u"-3", u"bad"}) {
    ASSERT_TRUE(d.HeaderFromBytes(Jwk(u"1,2,3,4,0,0,1,0," + std::u16string(scale))));
    EXPECT_FLOAT_EQ(d.Enthd.scale, 1.0f) << ToUtf8(scale);
  }
}

TEST(LegacyHeader, ParaSplitFillsCountEntries) {
  struct Case {
    std::u16string text;
    int count;
    std::vector<std::u16string> want;
  } cases[] = {
      {u"1,2,3", 5, {u"1", u"2", u"3", u"0", u"0"}},
      {u"1,2,", 3, {u"1", u"2", u"0"}},
      {u",,", 3, {u"", u"", u"0"}},
      {u"a,b,c,d", 2, {u"a", u"b"}},
      {u"", 2, {u"", u"0"}},
      {u"x", 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> para{u"old"};
    ParaSplit(c.text, c.count, para);
    EXPECT_EQ(para, c.want) << ToUtf8(c.text);
  }
}

// The identification and the block reads, on truncated copies.
TEST(LegacyHeader, HeadersTooShortOrMisidentifiedFail) {
  const Bytes jwc = Jwc(), jwk = Jwk();
  auto cut = [](const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + std::min(n, b.size()));
  };
  struct Case {
    const char* name;
    Bytes bytes;
    bool check, header;
  } jwcCases[] = {
      {"empty.jwc", {}, false, false},
      {"short.jwc", cut(jwc, 19), false, false},
      {"id.jwc", cut(jwc, 20), true, false},
      {"block3.jwc", cut(jwc, 600), true, false},
      {"part4.jwc", cut(jwc, 601), true, true},
      {"whole.jwc", jwc, true, true},
      {"upper.jwc", Legacy(u"JW_CAD(c)data.......", u"", u"", {u"", u"", u""}), false, true},
      {"figure.jwc", jwk, false, false},
  };
  for (const Case& c : jwcCases) {
    TJwcData d;
    EXPECT_EQ(legacy::IdMatches(c.bytes, kJwcID), c.check) << c.name;
    EXPECT_EQ(d.HeaderFromBytes(c.bytes), c.header) << c.name;
  }
  Case jwkCases[] = {
      {"b200.jwk", cut(jwk, 200), true, false},
      {"b201.jwk", cut(jwk, 201), true, true},
      {"drawing.jwk", jwc, false, true},
  };
  for (const Case& c : jwkCases) {
    TJwkData d;
    EXPECT_EQ(legacy::IdMatches(c.bytes, kJwkID), c.check) << c.name;
    EXPECT_EQ(d.HeaderFromBytes(c.bytes), c.header) << c.name;
  }
  // A failure keeps what was read before it.
  TJwcData d;
  EXPECT_FALSE(d.HeaderFromBytes(cut(jwc, 600)));
  EXPECT_EQ(d.Enthd.comment1, u"平面図");
  EXPECT_EQ(d.Enthd.lineCount, 11);
}

}  // namespace
}  // namespace zumelto
