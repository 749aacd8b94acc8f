// The settings file: its line layout, the hex UTF-8 strings, short and hostile files, and
// saves that fail without harming the previous file.
#include <gtest/gtest.h>

#include <algorithm>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/settings.h"
#include "support/detailwords.h"
#include "support/files.h"
#include "support/nobody.h"
#include "support/storedrules.h"
#include "support/tempdir.h"
#include "util/encoding.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::ReadText;
using test::WriteText;

// The lines of a settings file, split at CR LF (the last terminator leaves no extra line).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// Settings that differ from the defaults everywhere, with the strings that are easy to
// lose: empty ones, U+3000, the pair separator, text outside the Japanese code page.
TSettingsFile Unusual() {
  TSettingsFile s;
  TWindowLayout& w = s.Layout;
  w = {-5,
       7,
       1024,
       768,
       333,
       u"/home/ü/図面 😀",
       u"",
       4,
       {1, 2, 3, 4, 5, 6},
       10,
       11,
       12,
       13,
       {21, 22, 23, 24, 25, 26},
       -1,
       2147483647};
  s.Conv.Mode = TRuleMode::Colour;
  s.Conv.Dimensions = true;
  s.Conv.Blocks = true;
  s.Conv.FontOther = u"";
  s.Conv.FontPairs = {{u"Tahoma", u"ＭＳ ゴシック"},
                      {u"", u""},
                      {u"\u3000", u"\u3000"},
                      {u"", FontPairSep},
                      {u"Ελληνικά", u"한글"}};
  s.Conv.FontGLay[15] = u"\u3000ＭＳ 明朝\u3000";
  s.Conv.FontLay[0] = u"é";
  s.Conv.FontLay[255] = u"Arial";
  s.Conv.FontCol[264] = u"\U0001F600";
  return s;
}

TEST(Settings, SaveThenLoadGivesBackEveryValue) {
  TempDir dir;
  const fs::path file = dir.path() / "new" / "Conv.dat";  // the folder is created
  const TSettingsFile saved = Unusual();
  ASSERT_TRUE(SaveSettings(file, saved));

  const std::vector<std::string> lines = Lines(ReadText(file));
  ASSERT_EQ(lines.size(), 568u + 5);
  for (const auto& l : lines)
    for (char c : l) ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "plain ASCII only: " << l;
  EXPECT_EQ(lines[0], "-5");
  EXPECT_EQ(lines[6], "") << "an empty string is an empty line";
  EXPECT_EQ((std::vector<std::string>(lines.begin() + 26, lines.begin() + 29)),
            (std::vector<std::string>{"3", "1", "1"}))
      << "the mode's number, the switches as 1";
  EXPECT_EQ(lines[30], "5");
  EXPECT_EQ(lines[31], "5461686F6D61E38080E28692E38080EFBCADEFBCB320E382B4E382B7E38383E382AF");

  TSettingsFile loaded;
  loaded.Layout.DestFolder = u"kept only when the file does not say";
  LoadSettings(file, loaded);
  EXPECT_EQ(loaded.Layout, saved.Layout);
  EXPECT_EQ(loaded.Conv, saved.Conv);
}

TEST(Settings, DefaultsAndTheirFile) {
  TempDir dir;
  TSettingsFile s = Unusual();
  s.Layout.DestFolder = u"/dest";
  LoadSettings(dir.path() / "missing.dat", s);
  TSettingsFile defaults;
  defaults.Layout.DestFolder = u"/dest";  // not reset by the defaults
  EXPECT_EQ(s.Layout, defaults.Layout);
  EXPECT_EQ(s.Conv, defaults.Conv);

  s.Conv.FontGLay[0] = u"A";
  const fs::path file = dir.path() / "z.dat";
  ASSERT_TRUE(SaveSettings(file, s));
  const std::vector<std::string> lines = Lines(ReadText(file));
  ASSERT_EQ(lines.size(), 568u);
  EXPECT_EQ(lines[0], "64");
  EXPECT_EQ(lines[3], "520");
  EXPECT_EQ(lines[29], "EFBCADEFBCB320E382B4E382B7E38383E382AF");  // ＭＳ ゴシック
  EXPECT_EQ(lines[30], "0");
  EXPECT_EQ(lines[31], "41") << "FontGLay begins at line 32";
}

