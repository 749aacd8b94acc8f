// Runs after runs: a second run, a run after a killed one and the CAD program's own backups
// never cost an original its last copy; and the source set reports what it cannot reach.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <map>
#include <set>

#include "convert/batch.h"
#include "support/detailwords.h"
#include "support/files.h"
#include "support/jwwbuilder.h"
#include "support/nobody.h"
#include "support/tempdir.h"
#include "util/fileutil.h"
#include "util/strutil.h"
#include "util/system.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Text;

Bytes Drawing(const std::u16string& font) { return test::TextDrawing(600, {font}); }

TConvSettings Pair(const std::u16string& from, const std::u16string& to) {
  TConvSettings s;
  s.FontOther.clear();
  s.FontPairs = {{from, to}};
  return s;
}

struct Folders : test::RunFolders {
  std::vector<TBatchItem> Run(const std::vector<std::string>& names, TBatchOptions o) const {
    TBatch batch(out, std::move(o));
    for (const auto& n : names) batch.AddFile(src / n);
    if (batch.Open()) return {};
    batch.RunWorker();
    return batch.Items();
  }
  // The out files whose names start with stem, and what they hold.
  std::map<std::string, Bytes> Generations(const std::string& stem) const {
    std::map<std::string, Bytes> got;
    for (const auto& e : fs::directory_iterator(out)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(stem + ".", 0) == 0) got[name] = test::ReadBytes(e.path());
    }
    return got;
  }
};

TBatchOptions Rules(const TConvSettings& rules, int generations = kDefaultBackupGenerations) {
  TBatchOptions o;
  o.Rules = rules;
  o.BackupGenerations = generations;
  return o;
}

// What stands in out before a run, and what must stand there after it.
TEST(Backups, OlderGenerationsMoveUpAndNoneIsLost) {
  const Bytes source = Drawing(u"Arial"), converted = Drawing(u"Meiryo");
  const Bytes orig = Drawing(u"Original"), cad = Drawing(u"CAD backup");
  struct Case {
    const char* what;
    int generations;
    std::map<std::string, Bytes> before, after;
    TReason reason = TReason::None;
  } cases[] = {
      {"the CAD program's own .BAK moves to .BK1",
       3,
       {{"x.jww", orig}, {"x.BAK", cad}},
       {{"x.jww", converted}, {"x.BAK", orig}, {"x.BK1", cad}}},
      {"with every place taken the oldest goes",
       3,
       {{"x.jww", orig},
        {"x.BAK", Text("0")},
        {"x.BK1", Text("1")},
        {"x.BK2", Text("2")},
        {"x.BK3", Text("3")}},
       {{"x.jww", converted},
        {"x.BAK", orig},
        {"x.BK1", Text("0")},
        {"x.BK2", Text("1")},
        {"x.BK3", Text("2")}}},
      {"a free place ends the move",
       3,
       {{"x.jww", orig}, {"x.BAK", Text("0")}, {"x.BK2", Text("2")}},
       {{"x.jww", converted}, {"x.BAK", orig}, {"x.BK1", Text("0")}, {"x.BK2", Text("2")}}},
      {"one generation kept",
       1,
       {{"x.jww", orig}, {"x.BAK", Text("0")}, {"x.BK1", Text("1")}},
       {{"x.jww", converted}, {"x.BAK", orig}, {"x.BK1", Text("0")}}},
      {"none kept: the .BAK is replaced, other names stay",
       0,
       {{"x.jww", orig}, {"x.BAK", Text("0")}, {"x.BK1", Text("1")}},
       {{"x.jww", converted}, {"x.BAK", orig}, {"x.BK1", Text("1")}}},
      {"no old target, no backup", 3, {{"x.BAK", cad}}, {{"x.jww", converted}, {"x.BAK", cad}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folders f;
    test::WriteBytes(f.src / "x.jww", source);
    for (const auto& [name, bytes] : c.before) test::WriteBytes(f.out / name, bytes);
    const auto items = f.Run({"x.jww"}, Rules(Pair(u"Arial", u"Meiryo"), c.generations));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Result.Reason, c.reason) << test::Words(items[0].Result.Detail);
    EXPECT_EQ(f.Generations("x"), c.after);
  }
}

TEST(Backups, AGenerationThatIsNoPlainFileStopsTheFileUntouched) {
  Folders f;
  test::WriteBytes(f.src / "x.jww", Drawing(u"Arial"));
  const Bytes orig = Drawing(u"Original");
  test::WriteBytes(f.out / "x.jww", orig);
  test::WriteBytes(f.out / "x.BAK", Text("0"));
  fs::create_directories(f.out / "x.BK1");
  const auto items = f.Run({"x.jww"}, Rules(Pair(u"Arial", u"Meiryo")));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Result.Reason, TReason::BackupFailed);
  EXPECT_NE(test::Words(items[0].Result.Detail).find("x.BK1"), std::string::npos)
      << test::Words(items[0].Result.Detail);
  EXPECT_EQ(test::ReadBytes(f.out / "x.jww"), orig);
  EXPECT_EQ(test::ReadBytes(f.out / "x.BAK"), Text("0"));
}

