// The preview of a file before and after a conversion: the "after" fonts are those the
// conversion writes, text by text, and a file that cannot be read shows nothing but why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "convert/convertfile.h"
#include "convert/preview.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using namespace zumelto;

namespace {

// Every drawing of the corpus and every eighth figure.
std::vector<fs::path> SomeCorpusFiles() {
  std::vector<fs::path> all;
  for (auto& e : fs::directory_iterator(ZUMELTO_CORPUS_DIR)) all.push_back(e.path());
  // A directory is listed in no set order. Sorting makes the choice of every eighth figure the
  // same wherever the test runs.
  std::sort(all.begin(), all.end());
  std::vector<fs::path> files;
  size_t figures = 0;
  for (const auto& p : all) {
    const std::u16string ext = GetLowerExt(FromPath(p.filename()));
    // The && keeps figures++ from running for other files, so the count is of figures alone and
    // the 1st, 9th, 17th and so on are taken.
    if (ext == u".jww" || (ext == u".jws" && figures++ % 8 == 0)) files.push_back(p);
  }
  return files;
}

std::vector<std::u16string> FontsOfTexts(const TDisplayList& list) {
  std::vector<std::u16string> fonts;
  // Fonts are compared by name, since t.font is an index into its own list's Fonts and says
  // nothing in another list.
  for (const auto& t : list.Texts) fonts.push_back(list.Fonts[t.font]);
  return fonts;
}

// The display list of a file as written.
TDisplayList ListOf(const fs::path& file) {
  if (GetLowerExt(FromPath(file.filename())) == u".jww") {
    TJwwData d;
    d.BindImageExr = true;
    EXPECT_TRUE(d.FileIn(file)) << file;
    return BuildDisplayList(d);
  }
  TJwsData d;
  EXPECT_TRUE(d.FileIn(file)) << file;
  return BuildDisplayList(d);
}

// The options hold the address of rules, not a copy, so the settings must outlive the call that
// uses them.
TPreviewOptions After(const TConvSettings& rules) {
  TPreviewOptions o;
  o.Rules = &rules;
  return o;
}

TConvSettings Rules(bool switches) {
  TConvSettings s;
  s.Mode = TRuleMode::Pairs;
  s.FontPairs = {{u"ＭＳ ゴシック", u"ＭＳ 明朝"}};
  s.FontOther = u"ＭＳ Ｐゴシック";
  // One argument sets both switches, so the tests cover both off and both on, not one without the
  // other.
  s.Dimensions = s.Blocks = switches;
  return s;
}

}  // namespace

