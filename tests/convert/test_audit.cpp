// The archive audit: its sums against the font report, missing fonts, texts that break a
// standard before and after a conversion, damaged files, and its CSV and HTML reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

#include "convert/audit.h"
#include "convert/auditreport.h"
#include "convert/convertfile.h"
#include "convert/fontreport.h"
#include "support/htmlreport.h"
#include "support/jwwbuilder.h"
#include "support/tempdir.h"
#include "util/encoding.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::JwwBuilder;
using test::MakeMoji;

// The expected sums are built here from the font report of each file, one after another, and then
// held against an audit of the whole folder. A change in how either side counts shows up as a
// difference between the two.
TEST(Audit, CorpusSumsAgreeWithTheFontReportOfEachFile) {
  const fs::path corpus = ZUMELTO_CORPUS_DIR;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(corpus))
    if (IsConvertibleName(FromPath(e.path().filename()))) files.push_back(e.path());
  // A directory iterator promises no order, while the audit's files are compared by index below,
  // so the paths have to be sorted first.
  std::sort(files.begin(), files.end());
  // With an empty or wrong corpus folder the loops below would compare nothing and pass.
  ASSERT_GT(files.size(), 100u);

  // One sum for each of the four places a font is counted in. A font seen for the first time
  // starts at four zeros, since the map value-initializes a new entry.
  std::map<std::u16string, std::array<int64_t, 4>> sums;
  std::map<std::u16string, size_t> fileCounts;
  std::vector<int64_t> texts;
  std::vector<TFileFonts> each;
  for (const fs::path& f : files) {
    // The reference is good only until the next emplace_back, which may move the vector's
    // elements; it is not used beyond this round of the loop.
    const TFileFonts& counted = each.emplace_back(CountFontsFile(f));
    int64_t n = 0;
    for (const TFontCount& c : counted.Fonts) {
      for (size_t k = 0; k < 4; ++k) {
        sums[c.Font][k] += c.Counts[k];
        n += c.Counts[k];
      }
      // Adds one per entry, not per text: a font used 50 times in one file raises its file count
      // by 1.
      ++fileCounts[c.Font];
    }
    texts.push_back(n);
  }

  TAuditOptions options;
  // With four workers the files may be finished in any order, yet the results must come out in
  // path order.
  options.Workers = 4;
  const TAudit audit = RunAudit({corpus}, options);
  ASSERT_EQ(audit.Files.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(audit.Files[i].Path, files[i]);
    EXPECT_TRUE(audit.Files[i].Result.Ok()) << files[i];
    EXPECT_EQ(audit.Files[i].Texts, texts[i]) << files[i];
    // Each file's own fonts, as the font report's grid shows them.
    ASSERT_EQ(audit.Files[i].Fonts.size(), each[i].Fonts.size()) << files[i];
    for (size_t k = 0; k < each[i].Fonts.size(); ++k) {
      EXPECT_EQ(audit.Files[i].Fonts[k].Font, each[i].Fonts[k].Font) << files[i];
      EXPECT_EQ(audit.Files[i].Fonts[k].Counts, each[i].Fonts[k].Counts) << files[i];
    }
  }
  ASSERT_EQ(audit.Fonts.size(), sums.size());
  for (const TAuditFont& f : audit.Fonts) {
    // Indexing the map with a font it lacks would add four zeros instead of failing, which is why
    // the number of fonts is compared before this loop.
    EXPECT_EQ(f.Counts, sums[f.Font]) << ToUtf8(f.Font);
    EXPECT_EQ(f.Files.size(), fileCounts[f.Font]) << ToUtf8(f.Font);
    EXPECT_TRUE(std::is_sorted(f.Files.begin(), f.Files.end()));
  }
  // The int64_t(0) sets the type accumulate adds in; a plain 0 would add up in int.
  EXPECT_EQ(audit.Texts(), std::accumulate(texts.begin(), texts.end(), int64_t(0)));

  // One worker gives the same audit, in the same order.
  options.Workers = 1;
  const TAudit single = RunAudit({corpus}, options);
  ASSERT_EQ(single.Fonts.size(), audit.Fonts.size());
  for (size_t i = 0; i < audit.Fonts.size(); ++i) {
    EXPECT_EQ(single.Fonts[i].Font, audit.Fonts[i].Font);
    EXPECT_EQ(single.Fonts[i].Files, audit.Fonts[i].Files);
  }
}