// Converting again what is already converted changes nothing and backs nothing up; other
// rules make a new version whose backup keeps the first one's, and the original's stays.
TEST(Backups, ASecondRunKeepsTheOriginalsBackup) {
  Folders f;
  const Bytes orig = Drawing(u"Original");
  test::WriteBytes(f.src / "x.jww", Drawing(u"Arial"));
  test::WriteBytes(f.out / "x.jww", orig);
  for (int generations : {0, 3}) {
    SCOPED_TRACE(generations);
    fs::remove_all(f.out);
    test::WriteBytes(f.out / "x.jww", orig);
    const TBatchOptions o = Rules(Pair(u"Arial", u"Meiryo"), generations);
    auto first = f.Run({"x.jww"}, o);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].Result.Unchanged);
    const auto again = f.Run({"x.jww"}, o);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0].Result.Converted()) << test::Words(again[0].Result.Detail);
    EXPECT_TRUE(again[0].Result.Unchanged);
    EXPECT_TRUE(again[0].Result.Backup.empty());
    EXPECT_EQ(f.Generations("x"),
              (std::map<std::string, Bytes>{{"x.jww", Drawing(u"Meiryo")}, {"x.BAK", orig}}));
  }
  const auto other = f.Run({"x.jww"}, Rules(Pair(u"Arial", u"Tahoma")));
  ASSERT_EQ(other.size(), 1u);
  EXPECT_FALSE(other[0].Result.Unchanged);
  EXPECT_EQ(f.Generations("x"),
            (std::map<std::string, Bytes>{
                {"x.jww", Drawing(u"Tahoma")}, {"x.BAK", Drawing(u"Meiryo")}, {"x.BK1", orig}}));
}

// Names that differ in letter case are two files where the file system keeps them apart,
// each with its own backup, run after run.
TEST(Backups, CaseTwinsHaveBackupsOfTheirOwn) {
  if (FileNamesFoldCase()) GTEST_SKIP() << "this file system folds letter case";
  Folders f;
  const std::vector<std::string> twins = {"CASE.jww", "Case.JWW", "case.jww"};
  for (const auto& n : twins) test::WriteBytes(f.src / n, Drawing(u"Arial"));
  for (const auto& rules :
       {Pair(u"Arial", u"Meiryo"), Pair(u"Arial", u"Meiryo"), Pair(u"Arial", u"Tahoma")}) {
    const auto items = f.Run(twins, Rules(rules));
    ASSERT_EQ(items.size(), twins.size());
    for (const auto& item : items)
      EXPECT_TRUE(item.Result.Converted())
          << item.Source << ": " << test::Words(item.Result.Detail);
  }
  for (const char* bak : {"CASE.BAK", "Case.BAK", "case.BAK"})
    EXPECT_EQ(test::ReadBytes(f.out / bak), Drawing(u"Meiryo")) << bak;
}

#ifndef _WIN32
// Runs the batch in a child process that is killed (SIGKILL) once killAfter files are done.
// False when the child was not killed.
bool RunKilled(const Folders& f, const std::vector<std::string>& names, TBatchOptions o,
               int killAfter) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    o.OnItemDone = [&](const TBatchItem&, size_t done, size_t) {
      if (int(done) >= killAfter) raise(SIGKILL);
    };
    f.Run(names, std::move(o));
    _exit(0);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFSIGNALED(status);
}

