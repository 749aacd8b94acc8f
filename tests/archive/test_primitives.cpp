// Archive strings, counts and class tags at the byte level.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "archive/entitykinds.h"
#include "archive/entitylist.h"
#include "archive/primitives.h"

namespace zumelto {
namespace {

using B = std::vector<uint8_t>;

// Checks the byte forms of strings, counts and class tags by writing them to a ByteWriter and
// reading the same buffer back through a ByteReader. A value that comes back right is not enough:
// ok() shows that the reader stayed within the data, and remaining() that it consumed everything
// written. The string caches are held against the plain functions, and the class tag tests keep a
// ClassMap whose running index the caller must advance for each object. Prefix stops at the end of
// short output, so a missing byte gives a mismatch instead of a read past the buffer.
B Prefix(const B& b, size_t n) { return B(b.begin(), b.begin() + std::min(n, b.size())); }

TEST(ArchiveString, LengthFormsAtTheirBoundaries) {
  // A length up to 254 takes one byte; 255 is written as 0xFF and a 16-bit length, giving 1 + 2 +
  // 255 = 258 bytes. The Unicode form puts 0xFF 0xFE 0xFF in front and counts code units of two
  // bytes each, so 254 units take 4 + 508.
  struct Case {
    std::u16string s;
    int opt;
    B head;  // the first bytes written
    size_t total;
  } cases[] = {
      {u"", 0, {0x00}, 1},
      {u"", kFileOutUnicode, {0xFF, 0xFE, 0xFF, 0x00}, 4},
      {std::u16string(254, u'a'), 0, {0xFE, 'a'}, 255},
      {std::u16string(255, u'a'), 0, {0xFF, 0xFF, 0x00, 'a'}, 258},
      {std::u16string(254, u'a'), kFileOutUnicode, {0xFF, 0xFE, 0xFF, 0xFE, 'a', 0}, 4 + 508},
      {std::u16string(255, u'a'), kFileOutUnicode, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}, 6 + 510},
      {u"図面", 0, {0x04, 0x90, 0x7D, 0x96, 0xCA}, 5},
  };
  for (const auto& c : cases) {
    ByteWriter w;
    WriteArchiveString(w, c.s, c.opt);
    EXPECT_EQ(Prefix(w.buffer(), c.head.size()), c.head) << c.s.size();
    EXPECT_EQ(w.size(), c.total);
    bool moji = false;
    ByteReader r(w.buffer().data(), w.size());
    EXPECT_EQ(ReadArchiveString(r, moji), c.s);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(moji, c.opt != 0) << "only the Unicode form sets MojiEncode";
  }
}

TEST(ArchiveString, OverlongStringsAreCutAtAWholeCharacter) {
  // 65533 bytes fit; a double-byte character straddling the limit is left out whole.
  std::u16string s = std::u16string(65532, u'a') + u"図図";
  // The first 図 would need bytes 65533 and 65534, one too many, so it goes as a whole and one byte
  // of the limit stays unused.
  ByteWriter w;
  WriteArchiveString(w, s, 0);
  bool moji = false;
  ByteReader r(w.buffer().data(), w.size());
  std::u16string back = ReadArchiveString(r, moji);
  EXPECT_EQ(back, std::u16string(65532, u'a'));
  EXPECT_EQ(r.remaining(), 0u);

  // Unicode form: at most 65535 code units, a surrogate pair is not split.
  std::u16string u = std::u16string(65534, u'b') + u"\U0001F600";
  // There is room for one more unit, but the pair needs two: 65534 + 2 = 65536. Keeping only its
  // first half would leave a broken character.
  ByteWriter wu;
  WriteArchiveString(wu, u, kFileOutUnicode);
  ByteReader ru(wu.buffer().data(), wu.size());
  EXPECT_EQ(ReadArchiveString(ru, moji), std::u16string(65534, u'b'));
  EXPECT_EQ(ru.remaining(), 0u);
}

TEST(ArchiveString, TextStripsControlCharactersButTheMemoFormKeepsThem) {
  ByteWriter w;
  WriteArchiveString(w, u"a\r\nb\tc\u3000", 0);
  bool moji = false;
  // Two readers over the same bytes: the string form returns them unchanged, the text form drops
  // CR, LF and tab but keeps the ideographic space U+3000.
  ByteReader r1(w.buffer().data(), w.size());
  EXPECT_EQ(ReadArchiveString(r1, moji), u"a\r\nb\tc\u3000");
  ByteReader r2(w.buffer().data(), w.size());
  EXPECT_EQ(ReadArchiveText(r2, moji), u"abc\u3000");
}

TEST(ArchiveString, ALengthBeyondTheDataFailsTheReader) {
  // Each input ends too early: in the characters, as with 5 announced and 2 present, within the
  // length prefix, or before anything at all. The result is an empty string, not the part that was
  // there.
  for (B b : {B{0x05, 'a', 'b'}, B{0xFF, 0x10, 0x00, 'a'}, B{0xFF, 0xFE, 0xFF, 0x03, 'a', 0},
              B{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}, B{0xFF}, B{}}) {
    bool moji = false;
    ByteReader r(b.data(), b.size());
    EXPECT_EQ(ReadArchiveString(r, moji), u"");
    EXPECT_FALSE(r.ok());
  }
}

// The string caches give what the plain forms give whatever repeats: the same string
// again, another between, strings that encode alike, strings too long to remember, the
// same text in the other form (which still marks the file as Unicode), a string that
// runs past the end, and more strings in turn than it remembers.
TEST(ArchiveString, RememberedStringsReadAndWriteAsThePlainForms) {
  const std::u16string longText(200, u'図');
  // The explicit length 3 keeps the NUL and the letter after it. Those two strings differ only
  // behind the NUL, so a comparison that stopped there would take one for the other.
  const std::u16string cases[] = {
      u"ＭＳ ゴシック",           u"ＭＳ ゴシック",           u"Arial", u"ＭＳ ゴシック", u"", u"",
      std::u16string(u"a\0b", 3), std::u16string(u"a\0c", 3), longText, longText};
  ByteWriter cached, plain;
  StringWriteCache cache;
  for (const auto& s : cases) {
    cache.Write(cached, s, 0);
    WriteArchiveString(plain, s, 0);
  }
  EXPECT_EQ(cached.buffer(), plain.buffer());

  ByteWriter w;
  // The tab is stored in the file but removed on reading, so a remembered string has to come back
  // stripped as well.
  for (const char16_t* s : {u"平面\t図", u"平面\t図", u"平面\t図"}) WriteArchiveString(w, s, 0);
  WriteArchiveString(w, u"平面\t図", kFileOutUnicode);
  WriteArchiveString(w, u"平面\t図", kFileOutUnicode);
  WriteArchiveString(w, u"立面図", 0);
  // Announces five bytes with none following.
  w.u8(0x05);  // runs past the end
  const B bytes = w.buffer();
  ByteReader in(bytes.data(), bytes.size());
  TextReadCache read;
  bool moji = false;
  // Filled beforehand to show that Read replaces the old content, even when it fails.
  std::u16string out = u"left over";
  const struct {
    const char16_t* text;
    bool moji;
  } want[] = {{u"平面図", false}, {u"平面図", false}, {u"平面図", false},
              {u"平面図", true},  {u"平面図", true},  {u"立面図", false}};
  for (const auto& [text, unicode] : want) {
    read.Read(in, moji, out);
    EXPECT_EQ(out, text);
    EXPECT_EQ(moji, unicode) << "a string in Unicode form marks the file, remembered or not";
    // Cleared so that each Read must set the flag itself; the code-page string after the two
    // Unicode ones has to leave it false.
    moji = false;
  }
  read.Read(in, moji, out);
  EXPECT_EQ(out, u"");
  EXPECT_FALSE(in.ok());

  // More strings in turn than the cache remembers.
  ByteWriter many, manyCached;
  StringWriteCache writeCycle;
  const std::u16string names[] = {u"明朝", u"ゴシック", u"Arial", u"Tahoma", u"Ｐ明朝", u"Century"};
  for (int round = 0; round < 3; ++round) {
    for (const auto& n : names) {
      WriteArchiveString(many, n, 0);
      writeCycle.Write(manyCached, n, 0);
    }
    // Counts 2, 1, 0 and so visits names 5, 4 and 3. Testing before the decrement lets an unsigned
    // counter end at zero. Repeating the latest names at once, then starting again from the first,
    // mixes recent strings with ones longer unused.
    for (size_t i = 3; i-- > 0;) {  // back through the last ones
      WriteArchiveString(many, names[i + 3], 0);
      writeCycle.Write(manyCached, names[i + 3], 0);
    }
  }
  const B manyBytes = many.buffer();
  EXPECT_EQ(manyCached.buffer(), manyBytes);
  ByteReader again(manyBytes.data(), manyBytes.size());
  TextReadCache cycle;
  for (int round = 0; round < 3; ++round) {
    for (const auto& n : names) {
      cycle.Read(again, moji, out);
      EXPECT_EQ(out, n);
    }
    for (size_t i = 3; i-- > 0;) {
      cycle.Read(again, moji, out);
      EXPECT_EQ(out, names[i + 3]);
    }
  }
}

TEST(ArchiveCount, TwoAndSixByteForms) {
  // 0xFFFF cannot use the short form because those two bytes announce a 32-bit count. 70000 is
  // 0x00011170, stored low byte first as 70 11 01 00.
  struct Case {
    uint32_t v;
    B bytes;
  } cases[] = {
      {0, {0, 0}},
      {0xFFFE, {0xFE, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
      {70000, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    ByteWriter w;
    WriteArchiveCount(w, c.v);
    EXPECT_EQ(w.buffer(), c.bytes);
    ByteReader r(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ReadArchiveCount(r), c.v);
  }
}

TEST(ClassTag, ReferencesUseTheShortFormUpTo32766) {
  // The short form is the index with bit 15 set, so 32766 gives 0xFFFE. 32767 would give 0xFFFF,
  // the mark of a new class; it is written as 0x7FFF followed by a 32-bit value with the top bit
  // set.
  struct Case {
    uint32_t index;
    B bytes;
  } cases[] = {
      {1, {0x01, 0x80}},
      {32766, {0xFE, 0xFF}},
      {32767, {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80}},
  };
  for (const auto& c : cases) {
    ByteWriter w;
    WriteClassRef(w, c.index);
    EXPECT_EQ(w.buffer(), c.bytes);
    // The index is entered by hand, so the reference resolves without a new-class tag before it.
    ClassMap map;
    map.classIndex[kEntTen] = c.index;
    ByteReader r(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ReadClassTag(r, map), kEntTen);
  }
}

TEST(ClassTag, NewClassesAndObjectsShareOneIndexCounter) {
  // A line (class 1, object 2), a point (class 3, object 4), then a reference to lines.
  ByteWriter w;
  // Only tags are written, no object data. Reading a new class advances the index by itself, but
  // the object behind it is counted by the caller, which the test imitates with ++map.mapIndex.
  WriteNewClassTag(w, 600, "CDataSen");
  WriteNewClassTag(w, 600, "CDataTen");
  WriteClassRef(w, 1);
  WriteClassRef(w, 2);  // the line object's own index names no class
  ByteReader r(w.buffer().data(), w.size());
  ClassMap map;
  EXPECT_EQ(ReadClassTag(r, map), kEntLine);
  EXPECT_EQ(map.classIndex[kEntLine], 1u);
  ++map.mapIndex;  // the line object
  EXPECT_EQ(ReadClassTag(r, map), kEntTen);
  EXPECT_EQ(map.classIndex[kEntTen], 3u);
  ++map.mapIndex;
  EXPECT_EQ(ReadClassTag(r, map), kEntLine);
  EXPECT_EQ(ReadClassTag(r, map), kEntNone);
  EXPECT_TRUE(r.ok());
}

TEST(ClassTag, EveryKindIsReadAndWrittenUnderItsArchiveName) {
  const std::pair<int, std::string_view> names[] = {
      {kEntLine, "CDataSen"},    {kEntEnko, "CDataEnko"},     {kEntTen, "CDataTen"},
      {kEntMoji, "CDataMoji"},   {kEntSunpo, "CDataSunpou"},  {kEntSolid, "CDataSolid"},
      {kEntBlock, "CDataBlock"}, {kAttrBlockDef, "CDataList"}};
  for (const auto& [code, name] : names) {
    EXPECT_EQ(ClassName(code), name);
    if (code == kAttrBlockDef) continue;  // no entity class: see below
    ByteWriter w;
    WriteNewClassTag(w, 600, name);
    ByteReader r(w.buffer().data(), w.size());
    ClassMap map;
    EXPECT_EQ(ReadClassTag(r, map), code) << name;
    // In a fresh map the first class read takes index 1.
    EXPECT_EQ(map.classIndex[size_t(code)], 1u) << name;
  }
}

TEST(ClassTag, UnknownClassNameIsAnErrorAndIndexZeroNamesNothing) {
  ByteWriter w;
  // ClassName knows this name, but it denotes a definition, not an entity, so reading it as an
  // entity's class is an error.
  WriteNewClassTag(w, 600, "CDataList");
  ClassMap map;
  ByteReader r(w.buffer().data(), w.size());
  EXPECT_EQ(ReadClassTag(r, map), kClassTagError);

  // A reference with bit 15 set and index 0; it gives kEntNone, not the error code.
  B zero = {0x00, 0x80};
  ByteReader rz(zero.data(), zero.size());
  EXPECT_EQ(ReadClassTag(rz, map), kEntNone);

  // The tag is followed by version 600 (0x0258) and a name length of 8, with only two letters
  // present. The test checks the reader's state alone, not the returned code.
  B cut = {0xFF, 0xFF, 0x58, 0x02, 0x08, 0x00, 'C', 'D'};  // name runs past the end
  ByteReader rc(cut.data(), cut.size());
  ReadClassTag(rc, map);
  EXPECT_FALSE(rc.ok());
}

}  // namespace
}  // namespace zumelto
