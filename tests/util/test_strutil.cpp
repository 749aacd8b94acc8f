// Tests for the string and number helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "util/encoding.h"
#include "util/strutil.h"

namespace zumelto {
namespace {

// The text helpers are held to small tables of UTF-16 input and expected output, with most weight
// on the edges: empty text, indexes out of range, unpaired surrogates and the integer limits. The
// tests share no state. Here each pair is mapped in both directions, so the letters chosen must
// have one-to-one case forms.
TEST(CaseMapping, MapsLettersOfEveryScript) {
  const struct {
    std::u16string lower;
    std::u16string upper;
  } pairs[] = {
      {u"plan-1.jww", u"PLAN-1.JWW"}, {u"ａｂｚ", u"ＡＢＺ"}, {u"éàç", u"ÉÀÇ"}, {u"αβω", u"ΑΒΩ"},
      {u"жизнь", u"ЖИЗНЬ"},
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(UpperStr(p.lower), p.upper) << ToUtf8(p.lower);
    EXPECT_EQ(LowerStr(p.upper), p.lower) << ToUtf8(p.upper);
  }
}

TEST(CaseMapping, LeavesOtherTextAlone) {
  // Kana and kanji have no case; U+10428 has an upper case outside the BMP, which is
  // left as it is; "ß" has no single-character upper case.
  for (const std::u16string& text :
       {std::u16string(u"平面図ｱ①　"), std::u16string(u"\U00010428"), std::u16string(u"ß"),
        std::u16string({u'a', 0xD800, u'b'}), std::u16string(u"")}) {
    const std::u16string upper = UpperStr(text);
    // Mapping must keep the number of code units; the loop below relies on that to index both
    // strings alike.
    ASSERT_EQ(upper.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      // Only the a and b around the lone surrogate 0xD800 get here; the surrogate itself must come
      // through unchanged.
      if (text[i] >= u'a' && text[i] <= u'z') {
        EXPECT_EQ(upper[i], text[i] - 0x20);
      } else {
        EXPECT_EQ(upper[i], text[i]) << i;
      }
    }
    EXPECT_EQ(LowerStr(text), text);
  }
}

// Takes the sought text first and gives a zero-based index, or -1. Empty sought text counts as not
// found, unlike std::u16string::find, which would give 0.
TEST(StrPos0, FindsFirstOccurrence) {
  EXPECT_EQ(StrPos0(u"b", u"abcb"), 1);
  EXPECT_EQ(StrPos0(u"図", u"平面図図"), 2);
  EXPECT_EQ(StrPos0(u"abc", u"ab"), -1);
  EXPECT_EQ(StrPos0(u"", u"abc"), -1);
  EXPECT_EQ(StrPos0(u"x", u""), -1);
}

// A negative index is raised to 0 without shortening the count: index -1 with count 2 gives "ab",
// not "a".
TEST(SubStr, ClampsIndexAndCount) {
  EXPECT_EQ(SubStrFrom(u"abc", 1), u"bc");
  EXPECT_EQ(SubStrFrom(u"abc", -5), u"abc");
  EXPECT_EQ(SubStrFrom(u"abc", 3), u"");
  EXPECT_EQ(SubStr(u"abc", -1, 2), u"ab");
  EXPECT_EQ(SubStr(u"abc", 1, 99), u"bc");
  EXPECT_EQ(SubStr(u"abc", 5, 1), u"");
  EXPECT_EQ(SubStr(u"abc", 0, 0), u"");
  EXPECT_EQ(SubStr(u"abc", 0, -1), u"");
}

// The ideographic space U+3000 goes like a plain blank, while U+00A0 and U+007F stay.
TEST(DelSpaces, DropsBlanksAndControls) {
  EXPECT_EQ(DelSpaces(u" a\u3000b\tc\r\n"), u"abc");
  EXPECT_EQ(DelSpaces(u" \u3000\x1F"), u"");
  EXPECT_EQ(DelSpaces(u"\u00A0x\x7F"), u"\u00A0x\x7F");
}

// Marks are the two typed characters ^m or \n, in lower case only. Text is scanned once, so "^^mm"
// leaves "^m". When nothing remains of non-empty text the result is one space, while empty text
// stays empty.
TEST(DelLineMarks, DropsMarksAndControls) {
  const struct {
    std::u16string text;
    std::u16string expected;
  } cases[] = {
      {u"", u""},         {u"^m", u" "},         {u"\\n", u" "},
      {u"\r\n", u" "},    {u"a^mb\\nc", u"abc"}, {u"a^Mb\\Nc", u"a^Mb\\Nc"},
      {u"a\tb^", u"ab^"}, {u"^^mm", u"^m"},      {u"\\\\nn", u"\\n"},
      {u"^m ^m", u" "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DelLineMarks(c.text), c.expected) << ToUtf8(c.text);
  }
}

// The minimum has no positive counterpart in int64_t, so simply negating it would overflow.
TEST(IntToText, FormatsSignedValues) {
  EXPECT_EQ(IntToText(0), u"0");
  EXPECT_EQ(IntToText(-42), u"-42");
  EXPECT_EQ(IntToText(std::numeric_limits<int64_t>::min()), u"-9223372036854775808");
  EXPECT_EQ(IntToText(std::numeric_limits<int64_t>::max()), u"9223372036854775807");
}

}  // namespace
}  // namespace zumelto