// The table fixes how a font name is matched: one leading @ is set aside, ASCII letters match in
// either case, and an empty name counts as installed. So "@ARIAL" matches "Arial", but "Arial "
// with its trailing space does not, and a lone "@" is not taken for the empty name.
TEST(Audit, InstalledFontsAgainstAFakeList) {
  const std::set<std::u16string> installed = {u"ＭＳ ゴシック", u"Arial", u"Noto Sans CJK JP"};
  struct Case {
    std::u16string font;
    bool installed;
  } cases[] = {
      {u"ＭＳ ゴシック", true},
      {u"@ＭＳ ゴシック", true},
      {u"arial", true},
      {u"@ARIAL", true},
      {u"", true},
      {u"ＭＳ 明朝", false},
      {u"@ＭＳ 明朝", false},
      {u"@", false},
      {u"Arial ", false},
      {u"ｍｓ ゴシック", false},  // only ASCII letters fold
  };
  for (const Case& c : cases)
    EXPECT_EQ(FontInstalled(installed, c.font), c.installed) << ToUtf8(c.font);

  // Three texts in three fonts, of which only ＭＳ 明朝 is not covered by the list; the @ form is
  // covered by its upright font, so one font is missing and not two.
  test::TempDir dir;
  const fs::path file = dir.Write(
      "a.jww", test::TextDrawing(600, {u"ＭＳ ゴシック", u"ＭＳ 明朝", u"@ＭＳ ゴシック"}));
  TAuditOptions options;
  options.Installed = installed;
  const TAudit audit = RunAudit({file}, options);
  ASSERT_TRUE(audit.InstalledKnown);
  EXPECT_EQ(audit.MissingFonts(), 1u);
  for (const TAuditFont& f : audit.Fonts)
    EXPECT_EQ(f.Missing, f.Font == u"ＭＳ 明朝") << ToUtf8(f.Font);

  // No list: nothing is called missing.
  EXPECT_EQ(RunAudit({file}, {}).MissingFonts(), 0u);
}

TEST(Audit, StandardAllowsTheVerticalFormsOfItsFonts) {
  TStandard st;
  st.AllowedFonts = {u"ＭＳ ゴシック", u"游ゴシック"};
  // Names the vertical form of a font where it is not simply @ and the same name. ＭＳ ゴシック has no
  // entry here and is still allowed as @ＭＳ ゴシック.
  st.Vertical = {{u"游ゴシック", u"@游ゴシック体"}};
  EXPECT_TRUE(StandardAllowsFont(st, u"ＭＳ ゴシック"));
  EXPECT_TRUE(StandardAllowsFont(st, u"@ＭＳ ゴシック"));
  EXPECT_TRUE(StandardAllowsFont(st, u"@游ゴシック体"));
  EXPECT_FALSE(StandardAllowsFont(st, u"@ＭＳ 明朝"));
  EXPECT_FALSE(StandardAllowsFont(st, u"@"));
  // A standard that lists no fonts sets no limit on them, rather than forbidding them all.
  EXPECT_TRUE(StandardAllowsFont(TStandard{}, u"anything"));
}

// A drawing with a text in a font the standard does not allow, a text with a forbidden
// character, one that breaks both, a clean one, and a block definition "部品" whose text
// is in a font not allowed.
std::vector<uint8_t> MixedDrawing() {
  JwwBuilder b(600);
  // The count stands before the texts and has to match the four that follow; the block's text
  // belongs to its definition and is not among them.
  b.Header().Count(4);
  b.Moji(MakeMoji(u"ＭＳ 明朝", u"平面図"));
  b.Moji(MakeMoji(u"ＭＳ ゴシック", u"面積 12㎡"));
  b.Moji(MakeMoji(u"ＭＳ 明朝", u"①居間"));
  b.Moji(MakeMoji(u"ＭＳ ゴシック", u"寝室"));
  b.DefCount(1).Def(1, u"部品", 1).Moji(MakeMoji(u"Arial", u"WC"));
  return std::move(b.bytes());
}

// A forbidden range includes both of its ends, so a single character such as ㎡ is written as a
// range from itself to itself.
TStandard OfficeStandard() {
  TStandard st;
  st.AllowedFonts = {u"ＭＳ ゴシック"};
  st.Forbidden = {{U'①', U'⑳'}, {U'㎡', U'㎡'}};
  return st;
}

