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
#include <set>

#include "app/wording.h"
#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "convert/convertcmd.h"
#include "convert/filelist.h"
#include "support/jwwbuilder.h"
#include "support/runlogs.h"
#include "support/tempdir.h"
#include "util/encoding.h"
#include "util/filebuf.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::string>;

Bytes Drawing() {
  test::JwwBuilder b(600);
  b.Header().Count(1).Moji(test::MakeMoji(u"ＭＳ 明朝", u"平面図")).DefCount(0);
  return b.bytes();
}

// A drawing whose texts use these fonts, one text each.
Bytes DrawingWith(const std::vector<std::u16string>& fonts) {
  test::JwwBuilder b(600);
  b.Header().Count(uint32_t(fonts.size()));
  for (const auto& font : fonts) b.Moji(test::MakeMoji(font, u"文字"));
  b.DefCount(0);
  return b.bytes();
}

Bytes Figure() {
  test::JwwBuilder b(600);
  b.w().bytes(Bytes{'J', 'w', 's', 'D', 'a', 't', 'a'});
  b.w().fill(0x2E, 193);
  b.w().i32(600);
  b.w().fill(0, 452 - 204);
  b.Count(1).Moji(test::MakeMoji(u"ＭＳ 明朝", u"図")).DefCount(0);
  return b.bytes();
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes ReadAll(const fs::path& p) {
  Bytes b;
  uint64_t size = 0;
  if (!ReadFileBytes(p, b, size)) b.clear();
  return b;
}

// Whether p holds a drawing or figure whose only text is in "ＭＳ ゴシック".
template <class Data>
bool Converted(const fs::path& p) {
  Data d;
  return d.FileIn(p) && d.EntMoji.size() == 1 && d.EntMoji[0].strFontName == u"ＭＳ ゴシック";
}

// Source and destination folders under one temporary folder.
struct Folders {
  test::TempDir tmp;
  fs::path src = tmp.path() / "src", dst = tmp.path() / "dst";
  Folders() {
    fs::create_directory(src);
    fs::create_directory(dst);
  }
  void Put(const fs::path& folder, const std::string& name, const Bytes& b) const {
    WriteFileAtomic(folder / name, b);
  }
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
    return Run(names, events, FromPath(dst));
  }
};

TEST(ConvertCommand, RefusesTheDestinationBeforeDoingAnything) {
  Folders f;
  f.Put(f.src, "a.jww", Drawing());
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
      {tmp + u"/dst/../src", {u"a.jww"}, kMsgDestIsSource},
#ifndef _WIN32
      {tmp + u"/link", {u"a.jww"}, kMsgDestIsSource},
#endif
  };
  const Bytes before = ReadAll(f.src / "a.jww");
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.dest));
    Events events;
    ConvertCommandResult r = f.Run(c.names, events, c.dest);
    EXPECT_EQ(r.Count, 0);
    EXPECT_TRUE(r.Items.empty());
    EXPECT_EQ(events, (Events{"M:" + ToUtf8(c.message)}));
    EXPECT_TRUE(ReadAll(f.src / "a.jww") == before);
    EXPECT_EQ(std::distance(fs::directory_iterator(f.src), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_empty(f.dst));
  }
}