TEST(Settings, FileCutAfterLineTenReadsEmptyLinesFromThere) {
  TempDir dir;
  const fs::path file = dir.path() / "z.dat";
  ASSERT_TRUE(SaveSettings(file, Unusual()));
  std::vector<std::string> lines = Lines(ReadText(file));
  lines.resize(10);
  WriteText(file, Join(lines));

  TSettingsFile s;
  LoadSettings(file, s);
  const TWindowLayout& w = s.Layout;
  EXPECT_EQ((std::vector<int32_t>{w.MainLeft, w.MainTop, w.MainWidth, w.MainHeight, w.TreeWidth}),
            (std::vector<int32_t>{-5, 7, 1024, 768, 333}));
  EXPECT_EQ(w.SourceFolder, u"/home/ü/図面 😀");
  EXPECT_EQ(w.DestFolder, u"");
  EXPECT_EQ(w.FileType, 4);
  EXPECT_EQ(w.ListColumns, (std::array<int32_t, 6>{1, 2, 0, 0, 0, 0}));
  EXPECT_EQ((std::vector<int32_t>{w.ReportLeft, w.ReportTop, w.ReportWidth, w.ReportHeight,
                                  w.DialogLeft, w.DialogTop}),
            std::vector<int32_t>(6, 0));
  EXPECT_EQ(w.ReportColumns, (std::array<int32_t, 6>{}));
  TConvSettings empty;
  empty.FontOther.clear();
  EXPECT_EQ(s.Conv, empty) << "mode 0, no pairs, FontOther and every list entry empty";
}

TEST(Settings, HexStrings) {
  struct Case {
    std::u16string hex, text;
  };
  const Case decode[] = {
      {u"414243", u"ABC"},
      {u"41ZZ43", u"A"},           // a pair that is no number ends the text
      {u"efbcadefbcb3", u"ＭＳ"},  // lower case reads as upper case
      {u"", u""},
      {u"4142F", u"AB"},  // a last single digit is ignored
      {u"F09F9880", u"\U0001F600"},
      {u"410042", u"A"},
      {u"41C3", u"?"},    // cut sequence
      {u"C0AF", u"?"},    // overlong form
      {u"EDA080", u"?"},  // surrogate
      {u"41ZZC3", u"?"},  // decoded whole, then cut
  };
  for (const auto& c : decode) EXPECT_EQ(HexUtf8ToStr(c.hex), c.text) << ToUtf8(c.hex);

  EXPECT_EQ(StrToHexUtf8(u"ＭＳ ゴシック"), u"EFBCADEFBCB320E382B4E382B7E38383E382AF");
  EXPECT_EQ(StrToHexUtf8(std::u16string(u"A\0B", 3)), u"41") << "stops at U+0000";
  EXPECT_EQ(StrToHexUtf8(u""), u"");
}

