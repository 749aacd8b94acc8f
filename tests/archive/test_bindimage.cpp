// Bound images: the image section read with or without the bytes, every entry written back
// as read, and the writes that must fail rather than lose an image.
#include <gtest/gtest.h>

#include <fstream>

#include "archive/jwwdata.h"
#include "support/detailwords.h"
#include "support/files.h"
#include "support/jwwbuilder.h"
#include "support/tempdir.h"

namespace zumelto {
namespace {

using test::JwwBuilder;
using test::TempDir;
namespace fs = std::filesystem;
using test::Bytes;

// Builds small version 700 drawings in memory, loads them under the two image flags, and checks
// the image list, the bytes consumed and what a rewrite gives back. WithImages makes the input and
// Loaded turns it into a TJwwData; the tests then inspect that object, or save it and load the
// result again. The flags live on the object and have to be set before the load. Pattern fills
// each image with repeatable bytes, and its seed makes one image differ from the next, so swapped
// data shows up in a comparison.
Bytes Pattern(size_t n, uint8_t seed = 3) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + seed);
  return v;
}

// With zero entities and zero definitions the image section comes straight after the two counts.
// An empty list still writes its four-byte count, which the offset arithmetic in the tests relies
// on.
Bytes WithImages(int v, const std::vector<JwwBuilder::Image>& images) {
  JwwBuilder b(v);
  b.Header().Count(0).DefCount(0).Images(images);
  return b.bytes();
}

// A failed load is reported with EXPECT because ASSERT needs a function returning void; the caller
// then still gets the object, with whatever the load left in it.
TJwwData Loaded(const Bytes& bytes, bool exp, bool exr) {
  TJwwData d;
  d.BindImageExp = exp;
  d.BindImageExr = exr;
  EXPECT_TRUE(d.LoadBytes(bytes)) << test::Words(d.LastFault.Detail);
  return d;
}

TEST(BindImage, FlagsDecideWhatIsRead) {
  const auto big = Pattern(5000);
  // The second entry states a size of 100 but has no name and no bytes. A reader that trusted the
  // size would swallow the entries behind it, so the later names check that as well.
  const auto bytes = WithImages(700, {{u"plan.bmp.gz", 5000, big},
                                      {u"", 100, {}},  // no data follows
                                      {u"写真.jpg", 3, {9, 8, 7}},
                                      {u"none.png", 0, {}}});
  // BindImageExp wins when both flags are set: the bytes are kept. BindImageExr alone lists names
  // and sizes with empty Data, and with neither flag the list stays empty and BindImageUnread is
  // set.
  struct Case {
    bool exp, exr;
    size_t listed;
    bool withBytes, unread;
  } cases[] = {{true, false, 4, true, false},
               {true, true, 4, true, false},
               {false, true, 4, false, false},
               {false, false, 0, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "exp " << c.exp << " exr " << c.exr);
    TJwwData d = Loaded(bytes, c.exp, c.exr);
    ASSERT_EQ(d.BindImage.size(), c.listed);
    EXPECT_EQ(d.BindImageUnread, c.unread);
    // The drawing without images ends in its four-byte image count, so its size less 4 is the
    // offset at which the section begins in the other file too.
    const size_t sectionAt = WithImages(700, {}).size() - 4;
    EXPECT_EQ(d.ConsumedBytes, c.listed ? bytes.size() : sectionAt)
        << "without a flag the section is not read";
    // Nothing was listed, so the indexing below would run past an empty vector.
    if (!c.listed) continue;
    EXPECT_EQ(d.BindImage[0].Fname, u"plan.bmp.gz");
    EXPECT_EQ(d.BindImage[0].Fsize, 5000);
    EXPECT_EQ(d.BindImage[1].Fsize, 100);
    EXPECT_EQ(d.BindImage[2].Fname, u"写真.jpg");
    EXPECT_EQ(d.BindImage[0].Data, c.withBytes ? big : Bytes{});
    EXPECT_EQ(d.BindImage[2].Data, c.withBytes ? (Bytes{9, 8, 7}) : Bytes{});
    EXPECT_TRUE(d.BindImage[1].Data.empty() && d.BindImage[3].Data.empty());
  }
  // Before version 700 nothing after the definitions is read; no images is not "unread".
  auto old = WithImages(699, {{u"a.bmp", 4, {1, 2, 3, 4}}});
  TJwwData d = Loaded(old, true, true);
  EXPECT_TRUE(d.BindImage.empty());
  // The unread tail is the image count (4), the name "a.bmp" with its length byte (6), the stored
  // size (4) and the data (4): 18 bytes in all.
  EXPECT_EQ(d.ConsumedBytes, old.size() - 4 - 6 - 4 - 4);
  // A count of zero leaves nothing behind, so BindImageUnread stays false even though neither flag
  // asked for the section.
  d = Loaded(WithImages(700, {}), false, false);
  EXPECT_FALSE(d.BindImageUnread);
}

