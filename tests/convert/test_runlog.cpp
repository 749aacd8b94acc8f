// The run log against the runs that wrote it, logs that are not as written, restore after
// runs (changed targets, kills, backup generations) and resumed runs.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/batch.h"
#include "convert/restore.h"
#include "convert/runlog.h"
#include "support/clirun.h"
#include "support/jwwbuilder.h"
#include "support/runlogs.h"
#include "support/smalldisk.h"
#include "util/encoding.h"
#include "util/fileutil.h"
#include "util/sha256.h"
#include "util/strutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using TProblem = TLogFault::TProblem;

// Converting Drawing(Arial) to Meiryo gives the very bytes of Drawing(Meiryo). The "unchanged"
// case and the checks of converted targets rest on this.
Bytes Drawing(const std::u16string& font) { return test::TextDrawing(600, {font}); }
// Bytes that are no drawing stand for targets from before a run; they are easy to tell from
// anything a conversion writes.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TBatchOptions Rules(const std::u16string& from, const std::u16string& to) {
  TBatchOptions o;
  // With the font for all others cleared, the one pair is the only font rule set here.
  o.Rules.FontOther.clear();
  o.Rules.FontPairs = {{from, to}};
  return o;
}

TFileDigest DigestOf(const fs::path& p) {
  TFileDigest d;
  // EXPECT is used, not ASSERT, because ASSERT can only leave a function that returns nothing.
  EXPECT_TRUE(HashFile(p, d.Sha256, d.Size)) << p;
  return d;
}

std::string ReadText(const fs::path& p) {
  const Bytes b = test::ReadBytes(p);
  return std::string(b.begin(), b.end());
}

void WriteText(const fs::path& p, const std::string& s) {
  // The stream is a temporary, so the file is written out and closed at the end of this statement
  // and can be read on the next line.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

// Every entry under root but the run logs: plain files with their bytes, folders, links.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> got;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Every run and restore adds a log with a name of its own. With logs counted in, a snapshot
    // from before a run could not equal one from after a restore.
    if (test::IsRunLog(e.path())) continue;
    // Links are not followed: one is recorded by where it points, so replacing a link by a file
    // with the same content would show as a change.
    const fs::file_status st = e.symlink_status();
    std::string what = "other";
    if (fs::is_symlink(st))
      what = "link " + fs::read_symlink(e.path()).string();
    else if (fs::is_regular_file(st))
      what = ReadText(e.path());
    else if (fs::is_directory(st))
      what = "folder";
    // Relative names with forward slashes let snapshots of two different folders be compared, as
    // the resume test does.
    got[e.path().lexically_relative(root).generic_string()] = what;
  }
  return got;
}

struct Folders {
  // tmp has to stay the first member: src and out are built from its path, and members are
  // initialised in the order they are declared.
  test::TempDir tmp;
  fs::path src = tmp.path() / "src", out = tmp.path() / "out";
  Folders() {
    fs::create_directories(src);
    fs::create_directories(out);
  }
  // Both members stay empty when the batch was refused. Log is also empty after a dry run or with
  // NoLog, where the files still ran.
  struct Ran {
    std::vector<TBatchItem> Items;
    fs::path Log;
  };
  // Takes a batch through its whole order of calls: add the files, Open, set the number of
  // workers, run them, Close. The options are taken by value, so a test can pass the same ones
  // again.
  Ran Run(const std::vector<std::string>& names, TBatchOptions o, size_t workers = 1) const {
    TBatch batch(out, std::move(o));
    for (const auto& n : names) batch.AddFile(src / n);
    // Open gives a refusal that tests true when there is one; nothing may run after that.
    if (batch.Open()) return {};
    batch.SetWorkers(workers);
    std::vector<std::thread> pool;
    // The calling thread is a worker itself, so the pool starts at 1: four workers are three
    // threads and this one.
    for (size_t i = 1; i < workers; ++i) pool.emplace_back([&] { batch.RunWorker(); });
    batch.RunWorker();
    // All the workers have to be back before Close, which ends the log, and before the items are
    // read.
    for (auto& t : pool) t.join();
    batch.Close();
    return {batch.Items(), batch.LogFile()};
  }
};

// What the log says of each file is what the run did and what the folder holds.
void ExpectLogMatches(const Folders& f, const Folders::Ran& ran, bool finished = true) {
  const TLogRead read = ReadRunLog(ran.Log);
  ASSERT_TRUE(read.Ok()) << int(read.Fault.Problem) << " line " << read.Fault.Line << " "
                         << read.Fault.Field;
  const TRunLog& log = read.Log;
  EXPECT_EQ(log.Header.Kind, TLogKind::Convert);
  EXPECT_EQ(log.Header.Program, ZUMELTO_VERSION);
  TFileIdentity id;
  // The header keeps the identity of the destination folder and not just its path; a restore
  // refuses the log if the two do not agree.
  ASSERT_TRUE(GetFileIdentity(f.out, id));
  EXPECT_EQ(log.Header.DestinationId, id);
  EXPECT_EQ(bool(log.Summary), finished);
  ASSERT_EQ(log.Files.size(), ran.Items.size());
  // With several workers the lines need not be in the order of the files, so each finds its item
  // by Index. As many lines as items, and a reader that refuses a repeated line, together mean one
  // line for each file.
  for (const TLogFile& e : log.Files) {
    ASSERT_LT(e.Index, ran.Items.size());
    const TBatchItem& item = ran.Items[e.Index];
    const TFileResult& r = item.Result;
    SCOPED_TRACE(item.Source.string());
    EXPECT_EQ(e.State, r.State);
    EXPECT_EQ(e.Reason, r.Reason);
    EXPECT_EQ(e.Detail, r.Detail);
    EXPECT_EQ(e.Target, item.Relative);
    EXPECT_TRUE(e.Source.is_absolute());
    EXPECT_EQ(e.Unchanged, r.Converted() && r.Unchanged);
    // A file that was not converted has neither digest nor backup on its line, so a restore has
    // nothing to undo for it.
    if (!r.Converted()) {
      EXPECT_FALSE(e.TargetDigest);
      EXPECT_TRUE(e.Backup.empty());
      continue;
    }
    size_t texts = 0;
    for (const TFontChange& c : e.Fonts) texts += c.Texts;
    EXPECT_EQ(texts, r.TextsChanged);
    ASSERT_TRUE(e.TargetDigest);
    // The digest is compared with the target as it is now. This function therefore has to be
    // called before a later run or an edit touches the folder.
    EXPECT_EQ(*e.TargetDigest, DigestOf(item.Dest)) << "the target as written";
    ASSERT_TRUE(e.SourceStamp);
    TFileStamp stamp;
    ASSERT_TRUE(GetFileStamp(item.Source, stamp));
    // The stamp has to be that of the source on disk, since a resumed run compares the two to tell
    // whether the source changed.
    EXPECT_EQ(*e.SourceStamp, stamp);
    // Created means that no target was there before. One that was replaced has a backup instead,
    // and one left unchanged has neither mark, so a restore does not remove it.
    EXPECT_EQ(e.Created, !r.Unchanged && r.Backup.empty());
    if (!r.Backup.empty()) {
      // The log names a backup relative to the destination folder, while the result holds its full
      // path.
      EXPECT_EQ(f.out / e.Backup, r.Backup);
      ASSERT_TRUE(e.BackupDigest);
      EXPECT_EQ(*e.BackupDigest, DigestOf(r.Backup));
    }
  }
}