// Line 31 (the pair count) replaced, on a file that holds FontGLay 0 = G after the 2 pairs
// a and b and ends with FontCol 264 = C; every table entry is a pair's text, so that a line
// read as a pair is one.
TEST(Settings, HostilePairCounts) {
  TempDir dir;
  const TFontPair a{u"a", u"1"}, b{u"b", u"2"}, G{u"G", u"g"}, C{u"C", u"c"}, xy{u"x", u"y"};
  TSettingsFile base;
  base.Conv.FontPairs = {a, b};
  for (auto* table : {&base.Conv.FontGLay, &base.Conv.FontLay, &base.Conv.FontCol})
    for (std::u16string& entry : *table) entry = xy.Text();
  base.Conv.FontGLay[0] = G.Text();
  base.Conv.FontCol[264] = C.Text();
  const fs::path file = dir.path() / "z.dat";
  ASSERT_TRUE(SaveSettings(file, base));
  const std::vector<std::string> lines = Lines(ReadText(file));

  struct Case {
    std::string count;
    std::vector<TFontPair> pairs;
    std::u16string glay0, col264;
  };
  const Case cases[] = {
      {"2", {a, b}, G.Text(), C.Text()},
      {"-1", {}, u"", u""},                      // reading stops, the lists keep their defaults
      {"99999999999", {}, a.Text(), xy.Text()},  // no int32: 0 pairs, lines shift
      {"2147483647", {}, u"", u""},              // cut to the 539 lines left, then the file ends
  };
  for (const auto& c : cases) {
    std::vector<std::string> changed = lines;
    changed[30] = c.count;
    WriteText(file, Join(changed));
    TSettingsFile s;
    LoadSettings(file, s);
    if (c.count == "2147483647") {
      ASSERT_EQ(s.Conv.FontPairs.size(), 539u);
      EXPECT_EQ(s.Conv.FontPairs[0], a);
      EXPECT_EQ(s.Conv.FontPairs[2], G);
      EXPECT_EQ(s.Conv.FontPairs[538], C);
    } else {
      EXPECT_EQ(s.Conv.FontPairs, c.pairs) << c.count;
    }
    EXPECT_EQ(s.Conv.FontGLay[0], c.glay0) << c.count;
    EXPECT_EQ(s.Conv.FontCol[264], c.col264) << c.count;
    EXPECT_EQ(s.Conv.FontGLay.size() + s.Conv.FontLay.size() + s.Conv.FontCol.size(),
              16u + 256 + 265);
    EXPECT_EQ(s.Layout.MainWidth, 600) << "the lines before the count were read";
  }

  // An oversized file is read up to its last whole line within the limit.
  std::vector<std::string> huge(lines.begin(), lines.begin() + 31);
  huge[30] = "2147483647";
  std::string text = Join(huge);
  const size_t head = text.size();
  const TFontPair last{u"A", u"B"};
  const std::string line = ToUtf8(StrToHexUtf8(last.Text())) + "\r\n";
  while (text.size() <= kMaxSettingsFileBytes) text += line;
  WriteText(file, text);
  TSettingsFile s;
  LoadSettings(file, s);
  EXPECT_EQ(s.Conv.FontPairs.size(), (kMaxSettingsFileBytes - head + 1) / line.size())
      << "a line whose CR still fits is whole";
  EXPECT_EQ(s.Conv.FontPairs.back(), last);
}

