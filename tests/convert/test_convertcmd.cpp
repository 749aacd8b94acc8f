// The convert command end to end in a temporary folder: refusals, the walk over the
// selection with the texts the window shows, backups, failures, and repeated runs.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "app/wording.h"
#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "convert/convertcmd.h"
#include "convert/filelist.h"
#include "support/files.h"
#include "support/jwwbuilder.h"
#include "support/nobody.h"
#include "support/runlogs.h"
#include "support/tempdir.h"
#include "util/encoding.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadBytes;
using test::Text;
using Events = std::vector<std::string>;

// A drawing and a figure with one text in "ＭＳ 明朝", which the default rules change.
Bytes Drawing() { return test::TextDrawing(600, {u"ＭＳ 明朝"}); }
Bytes Figure() { return test::TextFigure(600, u"ＭＳ 明朝"); }

// Whether p holds a drawing or figure whose only text is in "ＭＳ ゴシック".
template <class Data>
bool Converted(const fs::path& p) {
  Data d;
  // Exactly one text is required, so this suits the output of Drawing and Figure but not that of
  // DrawingWith with several fonts.
  return d.FileIn(p) && d.EntMoji.size() == 1 && d.EntMoji[0].strFontName == u"ＭＳ ゴシック";
}

// Source and destination folders under one temporary folder.
struct Folders : test::RunFolders {
  // The command as the window drives it, with the texts the window shows as events: a
  // message ("M:") for a refusal, which ends the run, and for the names not converted;
  // the status ("S:") as each file starts and at the end.
  ConvertCommandResult Run(const std::vector<std::u16string>& names, Events& events,
                           const std::u16string& dest) const {
    TConvertCommand command(FromPath(src), dest, names, TConvSettings{});
    if (const TBatchRefusal refusal = command.Open()) {
      events.push_back("M:" + ToUtf8(RefusalMessage(refusal)));
      return command.Result();
    }
    if (!command.Unsupported().empty())
      events.push_back("M:" + ToUtf8(UnsupportedFilesMessage(command.Unsupported())));
    command.Run(
        nullptr,
        [&](const TBatchItem& item, size_t index, size_t total) {
          events.push_back("S:" +
                           ToUtf8(ProgressText(index, total, FromPath(item.Source.filename()))));
        },
        nullptr);
    const ConvertCommandResult r = command.Result();
    events.push_back("S:" + ToUtf8(ConvertStatusText(r)));
    return r;
  }
  ConvertCommandResult Run(const std::vector<std::u16string>& names, Events& events) const {
    return Run(names, events, FromPath(out));
  }
};

TEST(ConvertCommand, RefusesTheDestinationBeforeDoingAnything) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing());
  fs::create_directory(f.tmp.path() / "SRC");
#ifndef _WIN32  // std::filesystem makes no symbolic links on Windows (MinGW)
  fs::create_directory_symlink(f.src, f.tmp.path() / "link");
#endif
  const std::u16string src = FromPath(f.src), tmp = FromPath(f.tmp.path());
  struct Case {
    std::u16string dest;
    std::vector<std::u16string> names;
    std::u16string_view message;
  } cases[] = {
      {u"", {}, kMsgDestEmpty},
      {u"", {u"a.jww"}, kMsgDestEmpty},
      {tmp + u"/missing", {u"a.jww"}, kMsgDestMissing},
      {src, {u"a.jww"}, kMsgDestIsSource},
      // The same folder written differently.
      {src + u"/", {u"a.jww"}, kMsgDestIsSource},
      {tmp + u"/out/../src", {u"a.jww"}, kMsgDestIsSource},
#ifndef _WIN32
      {tmp + u"/link", {u"a.jww"}, kMsgDestIsSource},
#endif
  };
  const Bytes before = ReadBytes(f.src / "a.jww");
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.dest));
    Events events;
    ConvertCommandResult r = f.Run(c.names, events, c.dest);
    EXPECT_EQ(r.Count, 0);
    EXPECT_TRUE(r.Items.empty());
    EXPECT_EQ(events, (Events{"M:" + ToUtf8(c.message)}));
    EXPECT_TRUE(ReadBytes(f.src / "a.jww") == before);
    EXPECT_EQ(std::distance(fs::directory_iterator(f.src), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_empty(f.out));
  }
}

TEST(ConvertCommand, RefusesAFolderAnotherConversionWritesInto) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing());
  {
    TFolderLock other;
    ASSERT_TRUE(other.Lock(f.out));
    Events events;
    f.Run({u"a.jww"}, events);
    EXPECT_EQ(events, (Events{"M:" + ToUtf8(DestBusyMessage(FromPath(f.out)))}));
#ifdef _WIN32  // the other run's lock file is all there is
    EXPECT_EQ(std::distance(fs::directory_iterator(f.out), fs::directory_iterator()), 1);
#else
    EXPECT_TRUE(fs::is_empty(f.out));
#endif
  }
  // A folder whose name differs only in letter case is another folder here; on Windows
  // it is the source folder.
  fs::create_directory(f.tmp.path() / "SRC");
  Events events;
  ConvertCommandResult r = f.Run({u"a.jww"}, events, FromPath(f.tmp.path() / "SRC"));