// FileIn reads through a window far smaller than these images; an image that spans
// several windows must arrive whole, and one cut short must fail the load.
TEST(BindImage, FileInReadsImagesLargerThanItsReadWindow) {
  TempDir dir;
  auto big = Pattern(700 * 1024 + 13);
  auto bytes = WithImages(700, {{u"site.jpg", int32_t(big.size()), big}, {u"b.png", 3, {1, 2, 3}}});
  const fs::path file = dir.path() / "big.jww";
  // The second pass cuts 204800 bytes: the whole 13-byte entry of b.png and the last 204787 bytes
  // of site.jpg, which keeps 512026 of its 716813. The end of the file therefore falls inside
  // image data, not in a name or size.
  for (size_t keep : {bytes.size(), bytes.size() - 200 * 1024}) {
    {
      // The inner scope closes the stream, so the bytes are on file before FileIn opens it.
      // Truncation keeps the shorter second pass from ending in the tail of the first.
      std::ofstream f(file, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(keep));
    }
    SCOPED_TRACE(keep);
    TJwwData d;
    d.BindImageExp = true;
    if (keep < bytes.size()) {
      EXPECT_FALSE(d.FileIn(file));
      EXPECT_EQ(d.LastFault.Fault, TArchiveFault::Damaged);
      EXPECT_NE(test::Words(d.LastFault.Detail).find("inside the images"), std::string::npos)
          << test::Words(d.LastFault.Detail);
      continue;
    }
    ASSERT_TRUE(d.FileIn(file)) << test::Words(d.LastFault.Detail);
    ASSERT_EQ(d.BindImage.size(), 2u);
    EXPECT_EQ(d.BindImage[0].Data, big);
    EXPECT_EQ(d.BindImage[1].Data, (Bytes{1, 2, 3}));
    JwwDataFree(d);
    EXPECT_TRUE(d.BindImage.empty());
    EXPECT_TRUE(d.BindImageExp) << "the owner's flags stay";
  }
  // A default-constructed iterator is the end of the listing, so the distance counts directory
  // entries. Both passes wrote the same path, hence one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "no file but the input";
}

// Names no file system would take, twins that only differ in case, an image no text names
// and entries without data: all go out again, in order, with their bytes.
TEST(BindImage, EveryEntrySurvivesARewriteByteForByte) {
  // 300 characters, more than the one-byte length form can announce, so this name also exercises
  // the longer length prefix.
  const std::u16string longName = std::u16string(296, u'n') + u".jpg";
  std::vector<JwwBuilder::Image> images = {
      {u"Dup.jpg", 4, Pattern(4, 1)},
      {u"DUP.JPG", 5, Pattern(5, 2)},
      {longName, 300, Pattern(300, 3)},
      {u"sub/x.bmp", 3, Pattern(3, 4)},
      {u"..\\up.bmp", 3, Pattern(3, 5)},
      {u"../up.bmp", 3, Pattern(3, 6)},
      {u"..", 2, Pattern(2, 7)},
      {u"C:x.bmp", 2, Pattern(2, 8)},
      {u"orphan.png", 6, Pattern(6, 9)},
      {u"", 100, {}},
      {u"empty.bmp", 0, {}},
      {u"写真.jpg.gz", 7, Pattern(7, 10)},
  };
  for (int opt : {0, kFileOutUnicode}) {
    SCOPED_TRACE(opt);
    JwwBuilder b(700, opt);
    b.Header().Count(1).Moji(test::MakeMoji(u"F", u"^@BM%temp%Dup.jpg,1,2")).DefCount(0);
    // One more than the table holds, for the entry with the NUL that is appended by hand below.
    b.w().i32(int32_t(images.size() + 1));
    for (const auto& im : images) {
      WriteArchiveString(b.w(), im.name, opt);
      b.w().i32(im.size);
      b.w().bytes(im.data);
    }
    // Last, an entry whose stored name holds a NUL, in code-page form.
    const Bytes nulData = Pattern(9, 11);
    // The leading 7 is the length byte, covering 'a', the NUL and "b.jpg". It is written in this
    // form in the Unicode run too, so that input mixes both string forms.
    b.w().bytes(Bytes{7, 'a', 0, 'b', '.', 'j', 'p', 'g'});
    b.w().i32(9);
    b.w().bytes(nulData);
    const Bytes& raw = b.bytes();

    TJwwData a = Loaded(raw, true, false);
    ASSERT_EQ(a.BindImage.size(), images.size() + 1);
    Bytes out;
    a.SetFileOutOption(opt);
    ASSERT_TRUE(a.SaveBytes(700, out)) << test::Words(a.LastFault.Detail);
    TJwwData back = Loaded(out, true, false);
    // The option belongs to each object. Without setting it here the second rewrite could use
    // another string form than the first and the comparison of the two would mean nothing.
    back.SetFileOutOption(opt);
    ASSERT_EQ(back.BindImage.size(), images.size() + 1);
    for (size_t i = 0; i < images.size(); ++i) {
      EXPECT_EQ(back.BindImage[i].Fname, images[i].name) << i;
      EXPECT_EQ(back.BindImage[i].Fsize, images[i].size) << i;
      EXPECT_EQ(back.BindImage[i].Data, images[i].data) << i;
    }
    // Compared with the first load instead of a literal, so the test does not fix how a NUL
    // appears in the name, only that a rewrite keeps it.
    EXPECT_EQ(back.BindImage.back().Fname, a.BindImage.back().Fname) << "the name as read";
    EXPECT_EQ(back.BindImage.back().Data, nulData);
    EXPECT_EQ(back.EntMoji[0].str, u"^@BM%temp%Dup.jpg,1,2") << "references stay as they are";
    Bytes again;
    ASSERT_TRUE(back.SaveBytes(700, again));
    EXPECT_TRUE(again == out) << "a second rewrite changes nothing";
  }
}

