// JWC/JWK header readers on byte images built here: identification, comments and
// truncated headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/jwcdata.h"
#include "legacy/jwkdata.h"
#include "support/files.h"
#include "util/encoding.h"

namespace zumelto {
namespace {

using test::Bytes;

// Puts the code-page bytes of text at offset of a 200-byte block (NUL filled).
void Put(Bytes& block, size_t offset, std::u16string_view text) {
  // The bytes must fit in the block, as std::copy overwrites and does not grow it; a character may
  // take two bytes once encoded.
  Bytes b = StrToAnsiBytes(text);
  std::copy(b.begin(), b.end(), block.begin() + offset);
}

// A legacy header: block 1 with id and comments, then one block per text.
Bytes Legacy(std::u16string_view id, std::u16string_view c1, std::u16string_view c2,
             const std::vector<std::u16string>& blocks) {
  // Comment 1 has the 32 bytes from 40 to 71; the tail of a longer one would be overwritten by a
  // comment 2 at 72. Three texts give 4 blocks, or 800 bytes.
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

// Fields count by position only: the 12th is psize (2), the 19th drawtime (99), the 31st drawWidth
// (600). Inserting or dropping a value shifts those that follow and breaks the expectations below.
const std::u16string kBlock2 =
    u"11,12,13,14,15,2,3,4,5,0.5,7,2,6,3,1.5,2.5,4,8,99,1,2,3,4,5,6,2.5,3.5,1,2,0.25,600,1";
const std::u16string kBlock3 =
    u"1,2,4,30,1,1,1,1,1,3,1,2,3,4,5,6,7,8,9,50,10,20,30,40,50,1.5,2.5,0.5";
const std::u16string kBlock4 =
    u"6000:0010,1234:0005,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0.5,1.5,2.5,1,2";

Bytes Jwc() {
  return Legacy(u"jw_cad(c)data.......xxf", u"平面図", u"1/100", {kBlock2, kBlock3, kBlock4});
}
Bytes Jwk() { return Legacy(u"jw_cad(c)sym........", u"部品", u"", {u"1,2,3,4,10.5,-2,2,1,0.5"}); }

TEST(LegacyHeader, ReadsTheCommentsOfTheFirstBlock) {
  TJwcData jwc;
  ASSERT_TRUE(jwc.HeaderFromBytes(Jwc()));
  EXPECT_EQ(jwc.Enthd.comment1, u"平面図");
  EXPECT_EQ(jwc.Enthd.comment2, u"1/100");
  TJwkData jwk;
  ASSERT_TRUE(jwk.HeaderFromBytes(Jwk()));
  EXPECT_EQ(jwk.Enthd.comment1, u"部品");
  EXPECT_EQ(jwk.Enthd.comment2, u"");

  // A later read starts afresh: a block too short for the comments leaves none.
  ASSERT_FALSE(jwc.HeaderFromBytes(Bytes(30, 'x')));
  EXPECT_EQ(jwc.Enthd.comment1, u"");
  EXPECT_EQ(jwc.Enthd.comment2, u"");
}

TEST(JwcHeader, CommentsEndAtNulOrAtTheirRange) {
  // "ABC" then NULs; the second comment fills its 32 bytes without a terminator.
  const std::u16string wide = u"ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰ";
  TJwcData d;
  ASSERT_TRUE(
      d.HeaderFromBytes(Legacy(u"jw_cad(c)data.......", u"ABC", wide + u"X", {u"", u"", u""})));
  EXPECT_EQ(d.Enthd.comment1, u"ABC");
  EXPECT_EQ(d.Enthd.comment2, wide);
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
}

}  // namespace
}  // namespace zumelto
