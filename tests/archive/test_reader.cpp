// Loading whole drawings and figures: entity order, counts, tags, definitions, and damaged
// input. Every test runs on both kinds, which share the lists behind their headers.
#include <gtest/gtest.h>

#include <new>
#include <system_error>

#include "support/detailwords.h"
#include "support/filekinds.h"
#include "support/jwwbuilder.h"
#include "support/tempdir.h"

namespace zumelto {
namespace {

using test::JwwBuilder;

// An empty fixture that only carries the file kind. The suite registration below instantiates each
// typed test once per type in test::FileKinds, so K supplies what differs between kinds: its Data
// model, Head, kExt, kSignatureBytes and kImages. A test added here has to hold for kinds with and
// without images.
template <class K>
class Reader : public ::testing::Test {};
TYPED_TEST_SUITE(Reader, test::FileKinds);

// A file of the kind under test and version 600 whose lists body writes.
template <class K, class F>
std::vector<uint8_t> File(F body) {
  return test::Build<K>(600, body);
}

// Zero entities and zero definitions make a valid file, not a damaged one, so the load succeeds
// and leaves the derived tree empty too.
TYPED_TEST(Reader, EmptyFile) {
  typename TypeParam::Data d;
  ASSERT_TRUE(d.LoadBytes(test::Empty<TypeParam>(600)));
  EXPECT_EQ(d.Enthd.n1, 0);
  EXPECT_EQ(d.Enthd.n2, 0);
  EXPECT_TRUE(d.EntNo.empty());
  EXPECT_TRUE(d.EntBlockDef.empty());
  EXPECT_TRUE(d.EntBlockTree.empty());
  EXPECT_EQ(d.EntBlockNum, 0);
}

TYPED_TEST(Reader, KeepsFileOrderAcrossKinds) {
  typename TypeParam::Data d;
  ASSERT_TRUE(d.LoadBytes(File<TypeParam>([](JwwBuilder& b) {
    b.Count(5);
    b.Moji(test::MakeMoji(u"A", u"1")).Line(test::MakeLine(0, 0, 1, 0));
    b.Moji(test::MakeMoji(u"B", u"2")).Block(test::MakeBlock(3)).Line(test::MakeLine(1, 0, 2, 0));
    b.DefCount(0);
  })));
  // Each entry pairs a kind with an index into that kind's own list, not with a place in the file.
  // The third entity is {kEntMoji, 1} because one text came before it, and the last is {kEntLine,
  // 1}, the second line.
  std::vector<TEntJwwNo> want = {
      {kEntMoji, 0}, {kEntLine, 0}, {kEntMoji, 1}, {kEntBlock, 0}, {kEntLine, 1}};
  EXPECT_EQ(d.EntNo, want);
  EXPECT_EQ(d.EntMoji[1].strFontName, u"B");
  EXPECT_EQ(d.EntLine[1].end_x, 2);
}

TYPED_TEST(Reader, LongListWhoseKindsChangeLoadsWhole) {
  // Lines only at first, then texts, then lines again: far more texts than the start of
  // the list lets one foresee.
  typename TypeParam::Data d;
  ASSERT_TRUE(d.LoadBytes(File<TypeParam>([](JwwBuilder& b) {
    b.Count(6000 + 6000 + 10);
    for (int i = 0; i < 6000; ++i) b.Line(test::MakeLine(i, 0, i, 1));
    for (int i = 0; i < 6000; ++i) b.Moji(test::MakeMoji(u"F", std::u16string(1 + i % 40, u'字')));
    for (int i = 0; i < 10; ++i) b.Line(test::MakeLine(-i, 0, -i, 1));
    b.DefCount(0);
  })));
  // The ten late lines join the first 6000 in one list, so the last has index 6009 and, written
  // with i = 9, starts at -9. The last text was written with i = 5999, and 5999 % 40 is 39, which
  // gives a string of 40 characters.
  ASSERT_EQ(d.EntLine.size(), 6010u);
  ASSERT_EQ(d.EntMoji.size(), 6000u);
  EXPECT_EQ(d.EntMoji[5999].str, std::u16string(1 + 5999 % 40, u'字'));
  EXPECT_EQ(d.EntLine[6009].start_x, -9.0);
  EXPECT_EQ(d.EntNo[6000], (TEntJwwNo{kEntMoji, 0}));
  EXPECT_EQ(d.EntNo.back(), (TEntJwwNo{kEntLine, 6009}));
}

TYPED_TEST(Reader, LargeCountsUseTheLongForm) {
  // 70000 is above 65535, the most that 16 bits can hold. A count cut to 16 bits would come out as
  // 4464, so the size and the last index, 69999, both show whether the whole number was read.
  for (uint32_t n : {1001u, 70000u}) {
    typename TypeParam::Data d;
    ASSERT_TRUE(d.LoadBytes(File<TypeParam>([&](JwwBuilder& b) {
      b.Count(n);
      for (uint32_t i = 0; i < n; ++i) b.Line(test::MakeLine(i, 0, i, 1));
      b.DefCount(0);
    })));
    EXPECT_EQ(d.Enthd.n1, int32_t(n));
    ASSERT_EQ(d.EntLine.size(), n);
    EXPECT_EQ(d.EntLine[n - 1].start_x, double(n - 1));
    EXPECT_EQ(d.EntNo.back(), (TEntJwwNo{kEntLine, int32_t(n - 1)}));
  }
}

TYPED_TEST(Reader, TagsThatNameNothingAreSkipped) {
  typename TypeParam::Data d;
  ASSERT_TRUE(d.LoadBytes(File<TypeParam>([](JwwBuilder& b) {
    // The promised two entities are the two lines; the tags between them must not use up the
    // count, or the second line would be left unread.
    b.Count(2).Line(test::MakeLine(0, 0, 1, 1));
    // In a short tag the high bit marks a class reference and the other bits give the index. The
    // line class introduced above took index 1 and its first object index 2, which is why 0x8002
    // names an object where a class is needed. In the long form 0x7FFF announces a 32-bit tag with
    // the same layout, here index 99. 0x1234 lacks the high bit, so it isn't a class reference at
    // all.
    b.w().u16(0x8000);  // index 0
    b.w().u16(0x8002);  // the line object's index
    b.w().u16(0x7FFF);  // long reference to an unknown index
    b.w().u32(0x80000063);
    b.w().u16(0x1234);
    b.Line(test::MakeLine(2, 2, 3, 3)).DefCount(0);
  }))) << test::Words(d.LastFault.Detail);
  ASSERT_EQ(d.EntLine.size(), 2u);
  EXPECT_EQ(d.EntLine[1].start_x, 2);
}

TYPED_TEST(Reader, EmptyDefinitionStillAdvancesTheObjectIndex) {
  // The text class is introduced inside the second definition, after an empty one; the
  // file-level reference that follows in a later definition must still resolve.
  typename TypeParam::Data d;
  ASSERT_TRUE(d.LoadBytes(File<TypeParam>([](JwwBuilder& b) {
    // Classes and objects share one running index through the whole file, definitions included. If
    // the reader didn't count the empty definition, its index for the text class would be lower
    // than the one the third definition's tag names, and that text could not be resolved.
    b.Count(1).Block(test::MakeBlock(1)).DefCount(3);
    b.Def(1, u"空", 0);
    b.Def(2, u"文字", 1).Moji(test::MakeMoji(u"F", u"x"));
    b.Def(3, u"参照", 1).Moji(test::MakeMoji(u"G", u"y"));  // a class reference now
  }))) << test::Words(d.LastFault.Detail);
  ASSERT_EQ(d.EntBlockDef.size(), 3u);
  EXPECT_TRUE(d.EntBlockDef[0].mNo.empty());
  ASSERT_EQ(d.EntBlockDef[2].mMoji.size(), 1u);
  EXPECT_EQ(d.EntBlockDef[2].mMoji[0].strFontName, u"G");
  // Indexes in mNo are relative to the definition's own lists: this is the second text in the file
  // but number 0 here.
  EXPECT_EQ(d.EntBlockDef[2].mNo[0], (TEntJwwNo{kEntMoji, 0}));
}

TYPED_TEST(Reader, UnknownClassNameFailsTheLoad) {
  size_t tagEnd = 0;
  const std::vector<uint8_t> bytes = File<TypeParam>([&](JwwBuilder& b) {
    b.Count(1);
    WriteNewClassTag(b.w(), 600, "CDataXYZ");
    // Taken right after the tag and before the filler, because the fault must point to where the
    // bad class name ended. The filler leaves enough data for an entity, so the failure can come
    // only from the name and not from the file running out.
    tagEnd = b.bytes().size();
    b.w().fill(0, 40);  // as long as an entity could be
    b.DefCount(0);
  });
  typename TypeParam::Data d;
  EXPECT_FALSE(d.LoadBytes(bytes));
  EXPECT_EQ(d.LastFault.Fault, TArchiveFault::Damaged);
  EXPECT_EQ(test::Words(d.LastFault.Detail),
            "the file breaks inside the entity list at byte " + std::to_string(tagEnd) + " of " +
                std::to_string(bytes.size()) +
                ": an object of a class that is not an entity class");
}

// Where the sections of a file start.
struct Sections {
  size_t entities = 0, defs = 0, images = 0;
};

// A small file with every kind of record, a definition and a nested insertion, and from
// version 700 on a drawing's image.
template <class K>
std::vector<uint8_t> SmallFile(int v, Sections* at = nullptr) {
  // The offsets are taken before each section's count is written, so a cut inside a count belongs
  // to the section it opens. The figure 8 must match the records up to DefCount: line, arc, point,
  // text, solid, dimension and two insertions. The first definition inserts the second, which
  // gives the tree a nested level.
  JwwBuilder b(v);
  K::Head(b);
  if (at) at->entities = b.bytes().size();
  b.Count(8);
  b.Line(test::MakeLine(0, 0, 1, 1)).Enko({test::Attr(), 1, 2, 3}).Ten({test::Attr(100), 1, 2});
  b.Moji(test::MakeMoji(u"ＭＳ ゴシック", u"文字")).Solid({test::Attr(1, 10), 1});
  TEntJwwSunpo s{};
  s.att = test::Attr();
  s.Moji = test::MakeMoji(u"ＭＳ 明朝", u"1000");
  b.Sunpo(s).Block(test::MakeBlock(1)).Block(test::MakeBlock(2));
  if (at) at->defs = b.bytes().size();
  b.DefCount(2);
  b.Def(1, u"外", 2).Line(test::MakeLine(0, 0, 5, 5)).Block(test::MakeBlock(2));
  b.Def(2, u"内", 1).Moji(test::MakeMoji(u"Arial", u"x"));
  if (at) at->images = b.bytes().size();
  if (K::kImages && v >= 700) b.Images({{u"a.bmp", 3, {1, 2, 3}}});
  return b.bytes();
}

// Every cut fails, and says in which section the file ends and where reading stopped.
TYPED_TEST(Reader, EveryTruncationFailsCleanlyAndNamesItsSection) {
  using K = TypeParam;
  for (int v : {300, 600, 700}) {
    Sections at;
    auto full = SmallFile<K>(v, &at);
    typename K::Data d;
    // The uncut file must load and be consumed to its last byte first; otherwise the failures
    // below could have a cause other than the cut. The same object is then reused for every cut,
    // so nothing may leak from one load into the next.
    d.BindImageExp = true;
    ASSERT_TRUE(d.LoadBytes(full)) << test::Words(d.LastFault.Detail);
    ASSERT_EQ(d.ConsumedBytes, full.size());
    for (size_t n = 0; n < full.size(); ++n) {
      SCOPED_TRACE(testing::Message() << "v" << v << " cut at " << n);
      std::vector<uint8_t> cut(full.begin(), full.begin() + n);
      // A drawing that ends before its image count has no images.
      bool noImageCount = K::kImages && v >= 700 && n >= at.images && n < at.images + 4;
      ASSERT_EQ(d.LoadBytes(cut), noImageCount);
      if (noImageCount) {
        EXPECT_EQ(d.LastFault.Fault, TArchiveFault::None);
        continue;
      }
      // A cut this short can't be recognised as the kind at all, so it is reported as a wrong
      // format and not as damage in a section.
      if (n < K::kSignatureBytes) {
        EXPECT_EQ(d.LastFault.Fault, TArchiveFault::Format) << "too short for the signature";
        continue;
      }
      const char* section = n < at.entities ? "the header"
                            : n < at.defs   ? "the entity list"
                            : n < at.images ? "the block definitions"
                                            : "the images";
      EXPECT_EQ(d.LastFault.Fault, TArchiveFault::Damaged);
      const std::string& detail = test::Words(d.LastFault.Detail);
      // rfind with position 0 can match only at the very start, which makes it a prefix test. The
      // size that follows must be the length of the cut data, n, not that of the full file.
      EXPECT_EQ(detail.rfind(std::string("the file ends inside ") + section + " at byte ", 0), 0u)
          << detail;
      EXPECT_NE(detail.find(" of " + std::to_string(n)), std::string::npos) << detail;
    }
  }
}

// A source that runs out of memory once reading passes a given byte.
class StarvedSource : public ByteSource {
 public:
  // Keeps a reference to the bytes, not a copy, so the vector must outlive the source.
  StarvedSource(const std::vector<uint8_t>& bytes, size_t limit) : bytes_(bytes), limit_(limit) {}
  uint64_t size() const override { return bytes_.size(); }
  std::span<const uint8_t> Window(uint64_t offset, size_t want) override {
    // The throw depends on what is asked for, while the window returned is at most 16 bytes unless
    // more is wanted. Handing over all the remaining bytes at once would let a reader run past the
    // limit without coming back here.
    if (offset + want > limit_) throw std::bad_alloc();
    return {bytes_.data() + offset,
            std::min<size_t>(bytes_.size() - offset, std::max<size_t>(want, 16))};
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t limit_;
};

TYPED_TEST(Reader, RunningOutOfMemoryIsNotDamage) {
  Sections at;
  auto full = SmallFile<TypeParam>(700, &at);
  // Ten bytes into the definitions, so the header and the entity list load normally and the
  // exception comes up in a known section. LoadFrom has to turn it into a fault of its own and
  // return false, not let it escape.
  StarvedSource src(full, at.defs + 10);
  ByteReader in(src);
  typename TypeParam::Data d;
  d.BindImageExp = true;
  EXPECT_FALSE(d.LoadFrom(in));
  EXPECT_EQ(d.LastFault.Fault, TArchiveFault::OutOfMemory);
  EXPECT_NE(test::Words(d.LastFault.Detail).find("the block definitions"), std::string::npos)
      << test::Words(d.LastFault.Detail);
  ASSERT_TRUE(d.LoadBytes(full));
  EXPECT_EQ(d.LastFault.Fault, TArchiveFault::None) << "each load starts afresh";
}

TYPED_TEST(Reader, FilesThatCannotBeOpened) {
  test::TempDir dir;
  struct Case {
    std::filesystem::path path;
    std::string detail;
  } cases[] = {
      {dir.path() / (std::string("missing") + TypeParam::kExt),
       std::error_code(ENOENT, std::generic_category()).message()},
      {dir.path(), "not a regular file"},
  };
  for (const auto& c : cases) {
    typename TypeParam::Data d;
    EXPECT_FALSE(d.FileIn(c.path));
    EXPECT_EQ(d.LastFault.Fault, TArchiveFault::Open);
    EXPECT_EQ(test::Words(d.LastFault.Detail), c.detail);
  }
}

// Each case declares far more than its bytes can hold. Loading must stop at the end of the data
// and must not allocate by the declared number.
TYPED_TEST(Reader, HostileCountsAndFloodsFailFast) {
  using K = TypeParam;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* detail;  // how the fault's detail begins
  };
  std::vector<Case> cases;
  {
    JwwBuilder b(600);
    K::Head(b).Count(0xFFFFFFFF).Line(test::MakeLine(0, 0, 1, 1)).DefCount(0);
    cases.push_back(
        {"entity count of 4 billion", b.bytes(), "the file ends inside the entity list"});
  }
  {
    JwwBuilder b(600);
    K::Head(b).Count(0).DefCount(0xFFFFFFF0);
    cases.push_back(
        {"definition count of 4 billion", b.bytes(), "the file ends inside the block definitions"});
  }
  {
    JwwBuilder b(600);
    K::Head(b).Count(0).DefCount(1).Def(1, u"x", 0xFFFFFFFF).Line(test::MakeLine(0, 0, 1, 1));
    cases.push_back({"definition entity count of 4 billion", b.bytes(),
                     "the file ends inside the block definitions"});
  }
  {
    JwwBuilder b(600);
    K::Head(b).Count(1);
    // No class was introduced, so index 5 names nothing and each tag is skipped. None of them
    // fills the one promised entity, and reading goes on through all 400000 bytes until the data
    // ends.
    for (int i = 0; i < 200000; ++i) b.w().u16(0x8005);
    cases.push_back(
        {"tag flood up to the end of the file", b.bytes(), "the file ends inside the entity list"});
  }
  if (K::kImages) {
    {
      JwwBuilder b(700);
      b.Header().Count(0).DefCount(0);
      b.w().i32(0x7FFFFFFF);
      cases.push_back({"image count of 2 billion", b.bytes(), "the file ends inside the images"});
    }
    {
      JwwBuilder b(700);
      b.Header().Count(0).DefCount(0).Images({{u"big.bmp", 0x7FFFFFF0, {1, 2, 3}}});
      cases.push_back({"image larger than the file", b.bytes(), "the file ends inside the images"});
    }
  }
  for (const auto& c : cases) {
    typename K::Data d;
    d.BindImageExr = true;
    EXPECT_FALSE(d.LoadBytes(c.bytes)) << c.what;
    // The entry list may never have room for more entries than the file has bytes. Reserving by
    // the claimed count would ask for over 4 billion entries in the first case.
    EXPECT_LE(d.EntNo.capacity(), c.bytes.size()) << c.what;
    EXPECT_EQ(d.LastFault.Fault, TArchiveFault::Damaged) << c.what;
    EXPECT_EQ(test::Words(d.LastFault.Detail).rfind(c.detail, 0), 0u)
        << c.what << ": " << test::Words(d.LastFault.Detail);
  }
}

TYPED_TEST(Reader, FailedLoadKeepsWhatWasReadAndBuildsTheTree) {
  JwwBuilder b(600);
  // Three entities are promised and two written, with no definition list after them. The insertion
  // of 4 still gets its tree entry, so the tree is built after a failed load as well.
  TypeParam::Head(b).Count(3).Line(test::MakeLine(0, 0, 1, 1)).Block(test::MakeBlock(4));
  typename TypeParam::Data d;
  EXPECT_FALSE(d.LoadBytes(b.bytes()));
  EXPECT_EQ(d.EntLine.size(), 1u);
  EXPECT_EQ(d.EntBlock.size(), 1u);
  EXPECT_EQ(d.EntBlockTree.size(), 1u);
  // EntNo has one entry per promised entity here, while the kind lists hold only what was read.
  // Code that walks EntNo after a failed load must expect kEntNone.
  EXPECT_EQ(d.EntNo.size(), 3u);
  EXPECT_EQ(d.EntNo[2].EntType, kEntNone) << "the unread entry stays empty";
}

TYPED_TEST(Reader, EachLoadStartsFromAnEmptyFile) {
  using K = TypeParam;
  typename K::Data d;
  d.BindImageExr = true;
  // Version 700 is needed for a drawing to have an image, so that BindImage has something to lose
  // in the second load.
  ASSERT_TRUE(d.LoadBytes(SmallFile<K>(700)));
  ASSERT_FALSE(d.EntBlockDef.empty());
  ASSERT_EQ(d.BindImage.empty(), !K::kImages);
  ASSERT_TRUE(d.LoadBytes(test::Empty<K>(600)));
  EXPECT_TRUE(d.EntLine.empty());
  EXPECT_TRUE(d.EntBlockDef.empty());
  EXPECT_TRUE(d.BindImage.empty());
  EXPECT_TRUE(d.BindImageExr) << "the owner's image settings stay";
}

}  // namespace
}  // namespace zumelto