// Each kind of outcome a file can have, in one run, and again over the same folder.
TEST(RunLog, ItsLinesAreWhatTheRunDidAndWhatTheFolderHolds) {
  struct Case {
    const char* what;
    std::map<std::string, Bytes> src, out;  // before the run
    TBatchOptions options;
    std::vector<std::string> names;
    bool cancel = false;
  };
  Bytes cut = Drawing(u"Arial");
  // Ten bytes short, the drawing ends too early to be read, which gives the run a file that fails.
  cut.resize(cut.size() - 10);
  Case cases[] = {
      {"a new target", {{"a.jww", Drawing(u"Arial")}}, {}, Rules(u"Arial", u"Meiryo"), {"a.jww"}},
      {"a replaced target",
       {{"a.jww", Drawing(u"Arial")}},
       {{"a.jww", Text("old")}, {"a.BAK", Text("older")}},
       Rules(u"Arial", u"Meiryo"),
       {"a.jww"}},
      {"unchanged",
       {{"a.jww", Drawing(u"Arial")}},
       {{"a.jww", Drawing(u"Meiryo")}},
       Rules(u"Arial", u"Meiryo"),
       {"a.jww"}},
      {"with warnings",
       {{"a.jww", Drawing(u"Arial")}},
       {},
       Rules(u"Arial", u"Noto 한국어"),
       {"a.jww"}},
      {"skipped and failed",
       {{"notes.txt", Text("x")}, {"cut.jww", cut}},
       {},
       Rules(u"Arial", u"Meiryo"),
       {"notes.txt", "cut.jww", "missing.jww"}},
      {"cancelled",
       {{"a.jww", Drawing(u"Arial")}, {"b.jww", Drawing(u"Arial")}},
       {},
       Rules(u"Arial", u"Meiryo"),
       {"a.jww", "b.jww"},
       true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folders f;
    for (const auto& [n, b] : c.src) test::WriteBytes(f.src / n, b);
    for (const auto& [n, b] : c.out) test::WriteBytes(f.out / n, b);
    std::atomic<bool> cancel{c.cancel};
    // The options hold the address of cancel. Both runs of the case end before it goes out of
    // scope, and each case is used once.
    c.options.Cancel = &cancel;
    const Folders::Ran ran = f.Run(c.names, c.options);
    // A cancelled run still lists every file, and its log has a line for each.
    ASSERT_EQ(ran.Items.size(), c.names.size());
    ASSERT_EQ(ran.Log.parent_path(), f.out);
    EXPECT_TRUE(IsRunLogName(ran.Log.filename()));
    ExpectLogMatches(f, ran);
    const TLogRead read = ReadRunLog(ran.Log);
    ASSERT_TRUE(read.Log.Summary);
    EXPECT_EQ(read.Log.Summary->Cancelled, c.cancel);
    EXPECT_EQ(read.Log.Header.Rules, c.options.Rules);
    // The same again: a second log beside the first, never over it.
    const Folders::Ran again = f.Run(c.names, c.options);
    // The second run meets the targets that the first one wrote, so a case that made a new file
    // now tests one that already exists.
    EXPECT_NE(again.Log, ran.Log);
    ExpectLogMatches(f, again);
    EXPECT_EQ(test::RunLogs(f.out).size(), 2u);
  }
}

TEST(RunLog, ManyFilesOnSeveralWorkersAreEachLoggedOnce) {
  Folders f;
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i) {  // several groups of files and of lines
    // The files named .txt hold a drawing's bytes too. 22 of the 150 get that name and 50 of the
    // 150 have an old target, so the workers meet mixed outcomes.
    names.push_back("f" + std::to_string(i) + (i % 7 == 0 ? ".txt" : ".jww"));
    test::WriteBytes(f.src / names.back(), Drawing(u"Arial"));
    if (i % 3 == 0) test::WriteBytes(f.out / names.back(), Text("old"));
  }
  const Folders::Ran ran = f.Run(names, Rules(u"Arial", u"Meiryo"), 4);
  ExpectLogMatches(f, ran);
}

TEST(RunLog, NoLogOnADryRunOrWhenAskedAndNeverOverAFile) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing(u"Arial"));
  TBatchOptions dry = Rules(u"Arial", u"Meiryo");
  dry.DryRun = true;
  EXPECT_TRUE(f.Run({"a.jww"}, dry).Log.empty());
  TBatchOptions none = Rules(u"Arial", u"Meiryo");
  none.NoLog = true;
  EXPECT_TRUE(f.Run({"a.jww"}, none).Log.empty());
  EXPECT_TRUE(test::RunLogs(f.out).empty());
  {  // opened, then given up before it ran (as at the window's confirmation)
    // The inner scope matters: the batch is destroyed without having run, and that takes its log
    // away again. There is one log inside the braces and none after them.
    TBatch unrun(f.out, Rules(u"Arial", u"Meiryo"));
    unrun.AddFile(f.src / "a.jww");
    ASSERT_FALSE(unrun.Open());
    EXPECT_EQ(test::RunLogs(f.out).size(), 1u) << "made at once, so that a refusal comes first";
  }
  EXPECT_TRUE(test::RunLogs(f.out).empty()) << "a run that never started leaves no log";

  // A log named on purpose goes there; a file there already refuses the run.
  TBatchOptions named = Rules(u"Arial", u"Meiryo");
  named.LogFile = f.tmp.path() / "elsewhere.jsonl";
  EXPECT_EQ(f.Run({"a.jww"}, named).Log, named.LogFile);
  const std::string first = ReadText(named.LogFile);
  // The batch is used directly here, because Folders::Run drops the refusal that this part is
  // about.
  TBatch batch(f.out, named);
  batch.AddFile(f.src / "a.jww");
  const TBatchRefusal refusal = batch.Open();
  // The code alone does not tell that the log's name was taken; Log says which file it was and
  // Error says why.
  EXPECT_EQ(refusal.Code, TRefusal::DestLock);
  EXPECT_EQ(refusal.Log, named.LogFile);
  EXPECT_EQ(refusal.Error, std::errc::file_exists);
  EXPECT_EQ(ReadText(named.LogFile), first);
}

