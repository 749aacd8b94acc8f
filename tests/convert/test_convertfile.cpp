// One-file conversion: the Unicode rule, the version written, dry runs, failures that must
// leave an existing destination alone, bound images, and every corpus file.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "convert/convertfile.h"
#include "support/detailwords.h"
#include "support/filekinds.h"
#include "support/files.h"
#include "support/jwwbuilder.h"
#include "support/modeldiff.h"
#include "support/tempdir.h"
#include "util/encoding.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadBytes;
using test::TempDir;

const std::u16string kGothic = u"ＭＳ ゴシック";

// ConvertJww or ConvertJws, by the data converted into.
auto Convert(TJwwData& d, const TConvSettings& s, const fs::path& src, const fs::path& dest,
             const ConvertOptions& opt = {}) {
  return ConvertJww(d, s, src, dest, opt);
}
auto Convert(TJwsData& d, const TConvSettings& s, const fs::path& src, const fs::path& dest,
             const ConvertOptions& opt = {}) {
  return ConvertJws(d, s, src, dest, opt);
}

template <class K>
class ConvertFile : public ::testing::Test {};
TYPED_TEST_SUITE(ConvertFile, test::FileKinds);

std::string Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string all;
  for (const auto& n : names) all += n + " ";
  return all;
}

// A file of kind K and version 600 with two texts; with unicode, the second is stored in
// Unicode form among code-page strings.
template <class K>
Bytes TwoTexts(bool unicode) {
  return test::Build<K>(600, [&](test::JwwBuilder& b) {
    b.Count(2).Moji(test::MakeMoji(u"ＭＳ 明朝", u"平面図"));
    if (unicode) {
      b.UnicodeMoji(test::MakeMoji(u"Arial", u"x"));
    } else {
      b.Moji(test::MakeMoji(u"Arial", u"x"));
    }
    b.DefCount(0);
  });
}

// A version-700 file of kind K, larger than 1024 bytes, whose texts name a bound image; a
// drawing carries that image.
template <class K>
Bytes WithImage() {
  test::JwwBuilder b(700);
  K::Head(b).Count(20);
  for (int i = 0; i < 20; ++i) b.Moji(test::MakeMoji(u"Arial", u"^@BM%temp%plan.bmp.gz,1,2"));
  b.DefCount(0);
  if (K::kImages) {
    b.Images({{u"plan.bmp.gz", 16, Bytes(16, 0xAB)}});
  } else {
    K::Tail(b);
  }
  return b.bytes();
}

TYPED_TEST(ConvertFile, UnicodeFormExactlyWhenTheSourceHadIt) {
  using K = TypeParam;
  const std::string ext = K::kExt;
  TempDir dir;
  TConvSettings s;
  s.FontOther = u"Ü字体";  // Ü has no code-page form
  for (bool unicode : {false, true}) {
    SCOPED_TRACE(unicode);
    auto src = dir.Write("a" + ext, TwoTexts<K>(unicode));
    auto dest = dir.path() / ("out" + ext);
    typename K::Data d;
    const auto r = Convert(d, s, src, dest);
    ASSERT_TRUE(r.Ok()) << test::Words(r.Detail);
    EXPECT_EQ(r.TextsChanged, 2u);

    typename K::Data back;
    ASSERT_TRUE(back.FileIn(dest));
    EXPECT_EQ(back.MojiEncode, unicode);
    for (const auto& m : back.EntMoji)
      EXPECT_EQ(ToUtf8(m.strFontName), unicode ? "Ü字体" : "?字体");
    // Every string in one form: writing the result again in that form gives the same bytes.
    back.SetFileOutOption(unicode ? kFileOutUnicode : 0);
    Bytes again;
    ASSERT_TRUE(back.SaveBytes(600, again));
    EXPECT_TRUE(again == ReadBytes(dest));
  }
}

