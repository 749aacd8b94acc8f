// The font usage report: counting the fonts of drawings and figures, the grid rows, and
// which selected names it reads.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "convert/fontreport.h"
#include "support/detailwords.h"
#include "support/filekinds.h"
#include "support/jwwbuilder.h"
#include "support/tempdir.h"
#include "util/encoding.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::JwwBuilder;
using test::MakeMoji;
using test::TempDir;
using Row = std::array<std::u16string, 6>;  // as the grid shows it

const std::u16string kGothic = u"ＭＳ ゴシック";
const std::u16string kMincho = u"ＭＳ 明朝";

// The font name sits in the dimension's nested text, so the report has to look inside Moji to
// count a dimension. Everything else stays zero from the value initialisation.
TEntJwwSunpo Dim(const std::u16string& font) {
  TEntJwwSunpo s{};
  s.att = test::Attr();
  s.Moji = MakeMoji(font, u"1000");
  return s;
}

// Flattens the report into plain arrays so that a whole grid compares in one EXPECT_EQ. The four
// cells after the file and font names count texts, dimensions, block texts and block dimensions,
// in that order.
std::vector<Row> Grid(const std::vector<TFileFonts>& files) {
  std::vector<Row> rows;
  for (const auto& r : BuildFontReport(files))
    rows.push_back({r.FileName, r.FontName, r.Cells[0], r.Cells[1], r.Cells[2], r.Cells[3]});
  return rows;
}

// 3 texts in Gothic, 1 in Mincho, 2 dimensions in Gothic; a block definition with a text
// in Arial and a dimension in Gothic; a second definition with one more Arial text; in a
// drawing of version 700, two images.
template <class K>
std::vector<uint8_t> MixedFile(int ver) {
  JwwBuilder b(ver);
  K::Head(b).Count(6);
  b.Moji(MakeMoji(kGothic, u"a")).Moji(MakeMoji(kGothic, u"b")).Moji(MakeMoji(kMincho, u"c"));
  b.Moji(MakeMoji(kGothic, u"d")).Sunpo(Dim(kGothic)).Sunpo(Dim(kGothic));
  b.DefCount(2);
  b.Def(1, u"窓", 2).Moji(MakeMoji(u"Arial", u"x")).Sunpo(Dim(kGothic));
  b.Def(2, u"扉", 1).Moji(MakeMoji(u"Arial", u"y"));
  if (K::kImages && ver >= 700) b.Images({{u"pic.bmp", 3, {1, 2, 3}}, {u"pic.jpg.gz", 2, {9, 9}}});
  return b.bytes();
}
std::vector<uint8_t> MixedDrawing(int ver) { return MixedFile<test::DrawingKind>(ver); }

template <class K>
class FontReport : public ::testing::Test {};
TYPED_TEST_SUITE(FontReport, test::FileKinds);

TYPED_TEST(FontReport, CountsEveryKindInFirstMetOrder) {
  const std::string name = std::string("plan") + TypeParam::kExt;
  TempDir dir;
  for (int ver : {351, 600, 700}) {
    const fs::path file = dir.Write(name, MixedFile<TypeParam>(ver));
    const TFileFonts f = CountFontsFile(file);
    EXPECT_TRUE(f.Ok()) << ver;
    EXPECT_EQ(Grid({f}), (std::vector<Row>{
                             {FromUtf8(name), kGothic, u"3", u"2", u"", u"1"},
                             {u"", kMincho, u"1", u"", u"", u""},
                             {u"", u"Arial", u"", u"", u"2", u""},
                         }))
        << ver;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "nothing written";
  }
}

// Cut inside the last block text: what was read before the damage still counts.
TYPED_TEST(FontReport, ADamagedFileCountsWhatWasReadBeforeTheDamage) {
  TempDir dir;
  std::vector<uint8_t> cut = MixedFile<TypeParam>(600);
  cut.resize(cut.size() - 8);
  TFileFonts damaged = CountFontsFile(dir.Write(std::string("cut") + TypeParam::kExt, cut));
  EXPECT_EQ(damaged.Result.Reason, TReason::Damaged);
  EXPECT_NE(test::Words(damaged.Result.Detail).find("ends inside"), std::string::npos)
      << test::Words(damaged.Result.Detail);
  ASSERT_FALSE(damaged.Fonts.empty());
  EXPECT_EQ(damaged.Fonts[0].Font, kGothic);
  EXPECT_EQ(damaged.Fonts[0].Counts[0], 3);
}