TEST(BindImage, WritesThatWouldLoseAnImageFail) {
  const auto bytes = WithImages(700, {{u"a.bmp", 4, {1, 2, 3, 4}}, {u"b.bmp", 0, {}}});
  // The last row breaks two rules at once, unread images and a version below 700; the expected
  // detail shows that the unread images are reported first.
  struct Case {
    const char* what;
    bool exp, exr;
    int ver;
    const char* detail;  // empty: the write succeeds
  } cases[] = {
      {"read with the bytes", true, false, 700, ""},
      {"written below 700", true, true, 600, "need version 700"},
      {"read without the bytes", false, true, 700, "without its bytes"},
      {"not read at all", false, false, 700, "were not read"},
      {"not read at all, below 700", false, false, 600, "were not read"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TJwwData d = Loaded(bytes, c.exp, c.exr);
    Bytes out;
    const fs::path target = dir.path() / "out.jww";
    const bool ok = *c.detail == 0;
    EXPECT_EQ(d.SaveBytes(c.ver, out), ok);
    // FileOut runs after SaveBytes, so the fault examined below is the one FileOut left. A refused
    // write must also leave no file at the target.
    EXPECT_EQ(d.FileOut(target, c.ver), ok);
    EXPECT_EQ(fs::exists(target), ok);
    // Clears the way for the next case, whose exists check would otherwise see this file. Removing
    // a path that is not there is no error.
    fs::remove(target);
    if (ok) {
      EXPECT_EQ(d.LastFault.Fault, TArchiveFault::None);
      continue;
    }
    EXPECT_EQ(d.LastFault.Fault, TArchiveFault::Image);
    EXPECT_NE(test::Words(d.LastFault.Detail).find(c.detail), std::string::npos)
        << test::Words(d.LastFault.Detail);
  }
  // Bytes that do not match the stored size, and entries without data that need none.
  TJwwData d = Loaded(bytes, true, false);
  // The stored size remains 4 while Data shrinks to 3 bytes, a mismatch the writer has to refuse.
  d.BindImage[0].Data.pop_back();
  Bytes out;
  EXPECT_FALSE(d.SaveBytes(700, out));
  EXPECT_NE(test::Words(d.LastFault.Detail).find("holds 3 bytes"), std::string::npos)
      << test::Words(d.LastFault.Detail);
  // Loaded without bytes, yet nothing is missing: one entry has no name and the other has size 0,
  // so neither had data to lose and the save goes through.
  TJwwData listOnly = Loaded(WithImages(700, {{u"", 9, {}}, {u"c.bmp", 0, {}}}), false, true);
  ASSERT_TRUE(listOnly.SaveBytes(700, out)) << test::Words(listOnly.LastFault.Detail);
  EXPECT_EQ(Loaded(out, false, true).BindImage.size(), 2u);
}

}  // namespace
}  // namespace zumelto