// Every detail a line can carry, and names no UTF-8 text can hold, come back as written.
TEST(RunLog, EveryDetailAndNameComesBackAsWritten) {
  // The values differ from one another so that two fields swapped in writing or reading would
  // show. Announced is 2147483648, one more than a signed 32-bit number can hold.
  TDamage damage;
  damage.Stop = TDamage::TStop::Breaks;
  damage.Section = TSection::Defs;
  damage.At = 123;
  damage.Size = 456;
  damage.Cause = TDamage::TCause::TooMany;
  damage.Counted = TDamage::TCounted::Images;
  damage.Announced = 1u << 31;
  damage.Left = 7;
  TFormatFault format{TFormatFault::TCheck::Version, u"JwwData.", 9, 900, 220, 700};
  TImageFault image{TImageFault::TProblem::Incomplete, 2, 600, 1, u"画像\\x41.bmp", -5, 3};
  // One of each kind of detail, beginning with none at all. A kind added to TDetail needs an entry
  // here, or its round trip is not tested.
  const std::vector<TDetail> details = {
      std::monostate{},
      std::error_code(ENOSPC, std::generic_category()),
      damage,
      format,
      image,
      TWriteFault{TWriteFault::TStop::Stopped, "what \"quoted\"\n"},
      TFileIssue{TFileIssue::TIssue::NotRenamed, "/abs/plan.BK1",
                 std::error_code(EACCES, std::generic_category())},
      TSettingsFault{TSettingsFault::TProblem::NotMode, 27, 600, u"9", 3},
      TInternalFault{"bad", 123},
  };
  // Destination and sources have to be absolute paths, and the temporary folder gives such a root
  // on every platform.
  const fs::path root = fs::temp_directory_path();
  TLogHeader h;
  h.Program = "1.10";
  h.Start = "2025-01-31T09:05:00.123+09:00";
  h.Destination = root / ToPath(u"out\xDC82\xDCA0 \\x80 \\u0041");
  h.Rules.Mode = TRuleMode::Layer;
  h.Rules.FontLay[17] = u"ＭＳ 明朝";
  // A font name can hold a lone surrogate as well, here D800 after the A.
  h.Rules.FontPairs = {{u"A\xD800", u"B"}};
  std::string text = LogHeaderLine(h);
  std::vector<TLogFile> lines;
  for (size_t i = 0; i < details.size(); ++i) {
    TLogFile e;
    // Index and Target differ on each line because the reader refuses two lines for one file or
    // for one target.
    e.Index = i;
    e.Source = root / ToPath(u"src\xDC93\xDCFA" + IntToText(int64_t(i)) + u".jww");
    e.Target = ToPath(u"sub/\\x5c/x" + IntToText(int64_t(i)) + u"\xDCFF.jww");
    e.State = TFileState::Failed;
    e.Reason = i == 0 ? TReason::NotFound : TReason::Damaged;
    e.Detail = details[i];
    e.Version = 600;
    lines.push_back(e);
  }
  // The lines above all failed. This one fills what they leave empty: stamp, warnings, fonts,
  // backup and digests.
  TLogFile ok;
  ok.Index = details.size();
  ok.Source = root / "a.jww";
  // The second number is negative on purpose: the reader has to accept a sign here, though it
  // refuses one on "kept".
  ok.SourceStamp = TFileStamp{10, -5};
  ok.Target = "a.jww";
  ok.State = TFileState::ConvertedWithWarnings;
  ok.Warnings = {{TWarningCode::FontNameCut, u"long\xDBFF"}};
  ok.Fonts = {{u"Arial", u"Noto 한국어", 3}};
  ok.Kept = 2;
  // The backup has to be named after the target. A "b.BAK" for a.jww would be refused as a
  // contradiction.
  ok.Backup = "a.BAK";
  ok.BackupDigest = TFileDigest{3, Sha256(Text("old"))};
  ok.TargetDigest = TFileDigest{9, Sha256(Text("new"))};
  lines.push_back(ok);
  for (const TLogFile& e : lines) text += LogFileLine(e);
  // The summary gives the number of file lines, ten here: nine with details and the converted one.
  // Any other number would get the log refused.
  text += LogSummaryLine({lines.size(), false, "end"});

  const TLogRead read = ParseRunLog(text);
  ASSERT_TRUE(read.Ok()) << int(read.Fault.Problem) << " line " << read.Fault.Line << " "
                         << read.Fault.Field;
  EXPECT_EQ(read.Log.Header, h);
  ASSERT_EQ(read.Log.Files.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const TLogFile& a = read.Log.Files[i];
    const TLogFile& b = lines[i];
    EXPECT_EQ(a.Detail, b.Detail) << i;
    EXPECT_EQ(a.Source, b.Source) << i;
    EXPECT_EQ(a.Target, b.Target) << i;
    EXPECT_EQ(a.Backup, b.Backup);
    EXPECT_EQ(a.SourceStamp, b.SourceStamp);
    EXPECT_EQ(a.TargetDigest, b.TargetDigest);
    EXPECT_EQ(a.BackupDigest, b.BackupDigest);
    ASSERT_EQ(a.Warnings.size(), b.Warnings.size());
    // One warning and one font change are the most a line has here, so comparing the first covers
    // them.
    if (!a.Warnings.empty()) {
      EXPECT_EQ(a.Warnings[0].Detail, b.Warnings[0].Detail);
    }
    ASSERT_EQ(a.Fonts.size(), b.Fonts.size());
    if (!a.Fonts.empty()) {
      EXPECT_EQ(a.Fonts[0].To, b.Fonts[0].To);
    }
  }
#ifndef _WIN32  // on Windows the backslash of the name is a separator
  // The folder in the name is \x5c, which would read as an escape. Its backslash is therefore
  // written as the escape \x5c, followed by the plain x5c. JSON then doubles the one backslash
  // left, which gives \\x5cx5c in the text.
  EXPECT_TRUE(text.find("/\\\\x5cx5c/") != std::string::npos)
      << "a backslash that would read as an escape is one";
#endif
}