TEST(Audit, TextsThatBreakTheStandardBeforeAndAfterTheConversion) {
  test::TempDir dir;
  const fs::path file = dir.Write("plan.jww", MixedDrawing());
  TAuditOptions options;
  options.Standard = OfficeStandard();
  TConvSettings rules;
  rules.Mode = TRuleMode::Pairs;
  rules.FontPairs = {{u"ＭＳ 明朝", u"ＭＳ ゴシック"}};
  // The pair is to be the only change of font, so no font is named for the rest.
  rules.FontOther.clear();
  rules.Blocks = false;  // the block's text keeps its font
  options.Rules = rules;
  const TAudit audit = RunAudit({file}, options);
  ASSERT_TRUE(audit.Checked && audit.CheckedAfter);

  // The fields of a violation that are compared, as plain values. A forbidden of 0 means that no
  // forbidden character was found.
  struct Row {
    std::u16string text, font, block;
    int place;
    bool fontNotAllowed;
    char32_t forbidden;
  };
  auto rows = [](const std::vector<TViolation>& list) {
    std::vector<Row> r;
    for (const TViolation& v : list)
      r.push_back({v.Text, v.Font, v.Block, v.Place, v.FontNotAllowed, v.Forbidden});
    return r;
  };
  // ASSERT_EQ leaves only the function it stands in, here the lambda. A wrong number of rows so
  // stops the comparison before it indexes past the end, while the checks after the call still
  // run.
  auto same = [](const std::vector<Row>& got, const std::vector<Row>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, want[i].text) << i;
      EXPECT_EQ(got[i].font, want[i].font) << i;
      EXPECT_EQ(got[i].block, want[i].block) << i;
      EXPECT_EQ(got[i].place, want[i].place) << i;
      EXPECT_EQ(got[i].fontNotAllowed, want[i].fontNotAllowed) << i;
      EXPECT_EQ(got[i].forbidden, want[i].forbidden) << i;
    }
  };
  // A text that breaks both rules makes one row with both marks, as ①居間 does, and the clean 寝室
  // makes none. The block's text comes after those of the drawing's own list.
  same(rows(audit.Before), {{u"平面図", u"ＭＳ 明朝", u"", kCountMoji, true, 0},
                            {u"面積 12㎡", u"ＭＳ ゴシック", u"", kCountMoji, false, U'㎡'},
                            {u"①居間", u"ＭＳ 明朝", u"", kCountMoji, true, U'①'},
                            {u"WC", u"Arial", u"部品", kCountBlockMoji, true, 0}});
  // After: the pair fixes the fonts of the list's texts; the characters stay, and so does
  // the block's font, which the rules leave alone.
  ASSERT_EQ(audit.After.size(), 3u);
  // 平面図 is gone from the list: its font was all that was wrong with it, and the pair has changed
  // that font. Four rows before thus become three.
  EXPECT_EQ(audit.After[0].Text, u"面積 12㎡");
  EXPECT_EQ(audit.After[1].Text, u"①居間");
  EXPECT_EQ(audit.After[1].Font, u"ＭＳ ゴシック");
  EXPECT_FALSE(audit.After[1].FontNotAllowed);
  EXPECT_EQ(audit.After[2].Font, u"Arial");
  EXPECT_TRUE(audit.After[2].FontNotAllowed);
  // The fonts after the conversion.
  ASSERT_EQ(audit.FontsAfter.size(), 2u);
  EXPECT_EQ(audit.FontsAfter[0].Font, u"ＭＳ ゴシック");
  // Two texts had this font from the start and two came to it from ＭＳ 明朝, which makes 4. Arial,
  // kept by the block, is the second font.
  EXPECT_EQ(audit.FontsAfter[0].Texts(), 4);
}

TEST(Audit, ADamagedFileCountsWhatWasReadAndTheOthersGoOn) {
  test::TempDir dir;
  std::vector<uint8_t> cut = test::TextDrawing(600, {u"Arial", u"Arial", u"Tahoma"});
  const std::vector<uint8_t> whole = cut;
  // The cut takes away the end of the drawing while leaving its start readable, so at least one of
  // the three texts is counted but not all of them.
  cut.resize(cut.size() - 30);
  dir.Write("a.jww", whole);
  dir.Write("b.jww", cut);
  dir.Write("c.jww", whole);
  dir.Write("d.jws", test::JwwBuilder::Empty(600));  // a drawing named as a figure
  // A folder and a path that does not exist are given together. The missing file gets an entry of
  // its own after the four from the folder, so the list has five.
  const TAudit audit = RunAudit({dir.path(), dir.path() / "missing.jww"}, {});
  ASSERT_EQ(audit.Files.size(), 5u);
  EXPECT_TRUE(audit.Files[0].Result.Ok());
  EXPECT_EQ(audit.Files[1].Result.Reason, TReason::Damaged);
  EXPECT_GE(audit.Files[1].Texts, 1);
  EXPECT_LT(audit.Files[1].Texts, 3);
  EXPECT_TRUE(audit.Files[2].Result.Ok());
  EXPECT_EQ(audit.Files[2].Texts, 3);
  EXPECT_EQ(audit.Files[3].Result.Reason, TReason::NotDrawing);
  EXPECT_EQ(audit.Files[4].Result.Reason, TReason::NotFound);
  // The cut file, the misnamed one and the missing one. That some texts of the cut file were
  // counted does not make it a file that was read.
  EXPECT_EQ(audit.FailedFiles(), 3u);
}