#ifdef _WIN32
  EXPECT_EQ(events, (Events{"M:" + ToUtf8(kMsgDestIsSource)}));
#else
  EXPECT_EQ(r.Count, 1);
#endif
}

TEST(ConvertCommand, WalksTheSelectionInOrder) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing());
  test::WriteBytes(f.src / "b.jws", Figure());
  test::WriteBytes(f.src / "A.JWW", Drawing());
  test::WriteBytes(f.src / "bad.jww", Text("not a drawing"));
  test::WriteBytes(f.src / "plan.jwc", Text("old format"));
  test::WriteBytes(f.src / "noext", Text("?"));
  test::WriteBytes(f.src / "skip.jww", Drawing());  // not selected
  test::WriteBytes(f.out / "bad.jww", Text("old bad"));
  const Bytes source = ReadBytes(f.src / "a.jww");

  Events events;
  ConvertCommandResult r =
      f.Run({u"a.jww", u"plan.jwc", u"b.jws", u"noext", u"A.JWW", u"bad.jww"}, events);
  EXPECT_EQ(events,
            (Events{"M:次のファイルは拡張子（種類）の変換に対応していないため、変換しません。\r\n"
                    "　plan.jwc\r\n　noext",
                    "S:1 / 6　a.jww", "S:3 / 6　b.jws", "S:5 / 6　A.JWW", "S:6 / 6　bad.jww",
                    "S:3個のファイルを変換しました。1個のファイルは変換できませんでした。"}));
  EXPECT_EQ(r.Count, 3);  // only what was converted
  EXPECT_EQ(r.Failed, std::vector<std::u16string>{u"bad.jww"});

  EXPECT_TRUE(Converted<TJwwData>(f.out / "a.jww"));
  EXPECT_TRUE(Converted<TJwsData>(f.out / "b.jws"));
  EXPECT_TRUE(Converted<TJwwData>(f.out / "A.JWW"));  // keeps its name
  EXPECT_TRUE(ReadBytes(f.out / "bad.jww") == Text("old bad"));
  EXPECT_FALSE(fs::exists(f.out / "bad.BAK")) << "no backup before the source has loaded";
  EXPECT_FALSE(fs::exists(f.out / "skip.jww"));
  EXPECT_FALSE(fs::exists(f.out / "plan.jwc"));
#ifndef _WIN32  // on Windows A.JWW is a.jww: its second conversion backs up the first
  EXPECT_FALSE(fs::exists(f.out / "a.BAK"));
#endif
  EXPECT_TRUE(ReadBytes(f.src / "a.jww") == source);

  // A single name keeps the three-line message.
  Events one;
  f.Run({u"plan.jwc"}, one);
  EXPECT_EQ(one.front(),
            "M:このファイル拡張子（種類）の変換には対応していません。\r\n"
            "ファイル名：plan.jwc\r\n　　拡張子：.jwc");

  Events none;
  f.Run({}, none);
  EXPECT_EQ(none, (Events{"S:0個のファイルを変換しました。"}));
}

TEST(ConvertCommand, BacksUpWithTimesAndRunsTwice) {
  Folders f;
  test::WriteBytes(f.src / "plan.jww", Drawing());
  test::WriteBytes(f.src / "plan.jws", Figure());
  test::WriteBytes(f.out / "plan.jww", Text("old drawing"));
  test::WriteBytes(f.out / "plan.jws", Text("old figure"));
  const auto old = fs::last_write_time(f.out / "plan.jww") - std::chrono::hours(24 * 400);
  fs::last_write_time(f.out / "plan.jww", old);
  const std::vector<std::u16string> names{u"plan.jww", u"plan.jws"};

  // plan.jww is backed up to plan.BAK; plan.jws would replace that backup, so it fails
  // and its old file stays as it was.
  Events events1;
  ConvertCommandResult r1 = f.Run(names, events1);
  EXPECT_EQ(r1.Count, 1);
  EXPECT_EQ(r1.Failed, std::vector<std::u16string>{u"plan.jws"});
  EXPECT_TRUE(ReadBytes(f.out / "plan.BAK") == Text("old drawing"));
  EXPECT_EQ(fs::last_write_time(f.out / "plan.BAK"), old);
  EXPECT_TRUE(ReadBytes(f.out / "plan.jws") == Text("old figure"));
  const Bytes firstJww = ReadBytes(f.out / "plan.jww");
  EXPECT_TRUE(Converted<TJwwData>(f.out / "plan.jww"));

  // A second run finds plan.jww converted already and leaves it and its backup, the
  // original's, alone. plan.BAK is then no backup of this run, so plan.jws is converted
  // now and the original drawing's backup moves up to plan.BK1.
  Events events2;
  ConvertCommandResult r2 = f.Run(names, events2);
  EXPECT_EQ(r2.Count, 2);
  EXPECT_TRUE(r2.Failed.empty());
  EXPECT_TRUE(ReadBytes(f.out / "plan.jww") == firstJww);
  EXPECT_TRUE(ReadBytes(f.out / "plan.BAK") == Text("old figure"));
  EXPECT_TRUE(ReadBytes(f.out / "plan.BK1") == Text("old drawing"));
  EXPECT_EQ(fs::last_write_time(f.out / "plan.BK1"), old);
  EXPECT_TRUE(Converted<TJwsData>(f.out / "plan.jws"));
}