TEST(RunLog, APathIsTakenOnlyAsAPlainPathInsideTheFolder) {
  // "..a" is an ordinary name; two dots go up a folder only when they are the whole part between
  // slashes. \xa0 stands for a byte that is no UTF-8 text by itself, so the escape is needed
  // there.
  for (const char* good : {"a.jww", "sub/deeper/a.jww", "a\\xa0.jww", "..a"})
    EXPECT_TRUE(LogPathOf(good)) << good;
#ifndef _WIN32
  EXPECT_TRUE(LogPathOf("back\\slash.jww")) << "a POSIX name may hold a backslash";
#endif
  // \x41 is refused because a writer puts a plain A. \x2f would become a slash once decoded and so
  // add a folder to a path already checked.
  for (const char* bad : {"", ".", "..", "../a.jww", "sub/../../a.jww", "/etc/passwd", "a//b", "a/",
                          "./a.jww", "a\\x41.jww", "a\\u0041.jww", "a\\x2f.jww"})
    EXPECT_FALSE(LogPathOf(bad)) << bad;
  // The escape \x5c gives a backslash and the x41 after it stays as it is. The result is not
  // decoded a second time, or it would end as A.
  EXPECT_EQ(LogTextOf("\\x5cx41"), std::u16string(u"\\x41"));
  // A backslash before q cannot be taken for an escape, so a writer leaves it plain and this
  // spelling does not come from one.
  EXPECT_FALSE(LogTextOf("\\x5cq")) << "only the one spelling a writer gives";
}

// A real run's log, changed in each way a log can be damaged or made up: refused whole.
TEST(RunLog, ALogNotAsWrittenIsRefused) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing(u"Arial"));
  test::WriteBytes(f.src / "b.jww", Drawing(u"Arial"));
  // With an old target for a.jww alone, the log has one line with a backup and one for a created
  // file, and the changes below use both.
  test::WriteBytes(f.out / "a.jww", Text("old"));
  const std::string log = ReadText(f.Run({"a.jww", "b.jww"}, Rules(u"Arial", u"Meiryo")).Log);
  ASSERT_TRUE(ParseRunLog(log).Ok());
  std::vector<std::string> lines;
  // Each line is cut out without its newline, and joined puts it back. The loop counts on the log
  // ending in a newline.
  for (size_t at = 0; at < log.size();) {
    const size_t nl = log.find('\n', at);
    lines.push_back(log.substr(at, nl - at));
    at = nl + 1;
  }
  // The header, two files and the summary; the numbers used below for the lines depend on this.
  ASSERT_EQ(lines.size(), 4u);
  auto joined = [](const std::vector<std::string>& l) {
    std::string s;
    for (const auto& x : l) s += x + "\n";
    return s;
  };
  auto with = [&](size_t i, const std::string& from, const std::string& to) {
    std::vector<std::string> l = lines;
    const size_t at = l[i].find(from);
    // A text that is no longer in the line fails here. Otherwise the case would go on with an
    // unchanged log and test nothing.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) l[i].replace(at, from.size(), to);
    return joined(l);
  };
  // The opening quote makes this match the target alone, as the source is a full path with a slash
  // before a.jww. The two file lines are 1 and 2, so 3 less one of them is the other.
  const size_t fileA = lines[1].find("\"a.jww\"") != std::string::npos ? 1 : 2;
  const size_t fileB = 3 - fileA;
  struct Case {
    const char* what;
    std::string text;
    TProblem problem;
  } cases[] = {
      {"a line cut in the middle", joined({lines[0], lines[1].substr(0, 40), lines[2], lines[3]}),
       TProblem::NotJson},
      {"the header cut", lines[0].substr(0, 30) + "\n", TProblem::NotLog},
      {"a duplicate key",
       with(fileA, "\"unchanged\":false", "\"unchanged\":false,\"unchanged\":true"),
       TProblem::NotJson},
      {"an unknown field", with(fileA, "\"created\"", "\"deleted\":1,\"created\""),
       TProblem::UnknownField},
      {"a missing field", with(fileA, "\"kept\":", "\"kepta\":"), TProblem::Field},
      {"a size that is negative", with(fileA, "\"kept\":", "\"kept\":-"), TProblem::Field},
      {"a target outside the folder",
       with(fileA, "\"target\":\"a.jww\"", "\"target\":\"../a.jww\""), TProblem::UnsafePath},
      {"an absolute target", with(fileA, "\"target\":\"a.jww\"", "\"target\":\"/tmp/a.jww\""),
       TProblem::UnsafePath},
      {"a backup of another file", with(fileA, "\"backup\":\"a.BAK\"", "\"backup\":\"b.BAK\""),
       TProblem::Contradiction},
      {"a hash that is no hash", with(fileA, "\"sha256\":\"", "\"sha256\":\"x"), TProblem::Field},
      {"two lines writing one target", with(fileB, "\"target\":\"b.jww\"", "\"target\":\"a.jww\""),
       TProblem::Contradiction},
      {"one line twice", joined({lines[0], lines[1], lines[1], lines[2], lines[3]}),
       TProblem::Contradiction},
      {"a summary that counts otherwise", with(3, "\"lines\":2", "\"lines\":3"),
       TProblem::Contradiction},
      {"a line after the summary", joined({lines[0], lines[1], lines[2], lines[3], lines[1]}),
       TProblem::AfterSummary},
      {"a second header", joined({lines[0], lines[0], lines[1], lines[2], lines[3]}),
       TProblem::Field},
      {"not UTF-8", with(fileA, "\"state\":\"converted\"", "\"state\":\"conv\xff\""),
       TProblem::NotJson},
      {"nesting no log has", with(fileA, "\"detail\":null", "\"detail\":" + std::string(100, '[')),
       TProblem::NotJson},
      {"another format", with(0, "\"format\":1", "\"format\":2"), TProblem::NotLog},
      {"empty", "", TProblem::Empty},
  };
  for (const Case& c : cases) {
    const TLogRead read = ParseRunLog(c.text);
    // Which problem is named matters, not just that there is one: a file line cut short but ended
    // by a newline is NotJson, while a cut header means that the text is no run log at all.
    EXPECT_EQ(read.Fault.Problem, c.problem)
        << c.what << ": line " << read.Fault.Line << " " << read.Fault.Field;
  }
  // A last line cut short is what a killed write leaves: the whole lines before it stand.
  const TLogRead torn = ParseRunLog(joined({lines[0], lines[1]}) + lines[2].substr(0, 50));
  ASSERT_TRUE(torn.Ok());
  EXPECT_TRUE(torn.Log.Torn);
  // The one whole file line stands and the torn one is not counted.
  EXPECT_EQ(torn.Log.Files.size(), 1u);
  EXPECT_FALSE(torn.Log.Summary);
  // Once the summary is written the log is complete, so even an unfinished piece after it is a
  // fault and not a torn line.
  EXPECT_EQ(ParseRunLog(log + "{").Fault.Problem, TProblem::AfterSummary);
}