TEST(ConvertCommand, RefusesAFolderAnotherConversionWritesInto) {
  Folders f;
  f.Put(f.src, "a.jww", Drawing());
  {
    TFolderLock other;
    ASSERT_TRUE(other.Lock(f.dst));
    Events events;
    f.Run({u"a.jww"}, events);
    EXPECT_EQ(events, (Events{"M:" + ToUtf8(DestBusyMessage(FromPath(f.dst)))}));
#ifdef _WIN32  // the other run's lock file is all there is
    EXPECT_EQ(std::distance(fs::directory_iterator(f.dst), fs::directory_iterator()), 1);
#else
    EXPECT_TRUE(fs::is_empty(f.dst));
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
  f.Put(f.src, "a.jww", Drawing());
  f.Put(f.src, "b.jws", Figure());
  f.Put(f.src, "A.JWW", Drawing());
  f.Put(f.src, "bad.jww", Text("not a drawing"));
  f.Put(f.src, "plan.jwc", Text("old format"));
  f.Put(f.src, "noext", Text("?"));
  f.Put(f.src, "skip.jww", Drawing());  // not selected
  f.Put(f.dst, "bad.jww", Text("old bad"));
  const Bytes source = ReadAll(f.src / "a.jww");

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

  EXPECT_TRUE(Converted<TJwwData>(f.dst / "a.jww"));
  EXPECT_TRUE(Converted<TJwsData>(f.dst / "b.jws"));
  EXPECT_TRUE(Converted<TJwwData>(f.dst / "A.JWW"));  // keeps its name
  EXPECT_TRUE(ReadAll(f.dst / "bad.jww") == Text("old bad"));
  EXPECT_FALSE(fs::exists(f.dst / "bad.BAK")) << "no backup before the source has loaded";
  EXPECT_FALSE(fs::exists(f.dst / "skip.jww"));
  EXPECT_FALSE(fs::exists(f.dst / "plan.jwc"));
#ifndef _WIN32  // on Windows A.JWW is a.jww: its second conversion backs up the first
  EXPECT_FALSE(fs::exists(f.dst / "a.BAK"));
#endif
  EXPECT_TRUE(ReadAll(f.src / "a.jww") == source);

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
  f.Put(f.src, "plan.jww", Drawing());
  f.Put(f.src, "plan.jws", Figure());
  f.Put(f.dst, "plan.jww", Text("old drawing"));
  f.Put(f.dst, "plan.jws", Text("old figure"));
  const auto old = fs::last_write_time(f.dst / "plan.jww") - std::chrono::hours(24 * 400);
  fs::last_write_time(f.dst / "plan.jww", old);
  const std::vector<std::u16string> names{u"plan.jww", u"plan.jws"};

  // plan.jww is backed up to plan.BAK; plan.jws would replace that backup, so it fails
  // and its old file stays as it was.
  Events events1;
  ConvertCommandResult r1 = f.Run(names, events1);
  EXPECT_EQ(r1.Count, 1);
  EXPECT_EQ(r1.Failed, std::vector<std::u16string>{u"plan.jws"});
  EXPECT_TRUE(ReadAll(f.dst / "plan.BAK") == Text("old drawing"));
  EXPECT_EQ(fs::last_write_time(f.dst / "plan.BAK"), old);
  EXPECT_TRUE(ReadAll(f.dst / "plan.jws") == Text("old figure"));
  const Bytes firstJww = ReadAll(f.dst / "plan.jww");
  EXPECT_TRUE(Converted<TJwwData>(f.dst / "plan.jww"));

  // A second run finds plan.jww converted already and leaves it and its backup, the
  // original's, alone. plan.BAK is then no backup of this run, so plan.jws is converted
  // now and the original drawing's backup moves up to plan.BK1.
  Events events2;
  ConvertCommandResult r2 = f.Run(names, events2);
  EXPECT_EQ(r2.Count, 2);
  EXPECT_TRUE(r2.Failed.empty());
  EXPECT_TRUE(ReadAll(f.dst / "plan.jww") == firstJww);
  EXPECT_TRUE(ReadAll(f.dst / "plan.BAK") == Text("old figure"));
  EXPECT_TRUE(ReadAll(f.dst / "plan.BK1") == Text("old drawing"));
  EXPECT_EQ(fs::last_write_time(f.dst / "plan.BK1"), old);
  EXPECT_TRUE(Converted<TJwsData>(f.dst / "plan.jws"));
}

TEST(ConvertCommand, ManyFilesAndATargetNamedTwice) {
  // More files than are put in place at once, and a00.jww selected again soon after: its
  // second conversion must find the first in place, the same bytes, and leave it so.
  // Were it not in place yet, the old file would be backed up a second time, which the
  // backup of the first forbids.
  Folders f;
  f.Put(f.dst, "a00.jww", Text("old"));
  std::vector<std::u16string> names;
  std::set<std::string> expected = {"a00.BAK"};
  for (int i = 0; i < 40; ++i) {
    const std::string name = (i < 10 ? "a0" : "a") + std::to_string(i) + ".jww";
    f.Put(f.src, name, Drawing());
    names.push_back(FromPath(name));
    expected.insert(name);
  }
  names.insert(names.begin() + 2, u"a00.jww");

  Events events;
  ConvertCommandResult r = f.Run(names, events);
  EXPECT_EQ(r.Count, 41);
  EXPECT_TRUE(r.Failed.empty());
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(f.dst)) found.insert(e.path().filename().string());
  EXPECT_EQ(test::TakeRunLogs(found), 1u) << "the run's log";
  EXPECT_EQ(found, expected);  // no temporary file left
  EXPECT_TRUE(Converted<TJwwData>(f.dst / "a39.jww"));
  EXPECT_TRUE(ReadAll(f.dst / "a00.BAK") == Text("old"));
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
  f.Put(f.src, sjis, Drawing());
  f.Put(f.src, stray, Drawing());
  f.Put(f.src, fffd, Text("not a drawing"));
  f.Put(f.dst, sjis, Text("old"));
  std::vector<std::u16string> names;
  for (const TFileRow& row : ListFolder(f.src, 0))
    if (row.Version == u"600") names.push_back(row.Name);
  ASSERT_EQ(names.size(), 2u);

  Events events;
  ConvertCommandResult r = f.Run(names, events);
  EXPECT_EQ(r.Count, 2);
  EXPECT_TRUE(r.Failed.empty());
  EXPECT_TRUE(Converted<TJwwData>(f.dst / sjis));
  EXPECT_TRUE(Converted<TJwwData>(f.dst / stray));
  EXPECT_TRUE(ReadAll(f.dst / "\x90\x7d\x96\xca.BAK") == Text("old"));
  EXPECT_FALSE(fs::exists(f.dst / fffd));
#endif
}