TEST(ConvertCommand, ManyFilesAndATargetNamedTwice) {
  // More files than are put in place at once, and a00.jww selected again soon after: its
  // second conversion must find the first in place, the same bytes, and leave it so.
  // Were it not in place yet, the old file would be backed up a second time, which the
  // backup of the first forbids.
  Folders f;
  test::WriteBytes(f.out / "a00.jww", Text("old"));
  std::vector<std::u16string> names;
  std::set<std::string> expected = {"a00.BAK"};
  for (int i = 0; i < 40; ++i) {
    const std::string name = (i < 10 ? "a0" : "a") + std::to_string(i) + ".jww";
    test::WriteBytes(f.src / name, Drawing());
    names.push_back(FromPath(name));
    expected.insert(name);
  }
  names.insert(names.begin() + 2, u"a00.jww");

  Events events;
  ConvertCommandResult r = f.Run(names, events);
  EXPECT_EQ(r.Count, 41);
  EXPECT_TRUE(r.Failed.empty());
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(f.out)) found.insert(e.path().filename().string());
  EXPECT_EQ(test::TakeRunLogs(found), 1u) << "the run's log";
  EXPECT_EQ(found, expected);  // no temporary file left
  EXPECT_TRUE(Converted<TJwwData>(f.out / "a39.jww"));
  EXPECT_TRUE(ReadBytes(f.out / "a00.BAK") == Text("old"));
}

// The window selects rows of the folder listing and hands their names over as they are:
// names that are not UTF-8 (Shift-JIS bytes, and a real U+FFFD beside one that would read
// as it) each reach their own file, and the results keep the same bytes.
TEST(ConvertCommand, ListedNamesThatAreNotUtf8ReachTheirFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names are UTF-16";
#else
  Folders f;
  const std::string sjis = "\x90\x7d\x96\xca.jww", stray = "\xff.jww", fffd = "\xef\xbf\xbd.jww";
  test::WriteBytes(f.src / sjis, Drawing());
  test::WriteBytes(f.src / stray, Drawing());
  test::WriteBytes(f.src / fffd, Text("not a drawing"));
  test::WriteBytes(f.out / sjis, Text("old"));
  std::vector<std::u16string> names;
  for (const TFileRow& row : ListFolder(f.src, 0))
    if (row.Version == u"600") names.push_back(row.Name);
  ASSERT_EQ(names.size(), 2u);

  Events events;
  ConvertCommandResult r = f.Run(names, events);
  EXPECT_EQ(r.Count, 2);
  EXPECT_TRUE(r.Failed.empty());
  EXPECT_TRUE(Converted<TJwwData>(f.out / sjis));
  EXPECT_TRUE(Converted<TJwwData>(f.out / stray));
  EXPECT_TRUE(ReadBytes(f.out / "\x90\x7d\x96\xca.BAK") == Text("old"));
  EXPECT_FALSE(fs::exists(f.out / fffd));
#endif
}

TEST(ConvertCommand, NeverReplacesASourceOrAnUnbackedFile) {
  Folders f;
  test::WriteBytes(f.src / "p.jww", Drawing());
  test::WriteBytes(f.src / "q.jww", Drawing());
  test::WriteBytes(f.src / "r.jww", Drawing());
  test::WriteBytes(f.out / "p.jww", Text("old p"));
  test::WriteBytes(f.out / "r.jww", Text("old r"));
  // p's backup would take the place of the source q.jww.
  fs::create_hard_link(f.src / "q.jww", f.out / "p.BAK");
  // r's backup cannot be made.
  fs::create_directories(f.out / "r.BAK" / "x");
  // A pipe where the destination file would be: copying it for a backup would block.
  test::WriteBytes(f.src / "s.jww", Drawing());
#ifdef _WIN32  // no pipes in Windows folders: a folder in its place
  fs::create_directories(f.out / "s.jww");
#else
  ASSERT_EQ(mkfifo((f.out / "s.jww").c_str(), 0600), 0);
#endif
  const Bytes q = ReadBytes(f.src / "q.jww");

  Events events;
  ConvertCommandResult r = f.Run({u"p.jww", u"q.jww", u"r.jww", u"s.jww", u"../src/q.jww"}, events);
  EXPECT_EQ(r.Count, 1);
  EXPECT_EQ(r.Failed, (std::vector<std::u16string>{u"p.jww", u"r.jww", u"s.jww", u"../src/q.jww"}));
  EXPECT_TRUE(ReadBytes(f.out / "p.jww") == Text("old p"));
  EXPECT_TRUE(fs::equivalent(f.out / "p.BAK", f.src / "q.jww"));
  EXPECT_TRUE(ReadBytes(f.out / "r.jww") == Text("old r"));
  EXPECT_TRUE(ReadBytes(f.src / "q.jww") == q);
  EXPECT_TRUE(Converted<TJwwData>(f.out / "q.jww"));
  EXPECT_FALSE(fs::exists(f.src / "q.BAK"));
}