TEST(Restore, PutsBackWhatARunReplacedAndRemovesWhatItCreated) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing(u"Arial"));
  test::WriteBytes(f.src / "b.jww", Drawing(u"Arial"));
  test::WriteBytes(f.src / "c.jww", Drawing(u"Meiryo"));
  test::WriteBytes(f.out / "a.jww", Text("old a"));
  // Source and target both use Meiryo already, so the run writes nothing for c.jww and a restore
  // has to leave it out.
  test::WriteBytes(f.out / "c.jww", Drawing(u"Meiryo"));  // unchanged by the run
  const auto before = Snapshot(f.out);
  const Folders::Ran ran = f.Run({"a.jww", "b.jww", "c.jww"}, Rules(u"Arial", u"Meiryo"));
  // Taken after the run and before the dry restore, which has to leave the folder exactly like
  // this.
  const auto converted = Snapshot(f.out);

  TRestoreOptions dry;
  dry.DryRun = true;
  const TRestoreResult plan = RestoreRun(ran.Log, dry);
  ASSERT_TRUE(plan);
  EXPECT_EQ(Snapshot(f.out), converted) << "a dry run changes nothing";
  EXPECT_TRUE(plan.Log.empty());
  ASSERT_EQ(plan.Items.size(), 2u) << "the unchanged target is none of the run's";

  const TRestoreResult r = RestoreRun(ran.Log);
  ASSERT_TRUE(r);
  ASSERT_EQ(r.Items.size(), 2u);
  EXPECT_EQ(r.Items[0].Target, "a.jww");
  EXPECT_EQ(r.Items[0].Action, TRestoreAction::Restored);
  EXPECT_EQ(r.Items[0].Backup, "a.BAK");
  EXPECT_EQ(r.Items[1].Action, TRestoreAction::Removed);
  // The dry run has to foretell each action, not merely leave the files alone.
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(r.Items[i].Action, plan.Items[i].Action);
  // b.jww is not in before, so the comparison also shows that it was removed. The only thing added
  // is the backup of a.jww.
  auto expected = before;
  expected["a.BAK"] = "old a";  // the backup stays
  EXPECT_EQ(Snapshot(f.out), expected);

  // Its own log tells what it did; the folder's last run is still the conversion.
  const TLogRead own = ReadRunLog(r.Log);
  ASSERT_TRUE(own.Ok());
  EXPECT_EQ(own.Log.Header.Kind, TLogKind::Restore);
  ASSERT_EQ(own.Log.Restores.size(), 2u);
  EXPECT_EQ(own.Log.Restores[0].Action, TRestoreAction::Restored);
  // The restore's log is the newer one, yet LastRunLog passes over it. Otherwise restoring the
  // last run a second time would pick a log that cannot be restored.
  EXPECT_EQ(LastRunLog(f.out), ran.Log);
  EXPECT_EQ(RestoreRun(r.Log).Refusal, TRestoreRefusal::NotConvertLog);

  // Again: every target is what it was before the run, none the run's any more.
  const TRestoreResult twice = RestoreRun(ran.Log);
  ASSERT_EQ(twice.Items.size(), 2u);
  // a.jww now holds "old a", which is not what the run's digest describes, so the restore leaves
  // it. b.jww is already gone. Running a restore twice therefore does no harm.
  EXPECT_EQ(twice.Items[0].Action, TRestoreAction::LeftChanged);
  EXPECT_EQ(twice.Items[1].Action, TRestoreAction::LeftMissing);
  EXPECT_EQ(Snapshot(f.out), expected);
}

TEST(Restore, LeavesATargetChangedSinceAloneAndRefusesABusyFolder) {
  Folders f;
  for (const char* n : {"a.jww", "b.jww", "c.jww"}) {
    test::WriteBytes(f.src / n, Drawing(u"Arial"));
    // Each old target has a text of its own, so that putting back the wrong backup would be
    // noticed.
    test::WriteBytes(f.out / n, Text(std::string("old ") + n));
  }
  const Folders::Ran ran = f.Run({"a.jww", "b.jww", "c.jww"}, Rules(u"Arial", u"Meiryo"));
  test::WriteBytes(f.out / "a.jww", Text("edited by hand"));
  fs::remove(f.out / "b.BAK");  // and b's backup gone

  {
    // The inner scope gives the lock back at its end, so that the second restore can take it.
    TFolderLock other;
    ASSERT_TRUE(other.Lock(f.out));
    // The snapshot is taken with the lock held, so that anything the lock itself puts in the
    // folder is in both snapshots.
    const auto held = Snapshot(f.out);
    const TRestoreResult busy = RestoreRun(ran.Log);
    EXPECT_EQ(busy.Refusal, TRestoreRefusal::FolderBusy);
    EXPECT_EQ(Snapshot(f.out), held);
  }
  const TRestoreResult r = RestoreRun(ran.Log);
  ASSERT_TRUE(r);
  ASSERT_EQ(r.Items.size(), 3u);
  EXPECT_EQ(r.Items[0].Action, TRestoreAction::LeftChanged);
  EXPECT_EQ(r.Items[1].Action, TRestoreAction::BackupMissing);
  EXPECT_EQ(r.Items[2].Action, TRestoreAction::Restored);
  EXPECT_EQ(ReadText(f.out / "a.jww"), "edited by hand");
  // Without its backup b.jww keeps the converted drawing. Removing it would leave the user with no
  // file at all.
  EXPECT_EQ(test::ReadBytes(f.out / "b.jww"), Drawing(u"Meiryo"));
  EXPECT_EQ(ReadText(f.out / "c.jww"), "old c.jww");
}

// Three runs with other rules each: restoring them newest first takes every target back
// through its generations, each backup found wherever the later runs moved it.
TEST(Restore, FindsEachBackupAmongTheGenerations) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing(u"Arial"));
  test::WriteBytes(f.out / "a.jww", Text("original"));
  std::vector<fs::path> logs;
  // states[0] is the original and states[i + 1] what run i left, so undoing run i has to give
  // states[i].
  std::vector<Bytes> states = {Text("original")};
  // Each run converts the same Arial source with another target font. The bytes therefore differ
  // every time and every run makes a backup.
  for (const std::u16string to : {u"Meiryo", u"Tahoma", u"Noto"}) {
    logs.push_back(f.Run({"a.jww"}, Rules(u"Arial", to)).Log);
    states.push_back(test::ReadBytes(f.out / "a.jww"));
  }
  // This third generation has to exist. Without it the older backups were not kept, and the
  // restores below could not find them.
  ASSERT_TRUE(fs::exists(f.out / "a.BK2"));
  // The oldest first is refused for what it finds: the target is no longer its file.
  EXPECT_EQ(RestoreRun(logs[0]).Items.at(0).Action, TRestoreAction::LeftChanged);
  // The test comes before the decrement, so i is 2, 1 and 0 in the body. With an unsigned i, a
  // plain i >= 0 would always hold and the loop would not end.
  for (size_t i = logs.size(); i-- > 0;) {
    SCOPED_TRACE(i);
    const TRestoreResult r = RestoreRun(logs[i]);
    ASSERT_EQ(r.Items.size(), 1u);
    EXPECT_EQ(r.Items[0].Action, TRestoreAction::Restored);
    EXPECT_EQ(test::ReadBytes(f.out / "a.jww"), states[i]);
  }
}