TEST(ConvertCommand, NeverReplacesASourceOrAnUnbackedFile) {
  Folders f;
  f.Put(f.src, "p.jww", Drawing());
  f.Put(f.src, "q.jww", Drawing());
  f.Put(f.src, "r.jww", Drawing());
  f.Put(f.dst, "p.jww", Text("old p"));
  f.Put(f.dst, "r.jww", Text("old r"));
  // p's backup would take the place of the source q.jww.
  fs::create_hard_link(f.src / "q.jww", f.dst / "p.BAK");
  // r's backup cannot be made.
  fs::create_directories(f.dst / "r.BAK" / "x");
  // A pipe where the destination file would be: copying it for a backup would block.
  f.Put(f.src, "s.jww", Drawing());
#ifdef _WIN32  // no pipes in Windows folders: a folder in its place
  fs::create_directories(f.dst / "s.jww");
#else
  ASSERT_EQ(mkfifo((f.dst / "s.jww").c_str(), 0600), 0);
#endif
  const Bytes q = ReadAll(f.src / "q.jww");

  Events events;
  ConvertCommandResult r = f.Run({u"p.jww", u"q.jww", u"r.jww", u"s.jww", u"../src/q.jww"}, events);
  EXPECT_EQ(r.Count, 1);
  EXPECT_EQ(r.Failed, (std::vector<std::u16string>{u"p.jww", u"r.jww", u"s.jww", u"../src/q.jww"}));
  EXPECT_TRUE(ReadAll(f.dst / "p.jww") == Text("old p"));
  EXPECT_TRUE(fs::equivalent(f.dst / "p.BAK", f.src / "q.jww"));
  EXPECT_TRUE(ReadAll(f.dst / "r.jww") == Text("old r"));
  EXPECT_TRUE(ReadAll(f.src / "q.jww") == q);
  EXPECT_TRUE(Converted<TJwwData>(f.dst / "q.jww"));
  EXPECT_FALSE(fs::exists(f.src / "q.BAK"));
}

TEST(ConvertCommand, PreviewTellsWhatARunWouldChange) {
  Folders f;
  f.Put(f.src, "a.jww", DrawingWith({u"Tahoma", u"Tahoma", u"ＭＳ 明朝"}));
  f.Put(f.src, "b.jww", DrawingWith({u"Tahoma"}));
  f.Put(f.src, "bad.jww", Text("not a drawing"));
  f.Put(f.src, "note.txt", Text("?"));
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
    TConvertCommand command(FromPath(f.src), FromPath(f.dst), names, c.rules);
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
  EXPECT_TRUE(fs::exists(f.dst / "a.BAK")) << "the later runs backed up the earlier ones";

  TConvertPreview p;
  p.Dest = u"/out";
  p.Files = 2;
  p.Changes = {{u"Tahoma", u"ＭＳ ゴシック", 120, 14}, {u"", u"ＭＳ 明朝", 1, 1}};
  p.KeptTexts = 3;
  p.Failed.resize(1);
  p.Failed[0].Source = "/src/bad.jww";
  p.Failed[0].Result.Reason = TReason::Damaged;
  p.Unsupported = {u"note.txt"};
  EXPECT_EQ(ToUtf8(PreviewText(p)),
            "保存先フォルダ：/out\r\n"
            "変換するファイル：2個\r\n"
            "フォントの変更：\r\n"
            "　Tahoma → ＭＳ ゴシック：120個の文字（14個のファイル）\r\n"
            "　（フォント名なし） → ＭＳ 明朝：1個の文字（1個のファイル）\r\n"
            "フォントを変えない文字：3個\r\n"
            "変換できないファイル：1個\r\n"
            "　bad.jww：ファイルが壊れています\r\n"
            "対応していない種類のファイル：1個（変換しません）");
}

