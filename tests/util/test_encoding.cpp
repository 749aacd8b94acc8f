// Tests for the code-page 932, UTF-16LE and UTF-8 conversions and the fixed-width fields.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "util/encoding.h"
#include "util/fileutil.h"
#include "util/strutil.h"

#ifndef _WIN32
#include <iconv.h>

#include <cerrno>
#endif

namespace zumelto {
namespace {

// Holds the text conversions to fixed tables of bytes and text, to walks over the two-byte codes
// of code page 932 and, outside Windows, to the system's iconv. The tests share no state and can
// run in any order. Decoding and encoding are tested apart as well as in round trips, since
// several byte codes can stand for one character and a round trip alone would not show which code
// is written. The last two tables set the different readers and writers of the same ill-formed
// text side by side, so a change to one of them shows against the others.
constexpr char16_t kDot = u'\u30FB';  // stands for undecodable bytes

// One row of a decoding table: bytes go in, text is expected, and label names the row when it
// fails. The code page 932 and the UTF-16LE tests both use it.
struct DecodeCase {
  const char* label;
  Bytes bytes;
  std::u16string text;
};

// The duplicate row works in this direction only: FA 5B decodes to the character that
// StrToAnsiBytes writes as 81 E6.
TEST(AnsiBytesToStr, DecodesAndCutsAtNul) {
  const DecodeCase cases[] = {
      {"empty", {}, u""},
      {"ascii", {0x41, 0x42}, u"AB"},
      {"cut at nul", {0x41, 0x00, 0x42}, u"A"},
      {"kanji and ideographic space",
       {0x95, 0xBD, 0x96, 0xCA, 0x90, 0x7D, 0x81, 0x40, 0x8A, 0x4B, 0x92, 0x69},
       u"平面図　階段"},
      {"half-width katakana", {0xB1, 0xB2, 0xDE, 0xDF}, u"ｱｲﾞﾟ"},
      {"NEC extension", {0x87, 0x40}, u"①"},
      {"IBM extension", {0xFB, 0xFC}, u"髙"},
      {"IBM duplicate of a JIS character", {0xFA, 0x5B}, u"∵"},
      {"user-defined area", {0xF0, 0x40}, u"\uE000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiBytesToStr(c.bytes), c.text) << c.label;
  }
}

// How much one dot stands for depends on the second byte. 85 40 is a well-formed pair without a
// character, so both bytes go into one dot; in 81 20 the second byte cannot end a pair, so the dot
// takes 81 alone and the space survives. In 82 00 41 the dot is followed by the NUL, which ends
// the text before the "A".
TEST(AnsiBytesToStr, UndecodableBytesBecomeMiddleDot) {
  const DecodeCase cases[] = {
      {"unmapped pair is one dot", {0x85, 0x40, 0x41}, {kDot, u'A'}},
      {"lead byte then non-trail byte", {0x81, 0x20, 0x41}, {kDot, u' ', u'A'}},
      {"lead byte at the end", {0x41, 0x81}, {u'A', kDot}},
      {"lead byte before nul", {0x82, 0x00, 0x41}, {kDot}},
      {"single undecodable bytes", {0x80, 0xA0, 0xFD, 0xFE, 0xFF}, std::u16string(5, kDot)},
      {"decoding resumes", {0x82, 0xA0, 0xFF, 0x82, 0xA2}, {u'あ', kDot, u'い'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiBytesToStr(c.bytes), c.text) << c.label;
  }
}

// Walks every lead byte against every possible second byte: a well-formed pair always
// gives exactly one unit, a lead byte with any other byte gives a dot and then that byte.
TEST(AnsiBytesToStr, EveryLeadBytePairing) {
  const auto is_lead = [](int b) { return IsShiftJisLeadByte(uint8_t(b)); };
  // 0x7F lies between the two ranges and is no trail byte.
  const auto is_trail = [](int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); };
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!is_lead(lead)) continue;
    // Starts at 1 because a NUL would cut the text, leaving the dot alone; the table above has
    // that case.
    for (int second = 0x01; second <= 0xFF; ++second) {
      const Bytes bytes = {static_cast<uint8_t>(lead), static_cast<uint8_t>(second)};
      const std::u16string text = AnsiBytesToStr(bytes);
      if (is_trail(second)) {
        // Holds for pairs without a character too, as they give one dot.
        ASSERT_EQ(text.size(), 1u) << std::hex << lead << " " << second;
      } else {
        // An ASSERT, so that text[0] and substr(1) below are not reached with a text too short for
        // them.
        ASSERT_GE(text.size(), 2u) << std::hex << lead << " " << second;
        EXPECT_EQ(text[0], kDot) << std::hex << lead << " " << second;
        EXPECT_EQ(text.substr(1), AnsiBytesToStr(Bytes{static_cast<uint8_t>(second)}));
      }
    }
  }
}

#ifndef _WIN32
// All 256 bytes against the code-page converter: a byte is a lead byte when alone it is
// no character but the converter takes it as the start of a two-byte one, because a pair
// starting with it converts to one character or because alone it is an incomplete
// sequence (the unassigned rows 0x85, 0x86, 0xEB, 0xEC, 0xEF). 0x80 and 0xFD are neither.
TEST(IsShiftJisLeadByte, AgreesWithTheCodePageConverter) {
  // UTF-16LE, not UTF-16, so that no byte order mark is written and one BMP character is exactly
  // two bytes of output.
  const iconv_t cd = iconv_open("UTF-16LE", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  enum Result { kOne, kIncomplete, kOther };
  const auto convert = [&](const uint8_t* bytes, size_t n) {
    // Puts the converter back in its initial state, so that nothing of the previous input, such as
    // an incomplete sequence, carries over into this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char16_t out[4];
    auto* inp = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    size_t inleft = n;
    auto* outp = reinterpret_cast<char*>(out);
    size_t outleft = sizeof out;
    // EINVAL is iconv's error for input that ends inside a sequence; an invalid sequence gives
    // another one and counts as kOther.
    if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1))
      return errno == EINVAL ? kIncomplete : kOther;
    // One character means that all input is used and 2 of the 8 output bytes are filled. The pair
    // 41 42 also converts without error, but to two units with 4 bytes left, so it is kOther and
    // does not make 0x41 look like a lead byte.
    return inleft == 0 && outleft == sizeof out - sizeof(char16_t) ? kOne : kOther;
  };
  for (int b = 0; b < 256; ++b) {
    const uint8_t alone[1] = {uint8_t(b)};
    const Result single = convert(alone, 1);
    bool pairConverts = false;
    for (int trail = 0; trail < 256 && !pairConverts; ++trail) {
      const uint8_t pair[2] = {uint8_t(b), uint8_t(trail)};
      pairConverts = convert(pair, 2) == kOne;
    }
    const bool lead = single != kOne && (pairConverts || single == kIncomplete);
    EXPECT_EQ(IsShiftJisLeadByte(uint8_t(b)), lead) << std::hex << b;
  }
  iconv_close(cd);
}
#endif