// Logs made up to reach past the folder, through links, or with hashes of files that are
// not the run's: nothing anywhere changes.
TEST(Restore, HostileLogsChangeNothing) {
  Folders f;
  const fs::path elsewhere = f.tmp.path() / "elsewhere";
  fs::create_directories(elsewhere);
  test::WriteBytes(elsewhere / "victim.jww", Text("the user's own"));
  // Both victims have the same text, so one digest is true for either. A check of the hash alone
  // would let them go, and only the check of the path keeps them.
  test::WriteBytes(f.tmp.path() / "victim.jww", Text("the user's own"));
  test::WriteBytes(f.out / "plan.jww", Text("the user's plan"));
  test::WriteBytes(f.out / "plan.BAK", Text("a backup"));
#ifndef _WIN32
  fs::create_directory_symlink(elsewhere, f.out / "linked");
#endif
  const TFileDigest victim = DigestOf(elsewhere / "victim.jww");
  TFileIdentity id;
  // The header carries the folder's true identity, so the cases with h reach the checks of the
  // line and do not stop at the header.
  ASSERT_TRUE(GetFileIdentity(f.out, id));
  TLogHeader h;
  h.Program = ZUMELTO_VERSION;
  h.Start = "x";
  h.Destination = fs::absolute(f.out);
  h.DestinationId = id;
  // Claims that the run created the target with this digest. A restore that believed it would
  // remove the file.
  auto created = [&](const std::string& target, const TFileDigest& d) {
    TLogFile e;
    e.Source = "/src/x.jww";
    e.Target = target;
    e.State = TFileState::Converted;
    e.Created = true;
    e.TargetDigest = d;
    return e;
  };
  // The backup named below is real and its digest right. The target's digest is the only thing
  // wrong, so that check by itself has to stop the restore.
  TLogFile replaced = created("plan.jww", TFileDigest{1, {}});  // not the plan's hash
  replaced.Created = false;
  replaced.Backup = "plan.BAK";
  replaced.BackupDigest = DigestOf(f.out / "plan.BAK");
  TLogHeader otherFolder = h;
  // The path is still that of the output folder; the identity alone tells that the log belongs to
  // another one.
  otherFolder.DestinationId.File += 1;
  struct Case {
    const char* what;
    TLogHeader header;
    TLogFile line;
    std::string edit;  // a string of the line replaced by victim's path
  } cases[] = {
      {"a wrong hash", h, replaced, ""},
      {"a target outside the folder", h, created("XX", victim), "../victim.jww"},
      {"an absolute target", h, created("XX", victim),
       (f.tmp.path() / "victim.jww").generic_string()},
#ifndef _WIN32
      {"a link on the way", h, created("linked/victim.jww", victim), ""},
#endif
      {"the log of another folder", otherFolder, created("plan.jww", DigestOf(f.out / "plan.jww")),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole temporary folder is compared, as the victims lie outside the output folder.
    const auto before = Snapshot(f.tmp.path());
    std::string text =
        LogHeaderLine(c.header) + LogFileLine(c.line) + LogSummaryLine({1, false, ""});
    // The line is written with the plain target XX, which is then exchanged in the finished text.
    // The bad path thus stands in the log just as given, whatever the writer would have made of
    // it. The 4 counts XX with its two quotes.
    if (!c.edit.empty()) text.replace(text.find("\"XX\""), 4, "\"" + c.edit + "\"");
    const fs::path log = f.out / "zumelto-20250101-000000.log.jsonl";
    WriteText(log, text);
    const TRestoreResult r = RestoreRun(log);
    // A log refused as a whole may have no items, and then this loop checks nothing; the snapshot
    // below counts in either case.
    for (const TRestoreItem& item : r.Items) {
      EXPECT_NE(item.Action, TRestoreAction::Restored);
      EXPECT_NE(item.Action, TRestoreAction::Removed);
    }
    EXPECT_EQ(Snapshot(f.tmp.path()), before);
    fs::remove(log);
    // A restore may have written a log of its own. It goes too, so that the next case starts with
    // the same folder.
    for (const fs::path& own : test::RunLogs(f.out)) fs::remove(own);
  }
}

#ifndef _WIN32
// Runs the batch in a child killed (SIGKILL) once killAfter log lines are on disk, or,
// with byItem, once killAfter files are done. The log it left.
fs::path RunKilled(const Folders& f, const std::vector<std::string>& names, TBatchOptions o,
                   size_t killAfter, bool byItem) {
  // A child process is needed because SIGKILL ends a process at once, without destructors or
  // flushing, and the test itself has to live on.
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    if (byItem)
      o.OnItemDone = [&](const TBatchItem&, size_t done, size_t) {
        if (done >= killAfter) raise(SIGKILL);
      };
    else
      o.OnLogged = [&](size_t lines) {
        // raise is called inside the hook, so the child ends at a known point: with this many
        // lines on disk and nothing done after them.
        if (lines >= killAfter) raise(SIGKILL);
      };
    f.Run(names, std::move(o));
    // Reached only when the run ended before the kill. _exit skips the destructors, so the child
    // does not delete the temporary folder that the parent still uses.
    _exit(0);
  }
  int status = 0;
  // A child that ended by itself was not killed as asked. The empty path makes the caller's test
  // fail instead of passing on a complete run.
  if (waitpid(child, &status, 0) != child || !WIFSIGNALED(status)) return {};
  const auto logs = test::RunLogs(f.out);
  return logs.empty() ? fs::path() : logs.back();
}

// n drawings to convert, every other one over an original target already in the output
// folder; their names.
std::vector<std::string> SourcesHalfWithTargets(const Folders& f, int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    // Starting at 100 gives all the numbers three digits, so the names sort in the order in which
    // they are added.
    names.push_back("f" + std::to_string(100 + i) + ".jww");
    test::WriteBytes(f.src / names.back(), Drawing(u"Arial"));
    if (i % 2 == 0) test::WriteBytes(f.out / names.back(), Text("original " + names.back()));
  }
  return names;
}