// A run killed at any point, then run again: every original is still in the target's
// place or in one of its backups, and the leftovers of the killed run are gone.
TEST(Backups, AKilledRunThenARerunLoseNoOriginal) {
  constexpr int kFiles = 40;  // more than one group of written files
  for (int killAfter : {0, 1, 17, 33, kFiles}) {
    SCOPED_TRACE(killAfter);
    Folders f;
    std::vector<std::string> names;
    std::map<std::string, Bytes> originals;
    for (int i = 0; i < kFiles; ++i) {
      const std::string n = "f" + std::to_string(i) + ".jww";
      names.push_back(n);
      test::WriteBytes(f.src / n, Drawing(u"Arial"));
      originals[n] = Drawing(u"Original " + IntToText(i));
      test::WriteBytes(f.out / n, originals[n]);
    }
    ASSERT_TRUE(RunKilled(f, names, Rules(Pair(u"Arial", u"Meiryo")), killAfter));

    const auto items = f.Run(names, Rules(Pair(u"Arial", u"Meiryo")));
    ASSERT_EQ(items.size(), names.size());
    for (const auto& item : items)
      EXPECT_TRUE(item.Result.Converted())
          << item.Source << ": " << test::Words(item.Result.Detail);
    for (const auto& [name, orig] : originals) {
      const std::string stem = name.substr(0, name.size() - 4);
      bool kept = false;
      for (const auto& [file, bytes] : f.Generations(stem)) kept |= bytes == orig;
      EXPECT_TRUE(kept) << name << ": the original is in no generation";
      EXPECT_EQ(test::ReadBytes(f.out / name), Drawing(u"Meiryo")) << name;
    }
    std::set<std::string> stray;
    for (const auto& e : fs::directory_iterator(f.out))
      if (IsStagingTempName(FromPath(e.path().filename())))
        stray.insert(e.path().filename().string());
    EXPECT_TRUE(stray.empty()) << *stray.begin();
  }
}

// A killed run backs up files it then never replaces; the run after it must not back
// them up once more, or each kill would push one more generation out: after rules A, a
// killed run and a whole run of rules B, and rules C, two older backups still hold the
// original.
TEST(Backups, KilledRunsDoNotUseUpGenerations) {
  constexpr int kFiles = 40;
  Folders f;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back("f" + std::to_string(i) + ".jww");
    test::WriteBytes(f.src / names.back(), Drawing(u"Arial"));
    test::WriteBytes(f.out / names.back(), Drawing(u"Original"));
  }
  const auto rules = [](const std::u16string& font) { return Rules(Pair(u"Arial", font), 2); };
  f.Run(names, rules(u"Meiryo"));
  for (int killAfter : {35, 3, 20}) EXPECT_TRUE(RunKilled(f, names, rules(u"Tahoma"), killAfter));
  f.Run(names, rules(u"Tahoma"));
  f.Run(names, rules(u"Noto"));
  for (const auto& name : names) {
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_EQ(f.Generations(stem),
              (std::map<std::string, Bytes>{{stem + ".jww", Drawing(u"Noto")},
                                            {stem + ".BAK", Drawing(u"Tahoma")},
                                            {stem + ".BK1", Drawing(u"Meiryo")},
                                            {stem + ".BK2", Drawing(u"Original")}}))
        << name;
  }
}
#endif