TEST(AnsiBytesToStr, RandomBytesNeverGrowTheText) {
  // A fixed seed, so that the engine gives the same numbers in each run.
  std::mt19937 random(932);
  // Leaves out 0: a NUL in front would give an empty text and break the last check below. The type
  // is int because the standard does not allow this distribution for uint8_t.
  std::uniform_int_distribution<int> byte(1, 255);
  for (int round = 0; round < 200; ++round) {
    Bytes bytes(static_cast<size_t>(round * 7 + 1));
    for (auto& b : bytes) b = static_cast<uint8_t>(byte(random));
    const std::u16string text = AnsiBytesToStr(bytes);
    // A unit of text uses up at least one byte, whether it is a character or a dot.
    EXPECT_LE(text.size(), bytes.size());
    EXPECT_FALSE(text.empty());
  }
}

// The mirror of DecodeCase: text goes in and bytes are expected.
struct EncodeCase {
  const char* label;
  std::u16string text;
  Bytes bytes;
};

// Unlike decoding, encoding does not stop at a NUL; that row gives the length 3 explicitly, as the
// literal alone would end at the NUL. The last two rows fix which code is written where the code
// page has several for one character.
TEST(StrToAnsiBytes, Encodes) {
  const EncodeCase cases[] = {
      {"empty", u"", {}},
      {"ascii keeps nul", std::u16string(u"A\0B", 3), {0x41, 0x00, 0x42}},
      {"kanji and ideographic space",
       u"平面図　階段",
       {0x95, 0xBD, 0x96, 0xCA, 0x90, 0x7D, 0x81, 0x40, 0x8A, 0x4B, 0x92, 0x69}},
      {"half-width katakana", u"ｱｲﾞﾟ", {0xB1, 0xB2, 0xDE, 0xDF}},
      {"NEC extension", u"①", {0x87, 0x40}},
      {"IBM extension", u"髙", {0xFB, 0xFC}},
      {"duplicate takes the JIS code", u"∵", {0x81, 0xE6}},
      {"NEC-selected IBM duplicate takes the IBM code", u"ⅰ", {0xFA, 0x40}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToAnsiBytes(c.text), c.bytes) << c.label;
  }
}