// An audit of a drawing whose font names and texts try to break out of a report.
TAudit HostileAudit(test::TempDir& dir) {
  JwwBuilder b(600);
  b.Header().Count(3);
  b.Moji(MakeMoji(u"<script>alert(1)</script>", u"a & b \"c\" 'd'"));
  // This font name would be a formula in a spreadsheet, and the text holds both a comma and a line
  // end, each of which could break a CSV row.
  b.Moji(MakeMoji(u"=HYPERLINK(\"http://x\")", u"x,y\ny"));
  b.Moji(MakeMoji(u"ＭＳ ゴシック", u"bell ①"));
  b.DefCount(0);
  dir.Write("h&1'.jww", b.bytes());  // & and ' to escape, and a name Windows takes
  // These few bytes are the whole file, so it cannot be read and becomes the single entry among
  // the files not read.
  dir.Write("broken.jww", test::Text("JwwData."));
  dir.Write("second.jww", test::TextDrawing(600, {u"ＭＳ ゴシック"}));
  TAuditOptions options;
  options.Standard = OfficeStandard();
  TConvSettings rules;
  // Every other font turns into the one allowed and installed font. After the conversion no font
  // breaks the standard, and only the ① of the third text is left.
  rules.FontOther = u"ＭＳ ゴシック";
  options.Rules = rules;
  options.Installed = std::set<std::u16string>{u"ＭＳ ゴシック"};
  return RunAudit({dir.path()}, options);
}

// The profile name and the reason carry angle brackets too, so that escaping is tested for what
// the caller hands in and not just for what the drawings hold. The creation time is a fixed text
// and does not depend on the clock.
TAuditReportFacts Facts() {
  TAuditReportFacts facts;
  facts.Profile = u"事務所<標準>";
  facts.Created = u"2025-01-02 03:04";
  facts.Reason = [](const TResult&) { return std::string("broken <here>"); };
  return facts;
}