TEST(FontReport, RowsOfSeveralFiles) {
  TempDir dir;
  JwwBuilder none(600);
  // A drawing with a line but no text at all. It still gets one row, with only the file name
  // filled in, so no selected file drops out of the grid.
  none.Header().Count(1).Line(test::MakeLine(0, 0, 1, 1)).DefCount(0);
  JwwBuilder same(420);
  same.Header().Count(2).Moji(MakeMoji(kGothic, u"a")).Sunpo(Dim(kGothic)).DefCount(0);
  // A text without a font name keeps its own row and is not added to the next font.
  JwwBuilder blank(600);
  blank.Header().Count(2).Moji(MakeMoji(u"", u"a")).Moji(MakeMoji(kMincho, u"b")).DefCount(0);

  std::vector<TFileFonts> files;
  for (auto [name, bytes] :
       {std::pair{"a.jww", MixedDrawing(600)}, std::pair{"none.jww", none.bytes()},
        std::pair{"same.JWW", same.bytes()}, std::pair{"blank.jww", blank.bytes()}})
    files.push_back(CountFontsFile(dir.Write(name, bytes)));

  // Rows follow the order of the files, and fonts are not merged across files: Gothic appears
  // under both a.jww and same.JWW. The first row of blank.jww differs from the none.jww row only
  // by its count of 1.
  EXPECT_EQ(Grid(files), (std::vector<Row>{
                             {u"a.jww", kGothic, u"3", u"2", u"", u"1"},
                             {u"", kMincho, u"1", u"", u"", u""},
                             {u"", u"Arial", u"", u"", u"2", u""},
                             {u"none.jww", u"", u"", u"", u"", u""},
                             {u"same.JWW", kGothic, u"1", u"1", u"", u""},
                             {u"blank.jww", u"", u"1", u"", u"", u""},
                             {u"", kMincho, u"1", u"", u"", u""},
                         }));
}

TEST(FontReport, FilesOfOtherTypesHaveARowWithoutFonts) {
  TempDir dir;
  const struct {
    const char* name;
    TReason reason;
  } others[] = {{"old.jwc", TReason::NotConvertible},
                {"missing.jww", TReason::Unreadable},
                {"garbage.jws", TReason::NotDrawing}};
  for (const auto& [name, reason] : others) {
    if (std::string(name) != "missing.jww") dir.Write(name, {1, 2, 3});
    const TFileFonts f = CountFontsFile(dir.path() / name);
    EXPECT_EQ(f.Result.Reason, reason) << name;
    EXPECT_EQ(Grid({f}), (std::vector<Row>{{FromUtf8(name), u"", u"", u"", u"", u""}})) << name;
  }
}

TEST(FontReport, SelectionKeepsDrawingsAndFigures) {
  // The extension is compared without regard to case and the order of the selection is kept. The
  // bare name "jww" has no extension and is dropped.
  EXPECT_EQ(FontReportSelection({u"a.JWW", u"b.jwc", u"c.jws", u"d.jwk", u"e.txt", u"jww"}),
            (std::vector<std::u16string>{u"a.JWW", u"c.jws"}));
  EXPECT_TRUE(FontReportSelection({u"x.jwc", u"y.jwk"}).empty());
}

// Real files, counted by hand as well: each holds one font name, whose bytes are found as
// often before its first block definition as it has texts, and as often after it as its
// definitions have, and no dimension at all. Every other file of the corpus is read to
// its end.
TEST(FontReport, CountsRealFilesExactly) {
  const struct {
    const char* file;
    std::array<int32_t, 4> counts;  // of kGothic: texts, dimensions, block texts, block dims
  } known[] = {
      {"jdu211171__jw_cad__sample.jww", {64, 0, 2, 0}},                // drawing, 700
      {"jdu211171__jw_cad__文字部品__図面　名称.jws", {1, 0, 15, 0}},  // figure, 700
      {"jdu211171__jw_cad__文字部品__jDE.jws", {0, 0, 12, 0}},         // figure, 351
  };
  const fs::path corpus = ZUMELTO_CORPUS_DIR;
  for (const auto& k : known) {
    SCOPED_TRACE(k.file);
    const TFileFonts f = CountFontsFile(corpus / ToPath(FromUtf8(k.file)));
    EXPECT_TRUE(f.Ok()) << test::Words(f.Result.Detail);
    EXPECT_EQ(f.File, FromUtf8(k.file));
    ASSERT_EQ(f.Fonts.size(), 1u);
    EXPECT_TRUE(f.Fonts[0].Font == kGothic) << ToUtf8(f.Fonts[0].Font);
    EXPECT_EQ(f.Fonts[0].Counts, k.counts);
  }
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const TFileFonts f = CountFontsFile(entry.path());
    EXPECT_TRUE(f.Ok()) << entry.path().filename() << ": " << test::Words(f.Result.Detail);
  }
}

}  // namespace
}  // namespace zumelto