// The question mark stands for a character, not a unit: the emoji is two units but gives one "?",
// while a surrogate without its partner gives one of its own. The lone surrogates are written as
// lists of units because a string literal cannot name them.
TEST(StrToAnsiBytes, UnencodableCharacterBecomesOneQuestionMark) {
  const EncodeCase cases[] = {
      {"latin small e acute", u"é", {'?'}},
      {"between kana", u"éあé", {'?', 0x82, 0xA0, '?'}},
      {"surrogate pair", u"a😀b", {'a', '?', 'b'}},
      {"lone high surrogate", {u'a', 0xD800, u'b'}, {'a', '?', 'b'}},
      {"lone low surrogate", {u'a', 0xDC00, u'b'}, {'a', '?', 'b'}},
      {"high surrogate at the end", {u'a', 0xD800}, {'a', '?'}},
      {"two pairs in a row", u"😀😀", {'?', '?'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToAnsiBytes(c.text), c.bytes) << c.label;
  }
}

TEST(StrToAnsiBytes, RoundTripsJapaneseText) {
  std::u16string long_text;
  // Seven units and twelve bytes a turn, so 35,000 units and 60,000 bytes in all, single-byte and
  // double-byte characters mixed.
  for (int i = 0; i < 5000; ++i) long_text += u"平面図ｱ①髙A";
  for (const std::u16string& text :
       {std::u16string(u"平面図　階段"), std::u16string(u"ｱｲｳｴｵﾞﾟ"), std::u16string(u"①②髙"),
        std::u16string(u"Plan 1/100 縮尺"), long_text}) {
    EXPECT_EQ(AnsiBytesToStr(StrToAnsiBytes(text)), text);
  }
}

// Every character of the code page goes back to its own code unit, walked by two
// threads at once in opposite orders, as two workers meet the tables' blocks first.
TEST(StrToAnsiBytes, EveryCharacterOfTheCodePageRoundTripsFromTwoThreads) {
  // Holds candidates, not just real characters: the trail range takes in 0x7F, and many pairs are
  // unassigned. The walk sorts those out. The single bytes added after the pairs are the
  // half-width katakana.
  std::vector<Bytes> pairs;
  for (int lead = 0x81; lead <= 0xFC; ++lead)
    for (int trail = 0x40; trail <= 0xFC; ++trail)
      if (IsShiftJisLeadByte(uint8_t(lead))) pairs.push_back({uint8_t(lead), uint8_t(trail)});
  for (int b = 0xA1; b <= 0xDF; ++b) pairs.push_back({uint8_t(b)});
  // Both threads read pairs and nobody changes it while they run; each walk counts into a variable
  // of its own, so no lock is needed here.
  const auto walk = [&](bool backwards, size_t& failures) {
    for (size_t k = 0; k < pairs.size(); ++k) {
      const Bytes& bytes = pairs[backwards ? pairs.size() - 1 - k : k];
      const std::u16string text = AnsiBytesToStr(bytes);
      if (text.size() != 1 || text[0] == kDot) continue;  // no character there
      // Compares the text and not the bytes, because a duplicate code comes back as another one:
      // FA 5B gives the character whose bytes are 81 E6, and these decode to the same character.
      if (AnsiBytesToStr(StrToAnsiBytes(text)) != text) ++failures;
    }
  };
  size_t forward = 0, backward = 0;
  // std::ref is needed because std::thread copies its arguments, and walk has to count into
  // backward itself.
  std::thread other(walk, true, std::ref(backward));
  walk(false, forward);
  // backward may be read only after this; the join also keeps pairs alive for as long as the other
  // thread uses it.
  other.join();
  EXPECT_EQ(forward, 0u);
  EXPECT_EQ(backward, 0u);
}

// The text ends at a unit that is zero, not at a zero byte: 41 00 is an "A", and the 00 00 after
// it is the cut.
TEST(Utf16Bytes, DecodesLowByteFirst) {
  const DecodeCase cases[] = {
      {"empty", {}, u""},
      {"odd last byte ignored", {0x41, 0x00, 0x42, 0x00, 0x43}, u"AB"},
      {"cut at nul", {0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, u"A"},
      {"kana", {0x42, 0x30}, u"あ"},
      {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, u"😀"},
      {"lone surrogate kept", {0x00, 0xD8, 0x41, 0x00}, {0xD800, u'A'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16BytesToStr(c.bytes), c.text) << c.label;
  }
}

TEST(Utf16Bytes, EncodesLowByteFirstWithoutTerminator) {
  // An empty text gives no bytes at all, not a two-byte terminator.
  EXPECT_EQ(StrToUtf16Bytes(u""), Bytes{});
  EXPECT_EQ(StrToUtf16Bytes(std::u16string{u'A', u'あ', 0xD800}),
            (Bytes{0x41, 0x00, 0x42, 0x30, 0x00, 0xD8}));
  const std::u16string text = u"平面図😀";
  EXPECT_EQ(Utf16BytesToStr(StrToUtf16Bytes(text)), text);
}

TEST(StripControlChars, RemovesOnlyUnitsBelowSpace) {
  EXPECT_EQ(StripControlChars(u"a\r\nb\tc"), u"abc");
  // The length 6 is needed because the literal ends in a NUL that belongs to the input. The space
  // and U+3000 stay; U+0001, U+001F and the NUL go.
  EXPECT_EQ(StripControlChars(std::u16string(u"\x01 \u3000x\x1F\0", 6)), u" \u3000x");
  EXPECT_EQ(StripControlChars(u"\x7F"), u"\x7F");
  EXPECT_EQ(StripControlChars(u""), u"");
}

TEST(IsFiniteDouble, RejectsNanAndInfinity) {
  using limits = std::numeric_limits<double>;
  for (const double d : {limits::quiet_NaN(), limits::infinity(), -limits::infinity()}) {
    EXPECT_FALSE(IsFiniteDouble(d)) << d;
  }
  // The edges of the finite range: negative zero, the smallest denormal and the largest values of
  // both signs still count as finite.
  for (const double d : {0.0, -0.0, limits::denorm_min(), limits::max(), limits::lowest()}) {
    EXPECT_TRUE(IsFiniteDouble(d)) << d;
  }
}

TEST(Utf8, ConvertsBothWays) {
  // Beside the empty text, one row for each UTF-8 length from one to four bytes; the four-byte one
  // is two units in UTF-16.
  const struct {
    std::u16string text;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"a", "a"},
      {u"é", "\xC3\xA9"},
      {u"あ", "\xE3\x81\x82"},
      {u"😀", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.text), c.utf8);
    EXPECT_EQ(FromUtf8(c.utf8), c.text);
  }
}

TEST(Utf8, InvalidInputBecomesReplacementCharacter) {
  EXPECT_EQ(ToUtf8(std::u16string{u'a', 0xD800}), "a\xEF\xBF\xBD");
  // The "b" is written as \x62 because a hex escape takes in all hex digits after it, and "b" is
  // one.
  EXPECT_EQ(ToUtf8(std::u16string{0xDC00, 0xD800, u'b'}), "\xEF\xBF\xBD\xEF\xBF\xBD\x62");

  // The number of U+FFFD follows from how far a sequence could still have been valid. E3 81 is a
  // good start that breaks off, so it gives one. C0 starts nothing, and after ED the byte A0 is
  // not permitted, so there each byte gives its own: two for C0 AF, three for ED A0 80.
  const struct {
    const char* label;
    std::string utf8;
    std::u16string text;
  } cases[] = {
      {"truncated at the end", "a\xC3", u"a\uFFFD"},
      {"truncated before ascii", "\xE3\x81\x61", u"\uFFFDa"},
      {"stray continuation", "\x80", u"\uFFFD"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid byte", "\xFF\x62", u"\uFFFDb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromUtf8(c.utf8), c.text) << c.label;
  }
}

// The same ill-formed UTF-8 as each reader of it takes it: FromUtf8 makes each maximal
// ill-formed part one U+FFFD; a POSIX file name holds each byte of it as U+DC00 + byte;
// the settings file reads only text that is valid from end to end (else "?").
TEST(Utf8, EdgeCasesAsEachReaderTakesThem) {
  const char16_t r = 0xFFFD;
  // text is what FromUtf8 gives and name what FromPath gives. In a name, whole sequences still
  // decode beside held bytes: E3 81 E3 81 82 is two held bytes and then a kana. The encoded U+DC80
  // is held as three bytes, so that the single unit U+DC80 can stand for the byte 80 and nothing
  // else.
  const struct {
    const char* label;
    std::string utf8;
    std::u16string text, name;
    bool valid;
  } cases[] = {
      {"ASCII", "a", u"a", u"a", true},
      {"the smallest two-byte form", "\xC2\x80", u"\u0080", u"\u0080", true},
      {"the smallest three-byte form", "\xE0\xA0\x80", u"\u0800", u"\u0800", true},
      {"the largest of the BMP", "\xEF\xBF\xBF", u"\uFFFF", u"\uFFFF", true},
      {"U+FFFD itself", "\xEF\xBF\xBD", {r}, {r}, true},
      {"the smallest four-byte form", "\xF0\x90\x80\x80", {0xD800, 0xDC00}, {0xD800, 0xDC00}, true},
      {"the largest four-byte form", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}, {0xDBFF, 0xDFFF}, true},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {r, r, r, r}, {0xDCF4, 0xDC90, 0xDC80, 0xDC80}, false},
      {"lead byte F5", "\xF5\x80\x80\x80", {r, r, r, r}, {0xDCF5, 0xDC80, 0xDC80, 0xDC80}, false},
      {"overlong two-byte '/'", "\xC0\xAF", {r, r}, {0xDCC0, 0xDCAF}, false},
      {"overlong two-byte, lead C1", "\xC1\xBF", {r, r}, {0xDCC1, 0xDCBF}, false},
      {"overlong three-byte '/'", "\xE0\x80\xAF", {r, r, r}, {0xDCE0, 0xDC80, 0xDCAF}, false},
      {"overlong four-byte U+FFFF",
       "\xF0\x8F\xBF\xBF",
       {r, r, r, r},
       {0xDCF0, 0xDC8F, 0xDCBF, 0xDCBF},
       false},
      {"an encoded high surrogate", "\xED\xA0\x80", {r, r, r}, {0xDCED, 0xDCA0, 0xDC80}, false},
      {"an encoded U+DC80, a held byte's unit",
       "\xED\xB2\x80",
       {r, r, r},
       {0xDCED, 0xDCB2, 0xDC80},
       false},
      {"an encoded pair",
       "\xED\xA0\xBD\xED\xB8\x80",
       std::u16string(6, r),
       {0xDCED, 0xDCA0, 0xDCBD, 0xDCED, 0xDCB8, 0xDC80},
       false},
      {"two-byte form cut at the end", "a\xC3", {u'a', r}, {u'a', 0xDCC3}, false},
      {"three-byte form cut at the end", "\xE3\x81", {r}, {0xDCE3, 0xDC81}, false},
      {"four-byte form cut at the end", "\xF0\x9F\x98", {r}, {0xDCF0, 0xDC9F, 0xDC98}, false},
      {"four-byte form cut before ASCII",
       "\xF0\x9F\x98"
       "a",
       {r, u'a'},
       {0xDCF0, 0xDC9F, 0xDC98, u'a'},
       false},
      {"three-byte form cut before a whole one",
       "\xE3\x81\xE3\x81\x82",
       {r, u'あ'},
       {0xDCE3, 0xDC81, u'あ'},
       false},
      {"stray continuation bytes", "\x80\xBF", {r, r}, {0xDC80, 0xDCBF}, false},
      {"FE and FF", "\xFE\xFF", {r, r}, {0xDCFE, 0xDCFF}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FromUtf8(c.utf8), c.text);
    bool valid = true;
    for (size_t i = 0; i < c.utf8.size();) {
      const Utf8Sequence seq = DecodeUtf8Sequence(std::string_view(c.utf8).substr(i));
      valid = valid && seq.valid;
      // An invalid sequence also has to report a length of at least 1, or this loop would not end.
      i += seq.length;
    }
    EXPECT_EQ(valid, c.valid);
#ifndef _WIN32
    // Left out on Windows, where a path's native form is wide characters and not these bytes.
    EXPECT_EQ(FromPath(std::filesystem::path(c.utf8)), c.name);
    // The way back gives the exact bytes even for ill-formed names, so two different names in the
    // table cannot fall together.
    EXPECT_EQ(ToPath(c.name).native(), c.utf8);
#endif
  }
}