TEST(ConvertFile, VersionWrittenAndDryRun) {
  TempDir dir;
  struct Case {
    bool figure;
    int read, request, written;
    bool ok;
  } cases[] = {
      {false, 600, 0, 600, true},   {false, 220, 0, 220, true},  {false, 600, 420, 420, true},
      {false, 420, 700, 700, true}, {false, 600, 219, 0, false}, {false, 600, 701, 0, false},
      {true, 600, 0, 600, true},    {true, 300, 0, 351, true},   {true, 600, 300, 351, true},
      {true, 600, 220, 230, true},  {true, 600, -5, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.figure << " " << c.read << " -> " << c.request);
    auto src = dir.Write("src", c.figure ? test::TextFigure(c.read, u"ＭＳ 明朝")
                                         : test::TextDrawing(c.read, {u"ＭＳ 明朝", u"Arial"}));
    auto dest = dir.path() / "dest";
    fs::remove(dest);
    ConvertOptions opt;
    opt.WriteVersion = c.request;
    TJwwData dw;
    TJwsData ds;
    TFileResult r =
        c.figure ? ConvertJws(ds, {}, src, dest, opt) : ConvertJww(dw, {}, src, dest, opt);
    EXPECT_EQ(r.Ok(), c.ok) << test::Words(r.Detail);
    EXPECT_EQ(std::holds_alternative<std::monostate>(r.Detail), c.ok);
    EXPECT_EQ(FileExist(dest), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.Version, c.read);
    EXPECT_EQ(r.WrittenVersion, c.written);
    int32_t stored = 0;
    Bytes out = ReadBytes(dest);
    std::copy_n(out.begin() + (c.figure ? 200 : 8), 4, reinterpret_cast<uint8_t*>(&stored));
    EXPECT_EQ(stored, c.written);

    // A dry run decides the same but writes nothing.
    fs::remove(dest);
    opt.DryRun = true;
    TFileResult dry =
        c.figure ? ConvertJws(ds, {}, src, dest, opt) : ConvertJww(dw, {}, src, dest, opt);
    EXPECT_TRUE(dry.Ok());
    EXPECT_EQ(dry.WrittenVersion, c.written);
    EXPECT_EQ(dry.TextsChanged, r.TextsChanged);
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_TRUE(dw.EntMoji.empty() && ds.EntMoji.empty());
  }
}

#ifndef _WIN32
// Runs f with writes limited to limit bytes per file, as a full disk would.
template <class F>
void WithFileSizeLimit(rlim_t limit, F f) {
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim = old;
  lim.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &lim);
  f();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
}
#endif