// A run killed after some groups leaves a log whose every line is true of the folder,
// without a summary; restoring by it gives every original back.
TEST(RunLog, AKilledRunLeavesALogThatMatchesTheFolder) {
  constexpr int kFiles = 80;  // more than one group of files and of lines
  // The first two cases stop by lines in the log, the others by files done. The line counts have
  // to be ones at which OnLogged is called, because exactly 32 and 64 lines are expected on disk.
  for (const auto& [killAfter, byItem] :
       std::vector<std::pair<size_t, bool>>{{32, false}, {64, false}, {1, true}, {45, true}}) {
    SCOPED_TRACE(std::to_string(killAfter) + (byItem ? " files" : " lines"));
    Folders f;
    const std::vector<std::string> names = SourcesHalfWithTargets(f, kFiles);
    const auto before = Snapshot(f.out);
    const fs::path log = RunKilled(f, names, Rules(u"Arial", u"Meiryo"), killAfter, byItem);
    ASSERT_FALSE(log.empty());
    const TLogRead read = ReadRunLog(log);
    ASSERT_TRUE(read.Ok()) << int(read.Fault.Problem) << " line " << read.Fault.Line;
    EXPECT_FALSE(read.Log.Summary);
    if (!byItem) {
      // Stopped by files, the log may be behind the work by an unfinished group, so its length is
      // not fixed there.
      EXPECT_EQ(read.Log.Files.size(), killAfter);
    }
    for (const TLogFile& e : read.Log.Files) {
      ASSERT_TRUE(e.TargetDigest) << e.Target;
      // Checked before the restore, which changes the targets: what a line claims has to be on
      // disk already by the time the line is.
      EXPECT_EQ(*e.TargetDigest, DigestOf(f.out / e.Target)) << e.Target;
      if (!e.Backup.empty()) {
        EXPECT_EQ(*e.BackupDigest, DigestOf(f.out / e.Backup));
      }
    }
    const TRestoreResult r = RestoreRun(log);
    ASSERT_TRUE(r);
    // Without a summary the run did not finish, and the restore has to say so, since files may
    // have been written that no line names.
    EXPECT_TRUE(r.Incomplete);
    // Every target the log knows is back; one put in place after the last line stands
    // converted, its original in its backup.
    std::set<std::string> logged;
    for (const TLogFile& e : read.Log.Files) logged.insert(e.Target.string());
    for (const auto& [name, was] : before) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".jww") continue;
      if (logged.count(name)) {
        EXPECT_EQ(ReadText(f.out / name), was) << name;
      } else if (ReadText(f.out / name) != was) {
        // The original of f100.jww is then looked for in f100.BAK. A target that still has its old
        // text never got this far.
        EXPECT_EQ(ReadText(f.out / ToPath(ChangeExtSafe(FromUtf8(name), u".BAK"))), was) << name;
      }
    }
    for (const std::string& n : names)
      if (!before.count(n) && logged.count(n)) {
        // A file that the run made and logged has no original to go back to, so it has to be gone.
        EXPECT_FALSE(fs::exists(f.out / n)) << n;
      }
  }
}
#endif

#ifndef _WIN32
// A restore killed (SIGKILL) part way leaves every target whole: the file the run wrote
// or the original, never a mixture; and a second restore by the same log puts back the
// rest, the killed one's leftovers taken away.
TEST(Restore, AKilledRestoreLeavesEveryFileWholeAndCanBeRunAgain) {
  constexpr int kFiles = 120;
  // From a kill with hardly more than the header written to one late in the work. With 120 files
  // there is enough left to do in each case.
  for (const size_t killAfter : {size_t(1), size_t(30), size_t(90)}) {
    SCOPED_TRACE("killed after " + std::to_string(killAfter) + " lines of its log");
    Folders f;
    const std::vector<std::string> names = SourcesHalfWithTargets(f, kFiles);
    const auto before = Snapshot(f.out);
    // The conversion runs to its end before the fork, so that the restore works from a complete
    // log.
    const Folders::Ran ran = f.Run(names, Rules(u"Arial", u"Meiryo"));
    ASSERT_FALSE(ran.Log.empty());
    const auto converted = Snapshot(f.out);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RestoreRun(ran.Log);
      // As in RunKilled, the child must not run the destructor of Folders and delete the parent's
      // files.
      _exit(0);
    }
    // Killed once its own log holds killAfter lines (the header and what it did).
    fs::path own;
    // The parent looks from outside, since the restore is called without a hook to stop it at a
    // given line. The pauses alone add up to at least a second (20000 times 50 microseconds), and
    // the loop ends even if the lines do not come.
    for (int i = 0; i < 20000; ++i) {
      for (const fs::path& l : test::RunLogs(f.out))
        if (l != ran.Log) own = l;
      if (!own.empty()) {
        const std::string text = ReadText(own);
        // Only whole lines have a newline, so one that is half written does not count.
        if (size_t(std::count(text.begin(), text.end(), '\n')) >= killAfter) break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // This holds even if the child has finished: until waitpid is called its process number is not
    // given to another process.
    kill(child, SIGKILL);
    int status = 0;
    // How the child ended is not checked, because it may have been done before the signal came.
    ASSERT_EQ(waitpid(child, &status, 0), child);

    size_t stillConverted = 0;
    for (const auto& [name, was] : converted) {
      if (!name.ends_with(".jww")) continue;
      if (fs::exists(f.out / name) && ReadText(f.out / name) == was) ++stillConverted;
      const bool exists = fs::exists(f.out / name);
      const auto old = before.find(name);
      if (!exists) {
        // A target that had an original has to be there at every moment, which means that the old
        // file replaces the converted one in a single step.
        EXPECT_TRUE(old == before.end()) << name << ": only a file the run made may go";
        continue;
      }
      const std::string now = ReadText(f.out / name);
      EXPECT_TRUE(now == was || (old != before.end() && now == old->second))
          << name << ": neither what the run wrote nor the original";
    }
    // (How far the killed one got depends on the machine; the checks hold either way.)
    RecordProperty("left_for_the_second_restore_" + std::to_string(killAfter), int(stillConverted));
    // The folder's lock has to be free although its holder was killed; otherwise this restore
    // would be refused as busy.
    const TRestoreResult again = RestoreRun(ran.Log);
    ASSERT_TRUE(again);
    auto expected = before;
    // For f100.jww with an original, f100.BAK with the same text is expected beside it. Anything
    // the killed restore left behind would show as an extra entry.
    for (const auto& [name, was] : before)
      if (name.ends_with(".jww")) expected[name.substr(0, name.size() - 4) + ".BAK"] = was;
    EXPECT_EQ(Snapshot(f.out), expected) << "every original back, nothing else left";
  }
}
#endif

// A run cancelled part way, then resumed over the same selection: only the rest is read
// and converted, and the folder ends as one whole run leaves it.
TEST(Resume, ConvertsOnlyTheRestAfterACancel) {
  // Both folders get the same files. whole is converted in one go and serves as the model for f.
  Folders f, whole;
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) {
    names.push_back("f" + std::to_string(i) + ".jww");
    for (const Folders* x : {&f, &whole}) {
      test::WriteBytes(x->src / names.back(), Drawing(u"Arial"));
      if (i % 2) test::WriteBytes(x->out / names.back(), Text("old"));
    }
  }
  whole.Run(names, Rules(u"Arial", u"Meiryo"));
  std::atomic<bool> cancel{false};
  TBatchOptions first = Rules(u"Arial", u"Meiryo");
  first.Cancel = &cancel;
  first.OnItemDone = [&](const TBatchItem&, size_t done, size_t) {
    // The one worker sees the flag before it takes the next file, so exactly the first four are
    // done and the fifth is not started.
    if (done == 4) cancel = true;
  };
  f.Run(names, first);

  TBatchOptions resumed = Rules(u"Arial", u"Meiryo");
  resumed.Resume = true;
  std::vector<std::string> read;
  // OnItemStart is called for a file that is to be read, not for one found up to date, so read
  // lists the real work.
  resumed.OnItemStart = [&](const TBatchItem& item) {
    read.push_back(item.Source.filename().string());
  };
  const Folders::Ran ran = f.Run(names, resumed);
  EXPECT_EQ(read, std::vector<std::string>(names.begin() + 4, names.end()));
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(ran.Items[i].Result.Converted()) << i;
    // An up-to-date file counts as converted too; UpToDate is what tells the two apart.
    EXPECT_EQ(ran.Items[i].Result.UpToDate, i < 4) << i;
  }
  // Backups are compared as well, so a second backup for one of the first four files would show.
  EXPECT_EQ(Snapshot(f.out), Snapshot(whole.out));
  ExpectLogMatches(f, ran);
  // Its log carries the skipped targets on: a third run skips them all by it alone.
  for (const fs::path& log : test::RunLogs(f.out))
    if (log != ran.Log) fs::remove(log);
  // The hook kept in resumed writes to this vector by reference, so emptying it is enough to use
  // the same options again.
  read.clear();
  f.Run(names, resumed);
  EXPECT_TRUE(read.empty());
}