TEST(Preview, AfterShowsTheFontsTheConversionWritesTextByText) {
  test::TempDir tmp;
  for (bool switches : {false, true}) {
    const TConvSettings rules = Rules(switches);
    for (const fs::path& src : SomeCorpusFiles()) {
      SCOPED_TRACE(src.filename().string() + (switches ? " with both switches" : ""));
      const TPreview p = PreviewFile(src, After(rules));
      ASSERT_TRUE(p.Ok());

      // The folder serves both passes of the outer loop, so the second pass converts over the
      // files that the first one left.
      const fs::path dest = tmp.path() / src.filename();
      TFileResult written;
      if (GetLowerExt(FromPath(src.filename())) == u".jww") {
        TJwwData d;
        d.BindImageExp = true;
        written = ConvertJww(d, rules, src, dest);
      } else {
        TJwsData d;
        written = ConvertJws(d, rules, src, dest);
      }
      ASSERT_TRUE(written.Converted());

      // Each side of the preview is held against a file read by itself: Before against the source,
      // After against what the conversion has just written.
      EXPECT_EQ(FontsOfTexts(p.Before), FontsOfTexts(ListOf(src)));
      const std::vector<std::u16string> after = FontsOfTexts(p.After);
      EXPECT_EQ(after, FontsOfTexts(ListOf(dest)));

      // Only the fonts differ between the views, and the marks are exactly where they do.
      ASSERT_EQ(p.Before.Texts.size(), p.After.Texts.size());
      // The loop below uses one index for all the lists, so their sizes have to agree before it
      // starts.
      ASSERT_EQ(p.Changed.size(), p.After.Texts.size());
      const std::vector<std::u16string> before = FontsOfTexts(p.Before);
      for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(p.Before.Texts[i].Start, p.After.Texts[i].Start);
        EXPECT_EQ(p.Before.Texts[i].Str, p.After.Texts[i].Str);
        // The mark follows the names, not whether a rule applied: a text given the font it already
        // had counts as not changed.
        EXPECT_EQ(p.Changed[i] != 0, before[i] != after[i]) << i;
      }

      // And the line under the picture counts what the conversion counted.
      ASSERT_EQ(p.Fonts.Changes.size(), written.Fonts.Changes.size());
      // The changes have to come in the same order as well, since they are compared index by
      // index.
      for (size_t i = 0; i < p.Fonts.Changes.size(); ++i) {
        EXPECT_EQ(p.Fonts.Changes[i].From, written.Fonts.Changes[i].From);
        EXPECT_EQ(p.Fonts.Changes[i].To, written.Fonts.Changes[i].To);
        EXPECT_EQ(p.Fonts.Changes[i].Texts, written.Fonts.Changes[i].Texts);
      }
      EXPECT_EQ(p.Fonts.Kept, written.Fonts.Kept);
    }
  }
}

TEST(Preview, WithoutRulesOnlyTheFileAsItIs) {
  const fs::path src = fs::path(ZUMELTO_CORPUS_DIR) / "jdu211171__jw_cad__sample.jww";
  // Without options there are no rules, so the After side stays empty instead of repeating Before.
  const TPreview p = PreviewFile(src);
  ASSERT_TRUE(p.Ok());
  EXPECT_EQ(p.Version, 700);
  EXPECT_FALSE(p.Before.Texts.empty());
  EXPECT_TRUE(p.After.Texts.empty());
  EXPECT_TRUE(p.Changed.empty());
  EXPECT_TRUE(p.Fonts.Changes.empty());
}

TEST(Preview, AFileThatCannotBeReadShowsNothingButWhy) {
  test::TempDir tmp;
  // The two whole files are also used under a wrong extension: a figure's bytes named .jww are no
  // drawing, and a drawing's bytes named .txt are not looked at as one.
  const std::vector<uint8_t> drawing =
      test::ReadBytes(fs::path(ZUMELTO_CORPUS_DIR) / "jdu211171__jw_cad__sample.jww");
  const std::vector<uint8_t> figure =
      test::ReadBytes(fs::path(ZUMELTO_CORPUS_DIR) / "jdu211171__jw_cad__平面__HU.jws");
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    TReason reason;
  } cases[] = {
      {"cut.jww", {drawing.begin(), drawing.begin() + drawing.size() / 2}, TReason::Damaged},
      {"cut.jws", {figure.begin(), figure.begin() + figure.size() / 3}, TReason::Damaged},
      {"empty.jww", {}, TReason::NotDrawing},
      {"figure.jww", figure, TReason::NotDrawing},
      {"drawing.txt", drawing, TReason::NotConvertible},
  };
  // Rules are given so that an After view would be asked for if anything of the file were shown.
  const TConvSettings rules = Rules(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TPreview p = PreviewFile(tmp.Write(c.name, c.bytes), After(rules));
    EXPECT_EQ(p.Result.Reason, c.reason);
    // A cut file has a first part that could be read, yet none of it may appear in either view.
    EXPECT_EQ(p.Before.Elements(), 0u);
    EXPECT_EQ(p.After.Elements(), 0u);
  }
  // For a missing file only the failure is checked, not the reason given for it.
  EXPECT_FALSE(PreviewFile(tmp.path() / "missing.jww").Ok());
}