TEST(Settings, FailedSaveKeepsThePreviousFile) {
  TempDir dir;
  const fs::path file = dir.path() / "z.dat";
  ASSERT_TRUE(SaveSettings(file, TSettingsFile{}));
  const std::string before = ReadText(file);

  size_t written = 0;
  const WriteFn failAfter100 = [&](int, const void*, size_t size) -> long {
    if (written >= 100) return -1;
    const size_t n = std::min<size_t>(size, 100 - written);
    written += n;
    return long(n);
  };
  const TResult failed = SaveSettings(file, Unusual(), failAfter100);
  EXPECT_EQ(failed.Reason, TReason::WriteFailed);
  EXPECT_FALSE(test::Words(failed.Detail).empty());
  EXPECT_EQ(ReadText(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "no temporary file is left";

  WriteText(dir.path() / "plain", "x");
  EXPECT_EQ(SaveSettings(dir.path() / "plain" / "z.dat", Unusual()).Reason, TReason::FolderFailed);
}

// A file named on purpose is checked strictly: what SaveSettings writes passes, and a
// value the program cannot mean is refused with its line. Lines are counted from 1; with
// two pairs the lists begin at line 34 and the file ends at line 570.
TEST(Settings, CheckRefusesWhatTheProgramCannotMean) {
  TempDir dir;
  const fs::path file = dir.path() / "z.dat";
  TSettingsFile base = Unusual();
  base.Conv.Dimensions = true;
  base.Conv.Blocks = false;
  base.Conv.FontPairs = {{u"Arial", u"ＭＳ 明朝"}, {u"", u""}};
  ASSERT_TRUE(SaveSettings(file, base));
  const std::string saved = ReadText(file);
  EXPECT_TRUE(CheckSettingsFile(file)) << test::Words(CheckSettingsFile(file).Detail);
  for (const TRuleModeRow& row : kRuleModes) {
    base.Conv.Mode = row.Mode;
    base.Conv.Blocks = true;
    ASSERT_TRUE(SaveSettings(file, base));
    EXPECT_TRUE(CheckSettingsFile(file))
        << row.CliName << test::Words(CheckSettingsFile(file).Detail);
  }
  const std::vector<std::string> lines = Lines(saved);
  ASSERT_EQ(lines.size(), 570u);

  struct Case {
    size_t line;       // 1-based; one past the end to add a line
    std::string text;  // what the line holds instead
    std::string detail;
  } cases[] = {
      {27, "99", "line 27: \"99\" is not a rule mode (0 to 3)"},
      {27, "-1", "line 27: \"-1\" is not a rule mode (0 to 3)"},
      {28, "5", "line 28: \"5\" is not a switch (0 or 1)"},
      {29, "2", "line 29: \"2\" is not a switch (0 or 1)"},
      {29, "-1", "line 29: \"-1\" is not a switch (0 or 1)"},
      // Only the form SaveSettings writes, with leading zeros, is an integer here.
      {27, "+1", "line 27: \"+1\" is not an integer"},
      {28, " 1", "line 28: \" 1\" is not an integer"},
      {29, "x1", "line 29: \"x1\" is not an integer"},
      {31, "$2", "line 31: \"$2\" is not an integer"},
      {1, "1 ", "line 1: \"1 \" is not an integer"},
      {1, "", "line 1: \"\" is not an integer"},
      {1, "-", "line 1: \"-\" is not an integer"},
      {1, "2147483648", "line 1: \"2147483648\" is not an integer"},
      {1, "-2147483649", "line 1: \"-2147483649\" is not an integer"},
      {1, "00000000001", "line 1: \"00000000001\" is not an integer"},
      {30, "C3", "line 30: \"C3\" is hexadecimal but not UTF-8 text"},          // cut
      {32, "C0AF", "line 32: \"C0AF\" is hexadecimal but not UTF-8 text"},      // overlong
      {33, "EDA080", "line 33: \"EDA080\" is hexadecimal but not UTF-8 text"},  // surrogate
      {6, "41FF42", "line 6: \"41FF42\" is hexadecimal but not UTF-8 text"},
      {570, "410042", "line 570: \"410042\" holds a NUL byte (00)"},
      {571, "", "line 571: \"\" follows the last line of a settings file"},
      {571, "41", "line 571: \"41\" follows the last line of a settings file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    std::vector<std::string> changed = lines;
    if (c.line > changed.size())
      changed.push_back(c.text);
    else
      changed[c.line - 1] = c.text;
    WriteText(file, Join(changed));
    const TResult checked = CheckSettingsFile(file);
    EXPECT_EQ(checked.Reason, TReason::NotSettings);
    EXPECT_EQ(test::Words(checked.Detail), c.detail);
  }

  // The line end after the last line starts no line; a last line without one is whole.
  WriteText(file, saved.substr(0, saved.size() - 2));
  EXPECT_TRUE(CheckSettingsFile(file));
  WriteText(file, saved + "\r\n");
  EXPECT_EQ(test::Words(CheckSettingsFile(file).Detail),
            "line 571: \"\" follows the last line of a settings file");

  // The widest integers and leading zeros are integers.
  std::vector<std::string> widest = lines;
  widest[0] = "-2147483648";
  widest[1] = "2147483647";
  widest[26] = "0000000003";
  WriteText(file, Join(widest));
  EXPECT_TRUE(CheckSettingsFile(file)) << test::Words(CheckSettingsFile(file).Detail);
}

// The start uses a settings file only when it is one. A damaged one is set aside under a
// free name, never over another file, and the defaults stand; nothing of it is read.
TEST(Settings, TheStartSetsADamagedFileAsideAndUsesTheDefaults) {
  TSettingsFile saved = Unusual();
  saved.Layout.DestFolder = u"/図面/保存先";
  const struct {
    const char* what;
    std::vector<std::string> taken;  // the names beside the file that are taken
    bool folder;                     // the last of them is a folder
    const char* keptAs;
  } cases[] = {
      {"the first free name", {}, false, "z.dat.bad"},
      {"after those taken", {"z.dat.bad", "z.dat.bad1"}, false, "z.dat.bad2"},
      {"past a folder of that name", {"z.dat.bad", "z.dat.bad1"}, true, "z.dat.bad2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path file = dir.path() / "z.dat";
    ASSERT_TRUE(SaveSettings(file, saved));
    std::string cut = ReadText(file);
    cut.resize(cut.find("\r\n", 40));  // a few lines: the rest is missing
    WriteText(file, cut);
    for (size_t i = 0; i < c.taken.size(); ++i) {
      if (c.folder && i + 1 == c.taken.size())
        fs::create_directory(dir.path() / c.taken[i]);
      else
        WriteText(dir.path() / c.taken[i], "kept " + c.taken[i]);
    }
    TSettingsFile s = saved;
    const TSettingsStart start = StartSettings(file, s);
    EXPECT_FALSE(start.Used());
    EXPECT_EQ(start.Check.Reason, TReason::NotSettings);
    EXPECT_NE(test::Words(start.Check.Detail).find("missing"), std::string::npos)
        << test::Words(start.Check.Detail);
    EXPECT_EQ(start.KeptAs, dir.path() / c.keptAs);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(ReadText(start.KeptAs), cut);
    for (size_t i = 0; i < c.taken.size(); ++i) {
      if (c.folder && i + 1 == c.taken.size()) continue;
      EXPECT_EQ(ReadText(dir.path() / c.taken[i]), "kept " + c.taken[i]);
    }
    TWindowLayout defaults;
    defaults.DestFolder = u"/図面/保存先";  // the one value the settings file does not reset
    EXPECT_TRUE(s.Layout == defaults);
    EXPECT_EQ(s.Conv, TConvSettings{});
  }
}

TEST(Settings, TheStartUsesAGoodFileOrNone) {
  TempDir dir;
  const fs::path file = dir.path() / "z.dat";
  TSettingsFile s = Unusual();
  EXPECT_TRUE(StartSettings(file, s).Used());
  EXPECT_EQ(s.Conv, TConvSettings{});
  EXPECT_TRUE(fs::is_empty(dir.path()));
  ASSERT_TRUE(SaveSettings(file, Unusual()));
  TSettingsFile read;
  EXPECT_TRUE(StartSettings(file, read).Used());
  EXPECT_EQ(read.Conv, Unusual().Conv);
  EXPECT_TRUE(read.Layout == Unusual().Layout);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A file that cannot be read, and a damaged one that cannot be renamed, stay as they are.
TEST(Settings, TheStartLeavesWhatItCannotSetAside) {
#ifdef _WIN32
  GTEST_SKIP() << "no user nobody and no POSIX modes on Windows";
#else
  uid_t uid;
  gid_t gid;
  if (!test::NobodyIds(uid, gid) || uid == geteuid()) GTEST_SKIP() << "needs to run as root";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path closed = dir.path() / "closed.dat", damaged = dir.path() / "damaged.dat";
  ASSERT_TRUE(SaveSettings(closed, Unusual()));
  fs::permissions(closed, fs::perms::none);
  WriteText(damaged, "1\r\n2\r\n");
  fs::permissions(damaged, fs::perms(0644));
  const int status = test::RunAsNobody([&] {
    TSettingsFile s = Unusual();
    const TSettingsStart unreadable = StartSettings(closed, s);
    if (unreadable.Used() || unreadable.Check.Reason != TReason::Unreadable ||
        !unreadable.KeptAs.empty() || s.Conv != TConvSettings{})
      return 1;
    const TSettingsStart kept = StartSettings(damaged, s);
    if (kept.Check.Reason != TReason::NotSettings || !kept.KeptAs.empty() ||
        kept.KeepError != std::errc::permission_denied)
      return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadText(damaged), "1\r\n2\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
#endif
}

// Rules are read as the substitution has always applied them, whatever number or text
// their lines hold, and saved as what was read: a file the strict check passes, which
// reads back the same.
TEST(Settings, StoredRulesReadAsTheSubstitutionAppliesThem) {
  TempDir dir;
  const fs::path file = dir.path() / "stored.dat", saved = dir.path() / "saved.dat";
  for (const test::StoredRules& r : test::kStoredRules) {
    SCOPED_TRACE("stored " + r.mode + " / " + r.dimensions + " / " + r.blocks + " with " +
                 std::to_string(r.pairs.size()) + " pair lines");
    test::WriteStoredRules(file, r);
    TSettingsFile s;
    LoadSettings(file, s);
    const test::RulesApplied applied = test::ApplyRules(s.Conv);
    EXPECT_EQ(ToUtf8(applied.text), ToUtf8(r.applied.text));
    EXPECT_EQ(applied.dimensions, r.applied.dimensions);
    EXPECT_EQ(applied.blocks, r.applied.blocks);

    ASSERT_TRUE(SaveSettings(saved, s));
    EXPECT_TRUE(CheckSettingsFile(saved)) << test::Words(CheckSettingsFile(saved).Detail);
    const std::vector<std::string> lines = Lines(ReadText(saved));
    EXPECT_EQ(lines[27], r.applied.dimensions ? "1" : "0");
    EXPECT_EQ(lines[28], r.applied.blocks ? "1" : "0");
    TSettingsFile back;
    LoadSettings(saved, back);
    EXPECT_EQ(back.Conv, s.Conv);
  }
}

}  // namespace
}  // namespace zumelto
