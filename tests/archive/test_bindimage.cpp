// Bound images: the image section, extraction into the work folder, unsafe names, and
// the clean-up of the work files.
#include <gtest/gtest.h>

#include <fstream>

#include "archive/jwwdata.h"
#include "support/jwwbuilder.h"
#include "support/tempdir.h"

namespace zumelto {
namespace {

using test::JwwBuilder;
using test::TempDir;
namespace fs = std::filesystem;

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

std::vector<uint8_t> WithImages(int v, const std::vector<JwwBuilder::Image>& images) {
  JwwBuilder b(v);
  b.Header().Count(0).DefCount(0).Images(images);
  return b.bytes();
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

struct Work {
  TempDir dir;
  fs::path folder = dir.path() / "TEMP";
  Work() { fs::create_directories(folder); }
  void Setup(TJwwData& d, bool exp, bool exr) {
    d.BindImageFolder = folder;
    d.BindImageExp = exp;
    d.BindImageExr = exr;
  }
  size_t Files() const {
    size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(dir.path())) n += e.is_regular_file();
    return n;
  }
};

TEST(BindImage, ExtractsEachImageIntoTheWorkFolder) {
  Work w;
  auto big = Pattern(5000);
  TJwwData d;
  w.Setup(d, true, true);
  ASSERT_TRUE(d.LoadBytes(WithImages(700, {{u"plan.bmp.gz", 5000, big},
                                            {u"", 100, {}},  // no data follows
                                            {u"写真.jpg", 3, {9, 8, 7}},
                                            {u"none.png", 0, {}}})))
      << d.LastError;
  ASSERT_EQ(d.BindImage.size(), 4u);
  EXPECT_EQ(d.BindImage[0].Fname, u"plan.bmp.gz");
  EXPECT_EQ(d.BindImage[0].Fsize, 5000);
  EXPECT_FALSE(d.BindImage[0].exf);
  EXPECT_EQ(d.BindImage[1].Fsize, 100);
  EXPECT_EQ(ReadAll(w.folder / "plan.bmp.gz"), big);
  EXPECT_EQ(ReadAll(w.folder / u8"写真.jpg"), (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_FALSE(fs::exists(w.folder / "none.png"));
  EXPECT_EQ(w.Files(), 2u);
}

// FileIn reads through a window far smaller than these images; an image that spans
// several windows must arrive whole, and one cut short must fail the load.
TEST(BindImage, FileInReadsImagesLargerThanItsReadWindow) {
  Work w;
  auto big = Pattern(700 * 1024 + 13);
  auto bytes = WithImages(700, {{u"site.jpg", int32_t(big.size()), big}, {u"b.png", 3, {1, 2, 3}}});
  const fs::path file = w.dir.path() / "big.jww";
  for (size_t keep : {bytes.size(), bytes.size() - 200 * 1024}) {
    {
      std::ofstream f(file, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(keep));
    }
    SCOPED_TRACE(keep);
    TJwwData d;
    w.Setup(d, true, true);
    if (keep < bytes.size()) {
      EXPECT_FALSE(d.FileIn(file));
      continue;
    }
    ASSERT_TRUE(d.FileIn(file)) << d.LastError;
    ASSERT_EQ(d.BindImage.size(), 2u);
    EXPECT_EQ(ReadAll(w.folder / "site.jpg"), big);
    EXPECT_EQ(ReadAll(w.folder / "b.png"), (std::vector<uint8_t>{1, 2, 3}));
    JwwDataFree(d);
  }
}

TEST(BindImage, FlagsDecideWhatIsReadAndWritten) {
  auto bytes = WithImages(700, {{u"a.bmp", 4, {1, 2, 3, 4}}});
  struct Case {
    bool exp, exr;
    size_t listed, files;
  } cases[] = {{true, false, 1, 1}, {false, true, 1, 0}, {false, false, 0, 0}};
  for (const auto& c : cases) {
    Work w;
    TJwwData d;
    w.Setup(d, c.exp, c.exr);
    ASSERT_TRUE(d.LoadBytes(bytes));
    EXPECT_EQ(d.BindImage.size(), c.listed);
    EXPECT_EQ(w.Files(), c.files);
  }
  // Before version 700 nothing after the definitions is read.
  Work w;
  TJwwData d;
  w.Setup(d, true, true);
  auto old = WithImages(699, {{u"a.bmp", 4, {1, 2, 3, 4}}});
  ASSERT_TRUE(d.LoadBytes(old));
  EXPECT_TRUE(d.BindImage.empty());
  EXPECT_EQ(d.ConsumedBytes, old.size() - 4 - 6 - 4 - 4);
  ASSERT_TRUE(d.LoadBytes(WithImages(700, {})));
  EXPECT_TRUE(d.BindImage.empty());
}

TEST(BindImage, UnsafeNamesAreListedButNeverWritten) {
  Work w;
  TJwwData d;
  w.Setup(d, true, true);
  std::vector<JwwBuilder::Image> images;
  for (auto name : {u"../escape.bmp", u"..\\escape.bmp", u"sub/x.bmp", u"C:x.bmp", u"..",
                    u"/abs.bmp"})
    images.push_back({name, 3, {1, 2, 3}});
  images.push_back({u"ok.bmp", 2, {5, 6}});
  ASSERT_TRUE(d.LoadBytes(WithImages(700, images))) << "the load goes on past them";
  EXPECT_EQ(d.BindImage.size(), images.size());
  EXPECT_EQ(w.Files(), 1u) << "only ok.bmp, nothing outside the work folder";
  EXPECT_TRUE(fs::exists(w.folder / "ok.bmp"));
  // The clean-up does not touch files that unsafe names point at either.
  std::ofstream(w.dir.path() / "escape.bmp") << "keep";
  d.BindImageDeleteGzFile();
  d.BindImageDeleteNonGzFile();
  EXPECT_TRUE(fs::exists(w.dir.path() / "escape.bmp"));
  EXPECT_FALSE(fs::exists(w.folder / "ok.bmp"));
}

TEST(BindImage, ExtractionReplacesAFileButNotThroughALink) {
  Work w;
  fs::path outside = w.dir.path() / "victim.txt";
  std::ofstream(outside) << "precious";
  fs::create_symlink(outside, w.folder / "a.bmp");
  TJwwData d;
  w.Setup(d, true, true);
  ASSERT_TRUE(d.LoadBytes(WithImages(700, {{u"a.bmp", 2, {1, 2}}})));
  EXPECT_EQ(ReadAll(outside), (std::vector<uint8_t>{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  EXPECT_FALSE(fs::is_symlink(w.folder / "a.bmp"));
  EXPECT_EQ(ReadAll(w.folder / "a.bmp"), (std::vector<uint8_t>{1, 2}));
}

TEST(BindImage, CleanUpRemovesWorkFilesAndTheirUnpackedForms) {
  Work w;
  TJwwData d;
  w.Setup(d, true, true);
  ASSERT_TRUE(d.LoadBytes(WithImages(700, {{u"plan.bmp.gz", 1, {1}},
                                            {u"PHOTO.JPG.GZ", 1, {2}},
                                            {u"logo.bmp", 1, {3}}})));
  // Unpacked copies as a viewer would leave them.
  std::ofstream(w.folder / "plan.bmp") << "x";
  std::ofstream(w.folder / "PHOTO.JPG") << "x";
  std::ofstream(w.folder / "other.bmp") << "x";
  d.BindImageDeleteGzFile();
  EXPECT_FALSE(fs::exists(w.folder / "plan.bmp.gz"));
  EXPECT_FALSE(fs::exists(w.folder / "PHOTO.JPG.GZ")) << "upper-case .GZ counts as compressed";
  EXPECT_TRUE(fs::exists(w.folder / "logo.bmp"));
  d.BindImageDeleteNonGzFile();
  EXPECT_FALSE(fs::exists(w.folder / "plan.bmp"));
  EXPECT_FALSE(fs::exists(w.folder / "PHOTO.JPG"));
  EXPECT_FALSE(fs::exists(w.folder / "logo.bmp"));
  EXPECT_TRUE(fs::exists(w.folder / "other.bmp"));
  d.DataFree();
  d.BindImageInit();
  EXPECT_TRUE(d.BindImage.empty());
  EXPECT_EQ(d.BindImageFolder, w.folder) << "clearing keeps the owner's folder";
}

TEST(BindImage, SafeNameRules) {
  struct Case {
    std::u16string name;
    bool safe;
  } cases[] = {{u"plan.bmp", true}, {u"a..b.bmp", true}, {u"図面 1.png", true},
               {u"", false},        {u".", false},       {u"..", false},
               {u"a/b", false},     {u"a\\b", false},    {u"D:b", false},
               {u"a\x01", false}};
  for (const auto& c : cases) EXPECT_EQ(IsSafeImageName(c.name), c.safe);
}

}  // namespace
}  // namespace zumelto