TEST(ConvertCommand, PreviewTellsWhatARunWouldChange) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", test::TextDrawing(600, {u"Tahoma", u"Tahoma", u"ＭＳ 明朝"}));
  test::WriteBytes(f.src / "b.jww", test::TextDrawing(600, {u"Tahoma"}));
  test::WriteBytes(f.src / "bad.jww", Text("not a drawing"));
  test::WriteBytes(f.src / "note.txt", Text("?"));
  const std::vector<std::u16string> names{u"a.jww", u"note.txt", u"b.jww", u"bad.jww"};
  TConvSettings pairOnly;
  pairOnly.FontPairs = {{u"Tahoma", u"Arial"}};
  pairOnly.FontOther = u"";
  TConvSettings otherOnly;
  otherOnly.FontOther = u"ＭＳ 明朝";
  TConvSettings groups;
  groups.Mode = TRuleMode::Group;  // every text is in group 0, which names no font
  struct Case {
    const char* name;
    TConvSettings rules;
    std::vector<TFontChangeTotal> changes;
    size_t kept;
  } cases[] = {
      {"the default: all others to ＭＳ ゴシック",
       TConvSettings{},
       {{u"Tahoma", u"ＭＳ ゴシック", 3, 2}, {u"ＭＳ 明朝", u"ＭＳ ゴシック", 1, 1}},
       0},
      {"one pair, others kept", pairOnly, {{u"Tahoma", u"Arial", 3, 2}}, 1},
      {"others to the font one of them has", otherOnly, {{u"Tahoma", u"ＭＳ 明朝", 3, 2}}, 1},
      {"a group without a font", groups, {}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TConvertCommand command(FromPath(f.src), FromPath(f.out), names, c.rules);
    ASSERT_FALSE(command.Open());
    const TConvertPreview p = command.Preview(2);
    EXPECT_EQ(p.Files, 2u);
    ASSERT_EQ(p.Changes.size(), c.changes.size());
    for (size_t i = 0; i < p.Changes.size(); ++i) {
      EXPECT_EQ(ToUtf8(p.Changes[i].From), ToUtf8(c.changes[i].From));
      EXPECT_EQ(ToUtf8(p.Changes[i].To), ToUtf8(c.changes[i].To));
      EXPECT_EQ(p.Changes[i].Texts, c.changes[i].Texts);
      EXPECT_EQ(p.Changes[i].Files, c.changes[i].Files);
    }
    EXPECT_EQ(p.KeptTexts, c.kept);
    ASSERT_EQ(p.Failed.size(), 1u);
    EXPECT_EQ(p.Failed[0].Source.filename(), "bad.jww");
    EXPECT_EQ(p.Unsupported, std::vector<std::u16string>{u"note.txt"});
    // A run changes what the preview said: the same number of texts.
    command.Run(nullptr, nullptr, nullptr);
    const ConvertCommandResult r = command.Result();
    size_t changed = 0, previewed = 0;
    for (const auto& item : r.Items) changed += item.Result.TextsChanged;
    for (const auto& change : c.changes) previewed += change.Texts;
    EXPECT_EQ(changed, previewed);
    EXPECT_EQ(r.Count, 2);
  }
  EXPECT_TRUE(fs::exists(f.out / "a.BAK")) << "the later runs backed up the earlier ones";

  TConvertPreview p;
  p.Dest = u"/out";
  p.Rules.FontPairs = {{u"Tahoma", u"ＭＳ ゴシック"}, {u"Arial", u""}};
  p.Rules.Dimensions = true;
  p.Files = 2;
  p.Changes = {{u"Tahoma", u"ＭＳ ゴシック", 120, 14}, {u"", u"ＭＳ 明朝", 1, 1}};
  p.KeptTexts = 3;
  p.Replaced = 2;
  p.Unchanged = 1;
  p.WriteBytes = 12'900'000;
  p.BackupBytes = 2'400'000;
  p.SpaceKnown = true;
  p.FreeBytes = 1'048'576;
  p.Failed.resize(1);
  p.Failed[0].Source = "/src/bad.jww";
  p.Failed[0].Result.Reason = TReason::Damaged;
  p.Unsupported = {u"note.txt"};
  EXPECT_EQ(ToUtf8(PreviewText(p)),
            "※保存先の空き容量（1.0 MB）が、書き込むファイルとバックアップの合計（14.6 MB）より"
            "少ないため、途中で書き込めなくなるおそれがあります。\r\n"
            "※保存先にある同じ名前のファイル2個を置き換えます（元のファイルは拡張子 .BAK の"
            "バックアップにします）。\r\n"
            "保存先フォルダ：/out\r\n"
            "変換するファイル：2個\r\n"
            "　うち変換済みで変わらないファイル：1個（そのままにします）\r\n"
            "書き込む量：12.3 MB（ほかにバックアップ 2.3 MB）、保存先の空き容量：1.0 MB\r\n"
            "変換の規則：フォントを個別に変換指定（上のものが優先）\r\n"
            "　Tahoma → ＭＳ ゴシック\r\n"
            "　Arial → （変更しない）\r\n"
            "　上記以外 → ＭＳ ゴシック\r\n"
            "　寸法図形の寸法値のフォント：変更する\r\n"
            "　ブロック図形内のフォント：変更しない\r\n"
            "フォントの変更：\r\n"
            "　Tahoma → ＭＳ ゴシック：120個の文字（14個のファイル）\r\n"
            "　（フォント名なし） → ＭＳ 明朝：1個の文字（1個のファイル）\r\n"
            "フォントを変えない文字：3個\r\n"
            "変換できないファイル：1個\r\n"
            "　bad.jww：ファイルが壊れています\r\n"
            "対応していない種類のファイル：1個（変換しません）");
}