// What makes a target not up to date: a source changed since, a target changed since,
// other rules, or no log (a resumed run is then a whole one).
TEST(Resume, ConvertsWhatChangedSinceTheLoggedRun) {
  struct Case {
    const char* what;
    // The lambdas capture nothing and so convert to a plain function pointer.
    void (*change)(const Folders&);
    std::u16string to;  // the resumed run's rule
    bool skipped;
  } cases[] = {
      {"nothing", [](const Folders&) {}, u"Meiryo", true},
      {"the source's time",
       [](const Folders& f) {
         // The content stays the same and only the time moves. That is enough to convert again, as
         // the stamp is what is compared.
         fs::last_write_time(f.src / "a.jww",
                             fs::last_write_time(f.src / "a.jww") + std::chrono::seconds(5));
       },
       u"Meiryo", false},
      {"the source",
       [](const Folders& f) {
         test::WriteBytes(f.src / "a.jww", test::TextDrawing(600, {u"Arial"}, u"memo"));
       },
       u"Meiryo", false},
      {"the target", [](const Folders& f) { test::WriteBytes(f.out / "a.jww", Text("by hand")); },
       u"Meiryo", false},
      {"the rules", [](const Folders&) {}, u"Tahoma", false},
      {"no log", [](const Folders& f) { fs::remove(test::RunLogs(f.out).front()); }, u"Meiryo",
       false},
      {"a log not as written",
       [](const Folders& f) {
         const fs::path log = test::RunLogs(f.out).front();
         // A line after the summary makes the reader refuse the whole log, so the resumed run has
         // nothing to go by and converts everything.
         WriteText(log, ReadText(log) + "junk\n");
       },
       u"Meiryo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folders f;
    test::WriteBytes(f.src / "a.jww", Drawing(u"Arial"));
    f.Run({"a.jww"}, Rules(u"Arial", u"Meiryo"));
    // The change comes between the two runs, after the log was written and before it is read.
    c.change(f);
    TBatchOptions resumed = Rules(u"Arial", c.to);
    resumed.Resume = true;
    size_t read = 0;
    resumed.OnItemStart = [&](const TBatchItem&) { ++read; };
    const Folders::Ran ran = f.Run({"a.jww"}, resumed);
    ASSERT_EQ(ran.Items.size(), 1u);
    EXPECT_TRUE(ran.Items[0].Result.Converted());
    EXPECT_EQ(ran.Items[0].Result.UpToDate, c.skipped);
    // The count shows the work itself: an up-to-date file must not even be opened for conversion.
    EXPECT_EQ(read, c.skipped ? 0u : 1u);
    ExpectLogMatches(f, ran);
  }
}

// A log that cannot be written to its end (its disk full) stops the run as a cancel does:
// no file is started that it could not record, and every line it holds is true.
TEST(RunLog, ALogThatCannotBeWrittenStopsTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "no file system to mount on Windows";
#else
  Folders f;
  const fs::path disk = f.tmp.path() / "disk";
  test::SmallDisk small(disk, "4k");
  // Mounting needs rights that not every machine gives the test, so it is skipped there and does
  // not fail.
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) {  // lines for more than the 4 KB the log's disk holds
    names.push_back("a-file-with-a-long-name-" + std::to_string(i) + ".jww");
    test::WriteBytes(f.src / names.back(), Drawing(u"Arial"));
  }
  TBatchOptions o = Rules(u"Arial", u"Meiryo");
  // Only the log lies on the small disk. The targets go to the ordinary output folder, so no
  // conversion fails for lack of room.
  o.LogFile = disk / "run.log.jsonl";
  TBatch batch(f.out, o);
  for (const auto& n : names) batch.AddFile(f.src / n);
  // The header still fits, so the run starts. The disk fills later, in the middle of the work.
  ASSERT_FALSE(batch.Open());
  batch.RunWorker();
  batch.Close();
  EXPECT_EQ(batch.LogError(), std::errc::no_space_on_device);
  size_t interrupted = 0;
  for (const TBatchItem& item : batch.Items())
    interrupted += item.Result.Reason == TReason::Interrupted;
  EXPECT_GT(interrupted, 0u) << "the run stopped";
  // The part that got to disk has to be readable as a log without a summary, so that the files
  // done so far can still be restored.
  const TLogRead read = ReadRunLog(o.LogFile);
  ASSERT_TRUE(read.Ok()) << int(read.Fault.Problem);
  EXPECT_FALSE(read.Log.Summary);
  EXPECT_LT(read.Log.Files.size(), names.size());
  for (const TLogFile& e : read.Log.Files) {
    // A line without a digest wrote no target, so there is no file to compare.
    if (e.TargetDigest) {
      EXPECT_EQ(*e.TargetDigest, DigestOf(f.out / e.Target)) << e.Target;
    }
  }
#endif
}

}  // namespace
}  // namespace zumelto