TEST(ConvertCommand, CancelStopsBeforeTheNextFile) {
  Folders f;
  std::vector<std::u16string> names;
  for (const char* name : {"a.jww", "b.jww", "c.jww"}) {
    f.Put(f.src, name, Drawing());
    names.push_back(FromPath(name));
  }
  f.Put(f.dst, "b.jww", Text("old b"));
  TConvertCommand command(FromPath(f.src), FromPath(f.dst), names, TConvSettings{});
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
  EXPECT_TRUE(Converted<TJwwData>(f.dst / "a.jww"));
  EXPECT_TRUE(ReadAll(f.dst / "b.jww") == Text("old b"));
  EXPECT_FALSE(fs::exists(f.dst / "b.BAK"));
  EXPECT_FALSE(fs::exists(f.dst / "c.jww"));
  const std::string message = ToUtf8(ConvertFailureMessage(r.Items));
  EXPECT_NE(message.find("b.jww：中止しました"), std::string::npos) << message;
  EXPECT_NE(message.find("c.jww：中止しました"), std::string::npos) << message;
  // Nothing half written is left behind.
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(f.dst)) found.insert(e.path().filename().string());
#ifdef _WIN32
  found.erase(".zumelto.lock");  // the command holds the folder's lock until its end
#endif
  EXPECT_EQ(test::TakeRunLogs(found), 1u) << "the run's log";
  EXPECT_EQ(found, (std::set<std::string>{"a.jww", "b.jww"}));
}

TEST(ConvertCommand, FailureMessage) {
  auto item = [](const char* name, TFileState state, TReason reason, TDetail detail = {}) {
    TBatchItem i;
    i.Source = fs::path("/src") / name;
    i.Result.State = state;
    i.Result.Reason = reason;
    i.Result.Detail = std::move(detail);
    return i;
  };
  EXPECT_EQ(ConvertFailureMessage({item("ok.jww", TFileState::Converted, TReason::None)}), u"");
  EXPECT_EQ(
      ToUtf8(ConvertFailureMessage({item("a.jww", TFileState::Failed, TReason::WriteFailed,
                                         std::make_error_code(std::errc::no_space_on_device)),
                                    item("n.txt", TFileState::Skipped, TReason::NotConvertible),
                                    item("b.jws", TFileState::Failed, TReason::Damaged)})),
      "次のファイルは変換できませんでした。\r\n"
      "　a.jww：書き込めません（No space left on device）\r\n"
      "　b.jws：ファイルが壊れています");
  std::vector<TBatchItem> many(25, item("x.jww", TFileState::Failed, TReason::NotDrawing));
  const std::string text = ToUtf8(ConvertFailureMessage(many));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);
  EXPECT_TRUE(text.ends_with("\r\n　ほか5個のファイル")) << text;
}

// The window's run leaves its log in the destination; the last run there can be undone,
// and a resumed run would skip what that run converted.
TEST(ConvertCommand, LogsTheRunRestoresTheLastOneAndCountsWhatResumeSkips) {
  Folders f;
  f.Put(f.src, "a.jww", Drawing());
  f.Put(f.src, "b.jww", Drawing());
  f.Put(f.dst, "a.jww", Text("old"));
  const std::vector<std::u16string> names = {u"a.jww", u"b.jww"};
  {
    TConvertCommand none(FromPath(f.src), FromPath(f.dst), names, TConvSettings{});
    EXPECT_EQ(none.ResumeSkips(2), 0u) << "no log to go by";
  }
  Events events;
  const ConvertCommandResult r = f.Run(names, events);
  ASSERT_EQ(r.Count, 2);
  EXPECT_EQ(r.Log.parent_path(), f.dst);
  EXPECT_FALSE(r.LogError);
  const TLogRead read = ReadRunLog(r.Log);
  ASSERT_TRUE(read.Ok());
  EXPECT_EQ(read.Log.Files.size(), 2u);

  TConvertCommand again(FromPath(f.src), FromPath(f.dst), names, TConvSettings{});
  EXPECT_EQ(again.ResumeSkips(2), 2u);
  f.Put(f.src, "b.jww", DrawingWith({u"Arial"}));  // changed since
  EXPECT_EQ(again.ResumeSkips(2), 1u);

  const TRestoreResult dry = TConvertCommand::RestoreLastRun(FromPath(f.dst), true);
  ASSERT_TRUE(dry);
  EXPECT_TRUE(Converted<TJwwData>(f.dst / "a.jww"));
  const TRestoreResult restored = TConvertCommand::RestoreLastRun(FromPath(f.dst), false);
  ASSERT_TRUE(restored);
  ASSERT_EQ(restored.Items.size(), 2u);
  EXPECT_EQ(restored.Items[0].Action, TRestoreAction::Restored);
  EXPECT_EQ(restored.Items[1].Action, TRestoreAction::Removed);
  EXPECT_TRUE(ReadAll(f.dst / "a.jww") == Text("old"));
  EXPECT_FALSE(fs::exists(f.dst / "b.jww"));

  Folders empty;
  const TRestoreResult nothing = TConvertCommand::RestoreLastRun(FromPath(empty.dst), false);
  EXPECT_EQ(nothing.Refusal, TRestoreRefusal::LogRefused);
  EXPECT_EQ(nothing.Fault.Problem, TLogFault::TProblem::Unreadable);
}

}  // namespace
}  // namespace zumelto