// With a standard, the preview counts the texts the conversion would leave breaking it:
// a font the rules leave alone that the standard does not allow, a forbidden character
// (which no rule changes). A file that cannot be converted counts none.
TEST(ConvertCommand, PreviewCountsTheTextsThatStillBreakTheStandard) {
  Folders f;
  test::JwwBuilder b(600);
  b.Header().Count(3);
  b.Moji(test::MakeMoji(u"ＭＳ 明朝", u"平面図"));
  b.Moji(test::MakeMoji(u"Arial", u"①居間"));
  b.Moji(test::MakeMoji(u"ＭＳ ゴシック", u"面積 12㎡"));
  b.DefCount(0).NoImages();
  test::WriteBytes(f.src / "a.jww", b.bytes());
  test::WriteBytes(f.src / "bad.jww", Text("JwwData."));
  TConvSettings pair;  // ＭＳ 明朝 only: Arial stays
  pair.FontPairs = {{u"ＭＳ 明朝", u"ＭＳ ゴシック"}};
  pair.FontOther.clear();
  TConvSettings all;  // every font to ＭＳ ゴシック
  all.FontOther = u"ＭＳ ゴシック";
  TStandard fonts;
  fonts.AllowedFonts = {u"ＭＳ ゴシック"};
  TStandard chars;
  chars.Forbidden = {{U'①', U'⑳'}, {U'㎡', U'㎡'}};
  TStandard both = fonts;
  both.Forbidden = chars.Forbidden;
  struct Case {
    const char* name;
    std::optional<TStandard> standard;
    TConvSettings rules;
    bool checked;
    size_t breaking, font, forbidden;
  } cases[] = {
      {"no profile", std::nullopt, pair, false, 0, 0, 0},
      {"a standard that allows all", TStandard{}, pair, false, 0, 0, 0},
      {"fonts: Arial is left alone", fonts, pair, true, 1, 1, 0},
      {"fonts: the rules fix them all", fonts, all, true, 0, 0, 0},
      {"characters: no rule changes them", chars, all, true, 2, 0, 2},
      {"both: a text that breaks both counts once", both, pair, true, 2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TConvertCommand command(FromPath(f.src), FromPath(f.out), {u"a.jww", u"bad.jww"}, c.rules);
    command.SetStandard(c.standard);
    ASSERT_FALSE(command.Open());
    const TConvertPreview p = command.Preview(2);
    EXPECT_EQ(p.Files, 1u);
    EXPECT_EQ(p.StandardChecked, c.checked);
    EXPECT_EQ(p.BreakingTexts, c.breaking);
    EXPECT_EQ(p.FontNotAllowedTexts, c.font);
    EXPECT_EQ(p.ForbiddenTexts, c.forbidden);
  }
}

// The preview reads what a run would write without writing it: the targets it replaces
// and backs up, those that hold it already, the bytes of both, beside the space free. A
// run then does as it said. Real drawings and figures, whose writing goes back to patch
// what it wrote, are found unchanged when converted already.
TEST(ConvertCommand, PreviewTellsWhatARunReplacesAndWrites) {
  Folders f;
  const fs::path corpus = ZUMELTO_CORPUS_DIR;
  const std::vector<std::u16string> real = {u"jdu211171__jw_cad__sample.jww",
                                            u"jdu211171__jw_cad__平面__注意書き.jws"};
  std::vector<std::u16string> names;
  for (const std::u16string& name : real) {
    WriteFileAtomic(f.src / ToPath(name), test::ReadBytes(corpus / ToPath(name)));
    names.push_back(name);
  }
  // And one whose definitions the writer numbers anew.
  test::WriteBytes(f.src / "defs.jww", test::DrawingWithDefsOutOfPlace(3000));
  names.push_back(u"defs.jww");
  test::WriteBytes(f.src / "a.jww", Drawing());
  test::WriteBytes(f.src / "b.jws", Figure());
  test::WriteBytes(f.out / "a.jww", Text("old a"));
  names.push_back(u"a.jww");
  names.push_back(u"b.jws");
  {  // Those converted already.
    TConvertCommand first(FromPath(f.src), FromPath(f.out), {names[0], names[1], names[2]},
                          TConvSettings{});
    ASSERT_FALSE(first.Open());
    first.Run(nullptr, nullptr, nullptr);
    ASSERT_EQ(first.Result().Count, 3);
  }
  const auto before = fs::last_write_time(f.out / ToPath(real[0]));

  TConvertCommand command(FromPath(f.src), FromPath(f.out), names, TConvSettings{});
  ASSERT_FALSE(command.Open());
  uint64_t asked = 0;
  command.SetSpaceFn([&](const fs::path& folder, uint64_t& bytes) {
    EXPECT_EQ(folder, f.out);
    bytes = ++asked;
    return true;
  });
  const TConvertPreview p = command.Preview(2);
  EXPECT_EQ(p.Files, 5u);
  EXPECT_EQ(p.Unchanged, 3u);
  EXPECT_EQ(p.Replaced, 1u);
  EXPECT_EQ(p.BackupBytes, 5u);
  EXPECT_EQ(asked, 1u);
  EXPECT_TRUE(p.SpaceKnown);
  EXPECT_TRUE(p.LowSpace());
  EXPECT_EQ(p.Rules, TConvSettings{});
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(f.out)) found.insert(e.path().filename().string());
  found.erase(".zumelto.lock");  // Windows: the command holds the folder's lock file
  // The first run's log, and the one this command began when it opened.
  EXPECT_EQ(test::TakeRunLogs(found), 2u);
  EXPECT_EQ(found.size(), 4u) << "the preview writes nothing";

  command.Run(nullptr, nullptr, nullptr);
  const ConvertCommandResult r = command.Result();
  EXPECT_EQ(r.Count, 5);
  for (const TBatchItem& item : r.Items)
    EXPECT_EQ(item.Result.Unchanged,
              item.Source.filename() != "a.jww" && item.Source.filename() != "b.jws")
        << item.Source;
  EXPECT_EQ(fs::last_write_time(f.out / ToPath(real[0])), before) << "left as it was";
  EXPECT_FALSE(fs::exists(f.out / "jdu211171__jw_cad__sample.BAK"));
  EXPECT_TRUE(test::ReadBytes(f.out / "a.BAK") == Text("old a"));
  EXPECT_EQ(p.WriteBytes, fs::file_size(f.out / "a.jww") + fs::file_size(f.out / "b.jws"));
}