TEST(AuditReport, HtmlIsOneWellFormedPageWithItsTablesAndEveryTextEscaped) {
  test::TempDir dir;
  const TAudit audit = HostileAudit(dir);
  const std::string html = AuditHtml(audit, Facts());
  const test::HtmlPage page = test::ParseHtmlReport(html);
  ASSERT_TRUE(page.Ok) << page.Error;
  EXPECT_TRUE(page.HasDoctype);
  EXPECT_EQ(page.Root.Name, "html");
  EXPECT_EQ(page.Root.Attributes.at("lang"), "ja");
  std::vector<const test::HtmlElement*> metas, scripts, links;
  test::FindAll(page.Root, "meta", metas);
  ASSERT_FALSE(metas.empty());
  EXPECT_EQ(metas[0]->Attributes.at("charset"), "utf-8");
  test::FindAll(page.Root, "script", scripts);
  ASSERT_EQ(scripts.size(), 1u);  // the page's own; the hostile font stays text
  EXPECT_TRUE(scripts[0]->Attributes.empty());
  test::FindAll(page.Root, "link", links);
  EXPECT_TRUE(links.empty());
  // The page has to work without loading anything. The search is for the ways of loading and not
  // for "http", because the hostile font name rightly shows an address as text.
  for (const char* external : {"src=", "href=", "url(", "@import"})
    EXPECT_EQ(html.find(external), std::string::npos) << external;

  for (const char* id :
       {"summary", "fonts", "fonts-after", "violations", "violations-after", "not-read"})
    ASSERT_NE(test::FindById(page.Root, id), nullptr) << id;
  const auto fonts = test::TableRows(*test::FindById(page.Root, "fonts"));
  // One row each for the two hostile fonts and ＭＳ ゴシック; the heading row is not among them.
  ASSERT_EQ(fonts.size(), 3u);
  bool hostileFont = false;
  for (const auto& row : fonts) {
    // The cells are read by position below: 0 is the font, 7 whether it is installed, 8 its files.
    // The check comes first so that no index runs past the row.
    ASSERT_EQ(row.size(), 9u);
    // The parser has turned the escapes back into characters, so the cell must equal the font name
    // exactly; a name escaped twice would not match.
    if (row[0] == "<script>alert(1)</script>") {
      hostileFont = true;
      EXPECT_EQ(row[7], "未インストール");
      EXPECT_NE(row[8].find("h&1'.jww"), std::string::npos);
    }
    if (row[0] == "ＭＳ ゴシック") {
      EXPECT_EQ(row[7], "済");
    }
  }
  EXPECT_TRUE(hostileFont);
  const auto violations = test::TableRows(*test::FindById(page.Root, "violations"));
  // Two texts are listed for their fonts and the third for its ①, although its font is allowed.
  // The drawing in second.jww adds no row.
  ASSERT_EQ(violations.size(), 3u);
  EXPECT_EQ(violations[0][2], "a & b \"c\" 'd'");
  EXPECT_NE(violations[2][4].find("①"), std::string::npos);
  // After the conversion only the forbidden character is left.
  const auto after = test::TableRows(*test::FindById(page.Root, "violations-after"));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0][3], "ＭＳ ゴシック");
  const auto notRead = test::TableRows(*test::FindById(page.Root, "not-read"));
  ASSERT_EQ(notRead.size(), 1u);
  EXPECT_EQ(notRead[0][1], "broken <here>");
  const auto summary = test::TableRows(*test::FindById(page.Root, "summary"));
  std::map<std::string, std::string> facts;
  // Rows become a lookup by label, so the checks do not depend on their order. A row with fewer
  // than two cells makes at() throw, which fails the test.
  for (const auto& row : summary) facts[row.at(0)] = row.at(1);
  EXPECT_EQ(facts["ファイル"], "3");
  EXPECT_EQ(facts["読み込めなかったファイル"], "1");
  // Only ＭＳ ゴシック is on the installed list, which leaves the two hostile font names.
  EXPECT_EQ(facts["未インストールのフォント"], "2");
  EXPECT_EQ(facts["基準に合わない文字（変換前）"], "3");
  EXPECT_EQ(facts["基準に合わない文字（変換後）"], "1");
  EXPECT_NE(test::FindById(page.Root, "about")->Text.find("事務所<標準>"), std::string::npos);
}

TEST(AuditReport, CsvQuotesCellsAndDefusesFormulas) {
  test::TempDir dir;
  const std::string csv = AuditCsv(HostileAudit(dir), Facts());
  // The byte order mark lets spreadsheet programs recognize the text as UTF-8. Finding it with
  // rfind at position 0 tests only the start of the text.
  ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
  struct Case {
    const char* cell;
  } cases[] = {
      {"'=HYPERLINK(\"\"http://x\"\")"},  // quoted, its quotes doubled
      {",\"x,yy\","},                     // a comma inside quotes (the file drops the line end)
      {"h&1'.jww\n"},                     // the file list's line end inside quotes
      {",\"a & b \"\"c\"\" 'd'\","},
      {"table,font,texts,dimensions,block_texts,block_dimensions,total,files,installed,"
       "file_list\r\n"},
      {"\r\n\r\ntable,file,where,block,text,font,font_not_allowed,forbidden_character\r\n"},
      {"not_read,"},
  };
  for (const Case& c : cases)
    EXPECT_NE(csv.find(c.cell), std::string::npos) << c.cell << "\n" << csv;
  // No cell begins with a formula character unguarded.
  for (const char* bad : {",=", ",+", ",-", ",@", "\n="})
    EXPECT_EQ(csv.find(bad), std::string::npos) << bad;
  // Every record ends in CRLF: no line feed alone outside a quoted cell.
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    // A doubled quote inside a cell flips the flag twice and leaves it as it was, so this simple
    // switch is enough to follow the quoting.
    if (csv[i] == '"') quoted = !quoted;
    if (csv[i] == '\n' && !quoted) {
      // Looking one byte back is within the text, since the check above has shown that it starts
      // with the byte order mark and not with a line feed.
      EXPECT_EQ(csv[i - 1], '\r') << i;
    }
  }
  // An open quote at the end would mean a cell that was never closed, and the line ends above
  // would have been judged wrongly.
  EXPECT_FALSE(quoted);
}

}  // namespace
}  // namespace zumelto