// Every path given, and every folder met, has a result: one that does not exist, or
// cannot be listed, fails with the reason instead of being left out.
TEST(SourceSet, WhatCannotBeReachedFailsWithItsReason) {
  Folders f;
  TBatch missing(f.out, Rules(Pair(u"Arial", u"Meiryo")));
  missing.AddFile(f.src / "srcc");  // a mistyped folder
  missing.AddFile(f.src / "gone.jww");
  ASSERT_EQ(missing.Items().size(), 2u);
  for (const auto& item : missing.Items()) {
    EXPECT_EQ(item.Result.State, TFileState::Failed) << item.Source;
    EXPECT_EQ(item.Result.Reason, TReason::NotFound) << item.Source;
  }

#ifndef _WIN32
  // Deeper than a path can name: the folders on the way that cannot be listed fail.
  fs::path deep = f.src / "deep";
  while (deep.native().size() < 4200) deep /= std::string(200, 'd');
  {  // made step by step from inside, since the whole path is too long to name
    const fs::path start = fs::current_path();
    fs::current_path(f.src);
    fs::create_directory("deep");
    fs::current_path("deep");
    for (auto it = std::next(deep.begin(), std::distance(f.src.begin(), f.src.end()) + 1);
         it != deep.end(); ++it) {
      fs::create_directory(*it);
      fs::current_path(*it);
    }
    std::ofstream("far.jww") << "x";
    fs::current_path(start);
  }
  TBatch tree(f.out, Rules(Pair(u"Arial", u"Meiryo")));
  tree.AddFolder(f.src, true);
  bool reported = false;
  for (const auto& item : tree.Items())
    if (item.Result.State == TFileState::Failed && item.Result.Reason == TReason::Unreadable)
      reported |= test::Words(item.Result.Detail) == "File name too long";
  EXPECT_TRUE(reported) << "the part of the tree too deep to reach is reported";
  // rm walks by folder descriptors, so the depth is no matter to it.
  EXPECT_EQ(std::system(("rm -rf '" + (f.src / "deep").string() + "'").c_str()), 0);
#endif
}

#ifndef _WIN32
TEST(SourceSet, AFolderThatCannotBeListedFailsAsAUserMeetsIt) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing(u"Arial"));
  test::WriteBytes(f.src / "locked" / "b.jww", Drawing(u"Arial"));
  ASSERT_TRUE(test::GiveToNobody(f.tmp.path()));
  for (const fs::path& p : {f.src, f.out, f.src / "locked", f.src / "a.jww"})
    ASSERT_TRUE(test::GiveToNobody(p));
  chmod((f.src / "locked").c_str(), 0);
  for (const bool given : {false, true}) {
    const int code = test::RunAsNobody([&] {
      TBatch batch(f.out, Rules(Pair(u"Arial", u"Meiryo")));
      if (given)
        batch.AddFolder(f.src / "locked", false);
      else
        batch.AddFolder(f.src, true);
      if (batch.Open()) return 10;
      batch.RunWorker();
      int failed = 0, converted = 0;
      for (const auto& item : batch.Items()) {
        if (item.Result.Converted()) ++converted;
        if (item.Result.State == TFileState::Failed) {
          if (item.Result.Reason != TReason::Unreadable ||
              test::Words(item.Result.Detail) != "Permission denied" ||
              item.Source.filename() != "locked")
            return 11;
          ++failed;
        }
      }
      return failed == 1 && converted == (given ? 0 : 1) ? 0 : 12;
    });
    EXPECT_EQ(code, 0) << (given ? "given" : "met with --recursive");
  }
  chmod((f.src / "locked").c_str(), 0755);
}

// Out of descriptors, a drawing is reported as not readable, never as no drawing.
TEST(SourceSet, TooManyOpenFilesIsTheReasonGiven) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing(u"Arial"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TBatchOptions o = Rules(Pair(u"Arial", u"Meiryo"));
    o.DryRun = true;  // takes no lock, which would need a descriptor too
    {  // once with descriptors, so that UBSan's type checks (which open a pipe) are done
      TBatch warm(f.out, o);
      warm.AddFile(f.src / "a.jww");
      if (warm.Open()) _exit(10);
      warm.RunWorker();
      if (!warm.Items()[0].Result.Converted()) _exit(13);
    }
    TBatch batch(f.out, std::move(o));
    batch.AddFile(f.src / "a.jww");
    if (batch.Open()) _exit(10);
    rlimit low{0, 0};
    getrlimit(RLIMIT_NOFILE, &low);
    low.rlim_cur = 0;  // none left to open
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(11);
    batch.RunWorker();
    const TFileResult& r = batch.Items()[0].Result;
    _exit(r.Reason == TReason::Unreadable && test::Words(r.Detail) == "Too many open files" ? 0
                                                                                            : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace zumelto