// The free space against what a run writes: a warning when less is free than the files
// and backups take, none when as much is, or when the system cannot tell.
TEST(ConvertCommand, PreviewWarnsOfLittleSpace) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing());
  test::WriteBytes(f.out / "a.jww", Text("old a"));
  TConvertPreview real;
  {
    TConvertCommand measure(FromPath(f.src), FromPath(f.out), {u"a.jww"}, TConvSettings{});
    ASSERT_FALSE(measure.Open());
    real = measure.Preview(1);
  }
  const uint64_t need = real.WriteBytes + real.BackupBytes;
  ASSERT_GT(real.WriteBytes, 0u);
  ASSERT_EQ(real.BackupBytes, 5u);
  EXPECT_EQ(real.SpaceKnown, true) << "the system's own answer";
  const struct {
    bool known;
    uint64_t free;
    bool warned;
  } cases[] = {{true, 0, true},
               {true, need - 1, true},
               {true, need, false},
               {true, need * 9, false},
               {false, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.known << " " << c.free);
    TConvertCommand command(FromPath(f.src), FromPath(f.out), {u"a.jww"}, TConvSettings{});
    ASSERT_FALSE(command.Open());
    command.SetSpaceFn([&](const fs::path&, uint64_t& bytes) {
      bytes = c.free;
      return c.known;
    });
    const TConvertPreview p = command.Preview(1);
    EXPECT_EQ(p.LowSpace(), c.warned);
    const std::string text = ToUtf8(PreviewText(p));
    EXPECT_EQ(text.find("※保存先の空き容量") != std::string::npos, c.warned) << text;
    EXPECT_EQ(text.find("、保存先の空き容量：") != std::string::npos, c.known) << text;
  }
}