// The same UTF-16 as each writer of it takes it: ToUtf8 makes a lone surrogate U+FFFD; a
// POSIX file name gives a lone U+DC80-U+DCFF back as its byte; code page 932 has one "?"
// for each character outside the BMP and each lone surrogate; case mapping leaves
// surrogates as they are.
TEST(Utf16, EdgeCasesAsEachWriterTakesThem) {
  // name departs from utf8 just where a lone unit from U+DC80 to U+DCFF stands for a byte. Pairing
  // goes first: D800 DC80 is the character U+10080, F0 90 82 80, and no held byte. In D800 D800
  // DC00 the first unit is alone and the other two are a pair, hence two question marks.
  const struct {
    const char* label;
    std::u16string text;
    std::string utf8, name, ansi;
  } cases[] = {
      {"a pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "?"},
      {"the smallest pair", {0xD800, 0xDC00}, "\xF0\x90\x80\x80", "\xF0\x90\x80\x80", "?"},
      {"the largest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "?"},
      {"a lone high surrogate at the end", {u'-', 0xD800}, "-\xEF\xBF\xBD", "-\xEF\xBF\xBD", "-?"},
      {"a lone high surrogate before ASCII",
       {0xD800, u'-'},
       "\xEF\xBF\xBD-",
       "\xEF\xBF\xBD-",
       "?-"},
      {"a lone low surrogate", {0xDC00}, "\xEF\xBF\xBD", "\xEF\xBF\xBD", "?"},
      {"a pair reversed",
       {0xDC00, 0xD800},
       "\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD",
       "??"},
      {"two high surrogates, then a low one",
       {0xD800, 0xD800, 0xDC00},
       "\xEF\xBF\xBD\xF0\x90\x80\x80",
       "\xEF\xBF\xBD\xF0\x90\x80\x80",
       "??"},
      {"a held byte", {0xDC80}, "\xEF\xBF\xBD", "\x80", "?"},
      {"a held byte after ASCII", {u'-', 0xDCFF}, "-\xEF\xBF\xBD", "-\xFF", "-?"},
      {"a held byte's unit after a high surrogate: a pair",
       {0xD800, 0xDC80},
       "\xF0\x90\x82\x80",
       "\xF0\x90\x82\x80",
       "?"},
      {"U+DD00, no held byte", {0xDD00}, "\xEF\xBF\xBD", "\xEF\xBF\xBD", "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ToUtf8(c.text), c.utf8);
    EXPECT_EQ(StrToAnsiBytes(c.text), Bytes(c.ansi.begin(), c.ansi.end()));
    // The rows hold nothing with a case, just surrogates and "-", so both mappings must give the
    // text back unchanged.
    EXPECT_EQ(UpperStr(c.text), c.text);
    EXPECT_EQ(LowerStr(c.text), c.text);
#ifndef _WIN32
    EXPECT_EQ(ToPath(c.text).native(), c.name);
#endif
  }
  // A letter outside the BMP keeps its case (Deseret small long i, U+10428).
  EXPECT_EQ(UpperStr(std::u16string{u'a', 0xD801, 0xDC28}), (std::u16string{u'A', 0xD801, 0xDC28}));
}

}  // namespace
}  // namespace zumelto