TYPED_TEST(ConvertFile, FailuresKeepTheOldDestinationAndReleaseEverything) {
  using K = TypeParam;
  const std::string ext = K::kExt;
  const std::string names = "bad" + ext + " img" + ext + " old" + ext + " ";
  TempDir dir;
  const Bytes source = WithImage<K>();
  ASSERT_GT(source.size(), 1024u);
  auto src = dir.Write("img" + ext, source);
  auto garbage = dir.Write("bad" + ext, Bytes(300, 'x'));
  auto dest = dir.Write("old" + ext, Bytes{'o', 'l', 'd'});
  typename K::Data d;
  d.BindImageExp = d.BindImageExr = true;

  // A file that does not read: no write at all.
  auto r = Convert(d, {}, garbage, dest);
  EXPECT_FALSE(r.Ok());
  EXPECT_FALSE(std::holds_alternative<std::monostate>(r.Detail));
  EXPECT_TRUE(ReadBytes(dest) == (Bytes{'o', 'l', 'd'}));

#ifndef _WIN32  // Windows has no limit on a process's file size
  // A write that runs out of room after the file (a drawing with its image) was read.
  WithFileSizeLimit(1024, [&] { r = Convert(d, {}, src, dest); });
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Reason, TReason::WriteFailed);
  EXPECT_EQ(test::Words(r.Detail), "File too large") << "the system's reason, not the writer's";
  EXPECT_EQ(r.Version, 700);
  EXPECT_TRUE(ReadBytes(dest) == (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(Names(dir.path()), names) << "no temporary file left";
  EXPECT_TRUE(d.EntMoji.empty() && d.BindImage.empty());
#endif

  // A caller that refuses at the last moment (a backup that failed), once the new bytes
  // are complete: its reason, and nothing written.
  int asked = 0;
  ConvertOptions refuse;
  const std::error_code noRoom = std::make_error_code(std::errc::no_space_on_device);
  refuse.BeforeWrite = [&] {
    ++asked;
    return TResult(TReason::BackupFailed, noRoom);
  };
  r = Convert(d, {}, src, dest, refuse);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(r.Reason, TReason::BackupFailed);
  EXPECT_TRUE(r.Detail == TDetail(noRoom));
  EXPECT_TRUE(ReadBytes(dest) == (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(Names(dir.path()), names) << "no temporary file left";

  // A destination folder that does not exist.
  r = Convert(d, {}, src, dir.path() / "missing" / ("x" + ext));
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(Names(dir.path()), names) << "no folder or file made";

  // Success: a drawing's image goes into the written drawing.
  r = Convert(d, {}, src, dest);
  ASSERT_TRUE(r.Ok()) << test::Words(r.Detail);
  EXPECT_TRUE(d.EntMoji.empty() && d.BindImage.empty());
  typename K::Data back;
  back.BindImageExr = true;
  ASSERT_TRUE(back.FileIn(dest));
  ASSERT_EQ(back.BindImage.size(), K::kImages ? 1u : 0u);
  if (K::kImages) {
    EXPECT_EQ(back.BindImage[0].Fsize, 16);
  }
  EXPECT_EQ(ToUtf8(back.EntMoji[0].strFontName), ToUtf8(kGothic));
}

// A small drawing whose list meets a dimension before any text, in a font no text has, and
// whose one definition holds a text and a dimension: every text of it changes under both
// rule sets below when the switches let it.
Bytes DrawingWithDimensionsEverywhere() {
  auto dim = [](const std::u16string& font) {
    TEntJwwSunpo d{};
    d.att = test::Attr();
    d.Sen = d.Ho1 = d.Ho2 = test::MakeLine(0, 0, 910, 0);
    d.Moji = test::MakeMoji(font, u"910");
    return d;
  };
  test::JwwBuilder b(700);
  b.Header().Count(4).Sunpo(dim(u"Verdana")).Moji(test::MakeMoji(u"Arial", u"平面図"));
  b.Moji(test::MakeMoji(u"Tahoma", u"x")).Sunpo(dim(u"Tahoma"));
  b.DefCount(1).Def(1, u"部品", 2).Moji(test::MakeMoji(u"Tahoma", u"中")).Sunpo(dim(u"Verdana"));
  b.Images({});
  return b.bytes();
}

// A drawing is converted while it is read unless a version is asked for: both ways give
// the same file, the same tally of changes in the same order, the same count of kept texts
// and the same warnings, under either rule set with the dimension and block switches in
// every combination. The big drawing numbers its definitions 9, 5, 7, so its insertions
// are corrected in the temporary file after the list has gone out; its texts, dimensions
// and definitions carry changed, kept and lossy fonts. The small one has a dimension inside
// its definition, which no corpus drawing has; the corpus drawings have definitions with
// and without texts. Whatever the switches, the tally accounts for every text of a file
// once.
TEST(ConvertFile, WhileReadingAndWholeGiveTheSameResult) {
  TempDir dir;
  const Bytes drawing = test::DrawingWithDefsOutOfPlace(30000);
  ASSERT_GT(drawing.size(), 2 * ByteWriter::kWindow);
  const fs::path big = dir.Write("big.jww", drawing);
  const fs::path small = dir.Write("small.jww", DrawingWithDimensionsEverywhere());
  std::vector<fs::path> files = {big, small};
  for (auto& e : fs::directory_iterator(ZUMELTO_CORPUS_DIR))
    if (GetLowerExt(FromPath(e.path().filename())) == u".jww") files.push_back(e.path());
  std::sort(files.begin() + 2, files.end());
  const fs::path sample = fs::path(ZUMELTO_CORPUS_DIR) / "jdu211171__jw_cad__sample.jww";
  ASSERT_TRUE(std::find(files.begin(), files.end(), sample) != files.end());

  TConvSettings lossy;
  lossy.FontOther = u"Ü字体";  // Ü has no code-page form: a warning
  lossy.FontPairs = {{u"Arial", u"ＭＳ 明朝"}, {u"Tahoma", u"Arial"}};
  const std::pair<const char*, TConvSettings> rules[] = {{"defaults", TConvSettings{}},
                                                         {"pairs", lossy}};
  const struct {
    bool dims, blocks;
    size_t smallChanged;  // of the small drawing's six texts
  } switches[] = {{false, false, 2}, {true, false, 4}, {false, true, 3}, {true, true, 6}};
  for (const fs::path& f : files) {
    std::optional<size_t> texts;  // changed and kept, the same in every run
    for (const auto& [what, rule] : rules) {
      for (const auto& sw : switches) {
        SCOPED_TRACE(testing::Message() << f.filename().string() << " " << what << " dimensions "
                                        << sw.dims << " blocks " << sw.blocks);
        TConvSettings s = rule;
        s.Dimensions = sw.dims;
        s.Blocks = sw.blocks;
        TJwwData d;
        d.BindImageExp = true;
        std::vector<uint8_t> window;
        ConvertOptions opt;
        opt.Reuse = &window;
        const TFileResult read = ConvertJww(d, s, f, dir.path() / "read.jww", opt);
        ASSERT_TRUE(read.Ok()) << test::Words(read.Detail);
        opt.WriteVersion = read.Version;
        const TFileResult whole = ConvertJww(d, s, f, dir.path() / "whole.jww", opt);
        ASSERT_TRUE(whole.Ok()) << test::Words(whole.Detail);
        EXPECT_TRUE(test::ReadBytes(dir.path() / "read.jww") ==
                    test::ReadBytes(dir.path() / "whole.jww"));
        EXPECT_EQ(read.TextsChanged, whole.TextsChanged);
        EXPECT_EQ(read.Fonts.Kept, whole.Fonts.Kept);
        ASSERT_EQ(read.Fonts.Changes.size(), whole.Fonts.Changes.size());
        size_t tallied = 0;
        for (size_t i = 0; i < read.Fonts.Changes.size(); ++i) {
          EXPECT_EQ(read.Fonts.Changes[i].From, whole.Fonts.Changes[i].From);
          EXPECT_EQ(read.Fonts.Changes[i].To, whole.Fonts.Changes[i].To);
          EXPECT_EQ(read.Fonts.Changes[i].Texts, whole.Fonts.Changes[i].Texts);
          tallied += read.Fonts.Changes[i].Texts;
        }
        EXPECT_EQ(tallied, read.TextsChanged);
        if (!texts) texts = tallied + read.Fonts.Kept;
        EXPECT_EQ(tallied + read.Fonts.Kept, *texts);
        if (f == small) {
          EXPECT_EQ(read.TextsChanged, sw.smallChanged);
        }
        if (f == big || f == sample) {
          EXPECT_EQ(read.Warnings.size(), s.FontPairs.empty() ? 0u : 1u);
        }
        ASSERT_EQ(read.Warnings.size(), whole.Warnings.size());
        for (size_t i = 0; i < read.Warnings.size(); ++i)
          EXPECT_EQ(read.Warnings[i].Detail, whole.Warnings[i].Detail);
      }
    }
  }
}

// Every corpus file converted with the default rules: each plain text is in "ＭＳ ゴシック",
// and everything else is what a plain load and rewrite in the same version gives.
TYPED_TEST(ConvertFile, EveryCorpusFileWithDefaultSettings) {
  using K = TypeParam;
  using Data = typename K::Data;
  TempDir dir;
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(ZUMELTO_CORPUS_DIR))
    if (GetLowerExt(FromPath(e.path().filename())) == FromUtf8(K::kExt)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  const TConvSettings defaults;
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    const fs::path dest = dir.path() / "out";
    Data d;
    d.BindImageExp = d.BindImageExr = true;
    const auto r = Convert(d, defaults, f, dest);
    ASSERT_TRUE(r.Ok()) << test::Words(r.Detail);
    EXPECT_EQ(r.WrittenVersion, K::Written(r.Version));
    Data got;
    got.BindImageExr = true;
    ASSERT_TRUE(got.FileIn(dest));

    Data plain, want;
    plain.BindImageExp = true;
    ASSERT_TRUE(plain.FileIn(f));
    plain.SetFileOutOption(plain.MojiEncode ? kFileOutUnicode : 0);
    Bytes rewritten;
    ASSERT_TRUE(plain.SaveBytes(plain.Enthd.jwVer, rewritten));
    K::Free(plain);
    want.BindImageExr = true;
    ASSERT_TRUE(want.LoadBytes(rewritten));
    for (auto& m : want.EntMoji) m.strFontName = kGothic;
    EXPECT_EQ(test::FirstDifference(want, got), "");
    EXPECT_EQ(got.MojiEncode, want.MojiEncode);
    EXPECT_EQ(got.Enthd.jwVer, want.Enthd.jwVer);
    for (auto& e : fs::directory_iterator(dir.path()))
      EXPECT_TRUE(e.is_directory() || e.path() == dest) << e.path() << " left behind";
  }
}

}  // namespace
}  // namespace zumelto