// A folder no file can be made in is refused once, before anything is read, with the
// system's reason; nothing is left in it. As a user may meet it: nobody, a folder of
// another's that is read-only to them.
TEST(ConvertCommand, RefusesAFolderNoFileCanBeMadeIn) {
#ifdef _WIN32
  GTEST_SKIP() << "no user nobody and no POSIX modes on Windows";
#else
  uid_t uid;
  gid_t gid;
  if (!test::NobodyIds(uid, gid) || uid == geteuid()) GTEST_SKIP() << "needs to run as root";
  Folders f;
  fs::permissions(f.tmp.path(), fs::perms::all);
  fs::permissions(f.src, fs::perms::all);
  test::WriteBytes(f.src / "a.jww", Drawing());
  test::WriteBytes(f.out / "a.jww", Text("old a"));
  fs::permissions(f.out, fs::perms(0555));
  const int status = test::RunAsNobody([&] {
    TConvertCommand command(FromPath(f.src), FromPath(f.out), {u"a.jww"}, TConvSettings{});
    const TBatchRefusal refusal = command.Open();
    if (refusal.Code != TRefusal::DestNotWritable || ErrnoOf(refusal.Error) != EACCES) return 1;
    const std::u16string message = RefusalMessage(refusal);
    return message == u"保存先フォルダにファイルを書き込めません。\r\n" + FromPath(f.out) +
                          u"\r\nアクセスが拒否されました"
               ? 0
               : 2;
  });
  fs::permissions(f.out, fs::perms::owner_all);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(f.out), fs::directory_iterator()), 1);
  EXPECT_TRUE(test::ReadBytes(f.out / "a.jww") == Text("old a"));
#endif
}

TEST(ConvertCommand, CancelStopsBeforeTheNextFile) {
  Folders f;
  std::vector<std::u16string> names;
  for (const char* name : {"a.jww", "b.jww", "c.jww"}) {
    test::WriteBytes(f.src / name, Drawing());
    names.push_back(FromPath(name));
  }
  test::WriteBytes(f.out / "b.jww", Text("old b"));
  TConvertCommand command(FromPath(f.src), FromPath(f.out), names, TConvSettings{});
  ASSERT_FALSE(command.Open());
  std::atomic<bool> cancel{false};
  std::vector<size_t> started;
  command.Run(
      &cancel, [&](const TBatchItem&, size_t index, size_t) { started.push_back(index); },
      [&](const TBatchItem&, size_t done, size_t) {
        if (done == 1) cancel = true;  // as the user presses 中止 during the first file
      });
  const ConvertCommandResult r = command.Result();
  EXPECT_EQ(started, std::vector<size_t>{1});
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(r.Count, 1);
  EXPECT_EQ(r.Failed, (std::vector<std::u16string>{u"b.jww", u"c.jww"}));
  EXPECT_TRUE(Converted<TJwwData>(f.out / "a.jww"));
  EXPECT_TRUE(ReadBytes(f.out / "b.jww") == Text("old b"));
  EXPECT_FALSE(fs::exists(f.out / "b.BAK"));
  EXPECT_FALSE(fs::exists(f.out / "c.jww"));
  for (const TBatchItem& item : r.Items)
    if (item.Source.filename() != "a.jww") {
      EXPECT_EQ(item.Result.Reason, TReason::Interrupted) << item.Source;
      EXPECT_EQ(ReasonText(item.Result.Reason, item.Result.Detail), u"中止しました");
    }
  // Nothing half written is left behind.
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(f.out)) found.insert(e.path().filename().string());
#ifdef _WIN32
  found.erase(".zumelto.lock");  // the command holds the folder's lock until its end
#endif
  EXPECT_EQ(test::TakeRunLogs(found), 1u) << "the run's log";
  EXPECT_EQ(found, (std::set<std::string>{"a.jww", "b.jww"}));
}

// A pause holds the run before its next file, with what it has written in place; it goes
// on when the pause ends, and stops as a cancel stops it when cancelled meanwhile.
TEST(ConvertCommand, APauseHoldsTheNextFile) {
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled while paused" : "resumed");
    Folders f;
    std::vector<std::u16string> names;
    for (const char* name : {"a.jww", "b.jww", "c.jww"}) {
      test::WriteBytes(f.src / name, Drawing());
      names.push_back(FromPath(name));
    }
    TConvertCommand command(FromPath(f.src), FromPath(f.out), names, TConvSettings{});
    ASSERT_FALSE(command.Open());
    std::atomic<bool> pause{false}, cancel{false};
    std::atomic<size_t> started{0};
    command.SetPause(&pause);
    std::thread run([&] {
      command.Run(
          &cancel, [&](const TBatchItem&, size_t, size_t) { ++started; },
          [&](const TBatchItem&, size_t done, size_t) {
            if (done == 1) pause = true;  // as the question opens during the first file
          });
    });
    while (!pause) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(started.load(), 1u);
    EXPECT_TRUE(Converted<TJwwData>(f.out / "a.jww")) << "in place while the run waits";
    EXPECT_FALSE(fs::exists(f.out / "b.jww"));
    if (cancelled)
      cancel = true;  // the pause may stay: a cancel ends the wait
    else
      pause = false;
    run.join();
    const ConvertCommandResult r = command.Result();
    EXPECT_EQ(r.Cancelled, cancelled);
    EXPECT_EQ(r.Count, cancelled ? 1 : 3);
    EXPECT_EQ(started.load(), cancelled ? 1u : 3u);
    if (cancelled) {
      EXPECT_EQ(r.Items[2].Result.Reason, TReason::Interrupted);
    }
  }
}

// The window's run leaves its log in the destination; the last run there can be undone,
// and a resumed run would skip what that run converted.
TEST(ConvertCommand, LogsTheRunRestoresTheLastOneAndCountsWhatResumeSkips) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing());
  test::WriteBytes(f.src / "b.jww", Drawing());
  test::WriteBytes(f.out / "a.jww", Text("old"));
  const std::vector<std::u16string> names = {u"a.jww", u"b.jww"};
  {
    TConvertCommand none(FromPath(f.src), FromPath(f.out), names, TConvSettings{});
    EXPECT_EQ(none.ResumeSkips(2), 0u) << "no log to go by";
  }
  Events events;
  const ConvertCommandResult r = f.Run(names, events);
  ASSERT_EQ(r.Count, 2);
  EXPECT_EQ(r.Log.parent_path(), f.out);
  EXPECT_FALSE(r.LogError);
  const TLogRead read = ReadRunLog(r.Log);
  ASSERT_TRUE(read.Ok());
  EXPECT_EQ(read.Log.Files.size(), 2u);

  TConvertCommand again(FromPath(f.src), FromPath(f.out), names, TConvSettings{});
  EXPECT_EQ(again.ResumeSkips(2), 2u);
  test::WriteBytes(f.src / "b.jww", test::TextDrawing(600, {u"Arial"}));  // changed since
  EXPECT_EQ(again.ResumeSkips(2), 1u);

  const TRestoreResult dry = TConvertCommand::RestoreLastRun(FromPath(f.out), true);
  ASSERT_TRUE(dry);
  EXPECT_TRUE(Converted<TJwwData>(f.out / "a.jww"));
  const TRestoreResult restored = TConvertCommand::RestoreLastRun(FromPath(f.out), false);
  ASSERT_TRUE(restored);
  ASSERT_EQ(restored.Items.size(), 2u);
  EXPECT_EQ(restored.Items[0].Action, TRestoreAction::Restored);
  EXPECT_EQ(restored.Items[1].Action, TRestoreAction::Removed);
  EXPECT_TRUE(test::ReadBytes(f.out / "a.jww") == Text("old"));
  EXPECT_FALSE(fs::exists(f.out / "b.jww"));

  Folders empty;
  const TRestoreResult nothing = TConvertCommand::RestoreLastRun(FromPath(empty.out), false);
  EXPECT_EQ(nothing.Refusal, TRestoreRefusal::LogRefused);
  EXPECT_EQ(nothing.Fault.Problem, TLogFault::TProblem::Unreadable);
}

// The whole tree of the source folder, written to the same places under the destination,
// in the version asked for; the preview and the resume count go over the same tree.
TEST(ConvertCommand, ConvertsTheWholeTreeInTheVersionAskedFor) {
  Folders f;
  fs::create_directories(f.src / "sub" / "deeper");
  test::WriteBytes(f.src / "a.jww", Drawing());
  test::WriteBytes(f.src / "sub" / "b.jww", Drawing());
  test::WriteBytes(f.src / "sub" / "deeper" / "c.jws", Figure());
  test::WriteBytes(f.src / "sub" / "note.txt", Text("not a drawing"));
  auto command = [&] {
    auto c = std::make_unique<TConvertCommand>(FromPath(f.src), FromPath(f.out),
                                               std::vector<std::u16string>{}, TConvSettings{});
    c->SetWholeTree(true);
    c->SetWriteVersion(420);
    return c;
  };
  EXPECT_EQ(command()->Preview(2).Files, 3u) << "the files of the whole tree";

  auto run = command();
  ASSERT_FALSE(run->Open());
  EXPECT_EQ(run->Selected(), 3u);
  run->Run(nullptr, nullptr, nullptr);
  const ConvertCommandResult r = run->Result();
  EXPECT_EQ(r.Count, 3);
  EXPECT_TRUE(r.Failed.empty());
  run.reset();
  EXPECT_TRUE(Converted<TJwwData>(f.out / "a.jww"));
  EXPECT_TRUE(Converted<TJwwData>(f.out / "sub" / "b.jww"));
  EXPECT_TRUE(Converted<TJwsData>(f.out / "sub" / "deeper" / "c.jws"));
  EXPECT_FALSE(fs::exists(f.out / "sub" / "note.txt"));
  TJwwData written;
  ASSERT_TRUE(written.FileIn(f.out / "sub" / "b.jww"));
  EXPECT_EQ(written.Enthd.jwVer, 420);
  const TLogRead read = ReadRunLog(r.Log);
  ASSERT_TRUE(read.Ok());
  EXPECT_EQ(read.Log.Header.WriteVersion, 420);

  EXPECT_EQ(command()->ResumeSkips(2), 3u);
  TConvertCommand asRead(FromPath(f.src), FromPath(f.out), {}, TConvSettings{});
  asRead.SetWholeTree(true);
  EXPECT_EQ(asRead.ResumeSkips(2), 0u) << "a run in another version is no run to resume";
}

}  // namespace
}  // namespace zumelto
