// zumelto-cli convert end to end on temporary folders.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "convert/settings.h"
#include "support/clirun.h"
#include "support/files.h"
#include "support/jwwbuilder.h"
#include "support/nobody.h"
#include "support/runlogs.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::S;

// Runs convert on real temporary folders and compares its exit code, its report and the files it
// leaves on disk with what is expected. The fixture builds a small source tree and an empty output
// folder for each test, Convert puts the output folder in front of the test's own arguments, and
// FontsOf and Tree read the results back. Runs that try to convert bad.jww end with code 1, so
// those tests look at the entries of the single files. Where a test converts twice into one folder
// the order matters, because the first result is the old file of the second run.
std::vector<std::u16string> FontsOf(const fs::path& p) {
  TJwwData d;
  EXPECT_TRUE(d.FileIn(p)) << p;
  std::vector<std::u16string> fonts;
  for (const auto& m : d.EntMoji) fonts.push_back(m.strFontName);
  return fonts;
}

// Every file below root with its bytes, by relative path; the runs' logs aside (they
// hold the times of their runs).
std::map<std::string, std::vector<uint8_t>> Tree(const fs::path& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!test::IsRunLog(e.path()))
      files[e.path().lexically_relative(root).string()] =
          e.is_regular_file() ? test::ReadBytes(e.path()) : std::vector<uint8_t>{};
  return files;
}

// src: a.jww (600), b.jws (420), bad.jww (cut short), notes.txt, sub/c.jww (700).
class CliConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(src / "sub");
    fs::create_directories(out);
    test::WriteBytes(src / "a.jww", test::TextDrawing(600, {u"ＭＳ 明朝", u"Arial"}));
    test::WriteBytes(src / "b.jws", test::TextFigure(420, u"Arial"));
    auto cut = test::TextDrawing(600, {u"Arial"});
    cut.resize(cut.size() - 5);
    test::WriteBytes(src / "bad.jww", cut);
    test::WriteBytes(src / "notes.txt", {'n'});
    test::WriteBytes(src / "sub" / "c.jww", test::TextDrawing(700, {u"Arial"}));
  }
  test::CliRun Convert(std::vector<std::string> extra, const fs::path& dest) {
    std::vector<std::string> args = {"convert", "--output-dir", S(dest)};
    args.insert(args.end(), extra.begin(), extra.end());
    return home.Run(args);
  }

  // Must stay declared before src and out, whose initialisers call home.path(); members are
  // initialised in the order of their declaration.
  test::CliHome home;
  fs::path src = home.path() / "src", out = home.path() / "out";
};

TEST_F(CliConvert, FolderWithBackupJsonAndAFailedFile) {
  test::WriteBytes(out / "a.jww", {'o', 'l', 'd'});
  auto r = Convert({"--json", "--pair", "Arial", "Meiryo", "--other", "", S(src)}, out);
  EXPECT_EQ(r.code, 1) << "bad.jww failed";
  auto j = r.json();
  ASSERT_EQ(j["files"].size(), 3u) << r.out;
  auto a = j["files"][0], b = j["files"][1], bad = j["files"][2];
  EXPECT_EQ(a, nlohmann::json({{"source", S(src / "a.jww")},
                               {"dest", S(out / "a.jww")},
                               {"status", "converted"},
                               {"version", 600},
                               {"written_version", 600},
                               {"texts_changed", 1},
                               {"backup", S(out / "a.BAK")},
                               {"unchanged", false},
                               {"error", nullptr},
                               {"warnings", nlohmann::json::array()}}));
  EXPECT_EQ(b["status"], "converted");
  EXPECT_EQ(b["version"], 420);
  EXPECT_EQ(b["texts_changed"], 1);
  EXPECT_EQ(b["backup"], nullptr);
  EXPECT_EQ(bad["source"], S(src / "bad.jww"));
  EXPECT_EQ(bad["status"], "failed");
  EXPECT_EQ(bad["dest"], nullptr);
  EXPECT_TRUE(bad["error"].is_string());
  EXPECT_EQ(j["converted"], 2);
  EXPECT_EQ(j["failed"], 1);
  EXPECT_EQ(j["skipped"], 0);
  EXPECT_NE(r.err.find("bad.jww"), std::string::npos);

  EXPECT_EQ(FontsOf(out / "a.jww"), (std::vector<std::u16string>{u"ＭＳ 明朝", u"Meiryo"}));
  EXPECT_EQ(test::ReadBytes(out / "a.BAK"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(out / "bad.jww"));
  EXPECT_FALSE(fs::exists(out / "sub")) << "no --recursive";

  // The same in text (with other rules, since a.jww is converted already): one row per
  // file and the totals.
  auto t = Convert({"--pair", "Arial", "Tahoma", S(src / "a.jww"), S(src / "notes.txt")}, out);
  EXPECT_EQ(t.code, 0) << t.err;
  EXPECT_NE(t.out.find("converted  " + S(src / "a.jww")), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("skipped    " + S(src / "notes.txt")), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("1 converted, 0 failed, 1 skipped"), std::string::npos) << t.out;
}

TEST_F(CliConvert, RulesComeFromTheSettingsFileUnlessGiven) {
  TSettingsFile gui, given;
  gui.Conv.FontOther = u"GuiFont";
  given.Conv.FontOther = u"GivenFont";
  // Saved where env says the user's own settings are, so the first run finds it without any
  // option.
  ASSERT_TRUE(SaveSettings(home.env().SettingsFile, gui));
  ASSERT_TRUE(SaveSettings(home.path() / "given.dat", given));
  const std::string a = S(src / "a.jww");
  EXPECT_EQ(Convert({a}, out).code, 0);
  // Both texts change, as no pair names their fonts. Each run below reads the untouched source
  // again, so the results do not build on each other.
  EXPECT_EQ(FontsOf(out / "a.jww"), (std::vector<std::u16string>{u"GuiFont", u"GuiFont"}));
  EXPECT_EQ(Convert({"--settings", S(home.path() / "given.dat"), a}, out).code, 0);
  EXPECT_EQ(FontsOf(out / "a.jww"), (std::vector<std::u16string>{u"GivenFont", u"GivenFont"}));
  // Rule options name every change: without --other the other texts keep their font.
  EXPECT_EQ(Convert({"--mode", "pairs", a}, out).code, 0);
  // --mode alone is enough to set the settings file aside: GuiFont appears nowhere, and nothing is
  // changed.
  EXPECT_EQ(FontsOf(out / "a.jww"), (std::vector<std::u16string>{u"ＭＳ 明朝", u"Arial"}));
  EXPECT_EQ(Convert({"--pair", "Arial", "Tahoma", a}, out).code, 0);
  EXPECT_EQ(FontsOf(out / "a.jww"), (std::vector<std::u16string>{u"ＭＳ 明朝", u"Tahoma"}));
  EXPECT_EQ(Convert({"--pair", "Arial", "Tahoma", "--other", "Meiryo", a}, out).code, 0);
  // The pair wins over --other: Arial becomes Tahoma, and only the text without a pair becomes
  // Meiryo.
  EXPECT_EQ(FontsOf(out / "a.jww"), (std::vector<std::u16string>{u"Meiryo", u"Tahoma"}));
}

TEST_F(CliConvert, RecursiveLayoutWriteVersionAndDryRun) {
  auto dry = Convert({"--json", "--dry-run", "--recursive", S(src)}, out);
  EXPECT_EQ(dry.code, 1);
  EXPECT_TRUE(fs::is_empty(out)) << "a dry run writes nothing";
  auto j = dry.json();
  ASSERT_EQ(j["files"].size(), 4u);
  EXPECT_EQ(j["files"][3]["source"], S(src / "sub" / "c.jww"));
  EXPECT_EQ(j["files"][3]["status"], "converted");
  EXPECT_EQ(j["files"][3]["dest"], nullptr);
  EXPECT_EQ(j["files"][3]["texts_changed"], 1);

  auto r = Convert({"--json", "--recursive", "--write-version", "300", S(src)}, out);
  EXPECT_EQ(r.code, 1);
  j = r.json();
  EXPECT_EQ(j["files"][0]["written_version"], 300);
  EXPECT_EQ(j["files"][1]["written_version"], 351) << "figures normalised as the writer does";
  EXPECT_EQ(j["files"][3]["dest"], S(out / "sub" / "c.jww"));
  TJwwData d;
  ASSERT_TRUE(d.FileIn(out / "sub" / "c.jww"));
  EXPECT_EQ(d.Enthd.jwVer, 300);
  TJwsData f;
  ASSERT_TRUE(f.FileIn(out / "b.jws"));
  EXPECT_EQ(f.Enthd.jwVer, 351);
}

TEST_F(CliConvert, RefusesTheSourceFolderHoweverWritten) {
  const auto before = Tree(src);
#ifndef _WIN32  // std::filesystem makes no symbolic links on Windows (MinGW)
  fs::create_directory_symlink(src, home.path() / "link");
#endif
  for (const fs::path& dest : {src, fs::path(S(src) + "/"), src / "sub" / "..",
#ifndef _WIN32
                               home.path() / "link",
#endif
                               home.path() / "missing"}) {
    auto r = Convert({"--recursive", S(src)}, dest);
    EXPECT_EQ(r.code, 2) << dest;
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("--output-dir"), std::string::npos) << r.err;
    EXPECT_TRUE(test::IsFailureDocument(Convert({"--json", "--recursive", S(src)}, dest), 2))
        << dest;
  }
  // A source file given on its own: its folder counts too.
  EXPECT_EQ(Convert({S(src / "sub" / "c.jww"), S(src / "a.jww")}, src / "sub").code, 2);
  EXPECT_EQ(Tree(src), before);

  // An output folder inside the source tree is never converted from, run after run:
  // its files are listed as skipped.
  const fs::path inner = src / "out";
  fs::create_directory(inner);
  for (size_t run = 0; run < 2; ++run) {
    auto r = Convert({"--json", "--recursive", S(src)}, inner);
    EXPECT_EQ(r.code, 1) << r.err;
    const auto j = r.json();
    EXPECT_EQ(j["files"].size(), 4u + 3 * run) << r.out;
    EXPECT_EQ(j["skipped"], 3 * run);
    for (const auto& f : j["files"])
      if (f["status"] == "skipped") {
        EXPECT_EQ(f["error"], "inside the output folder");
      }
  }
  EXPECT_TRUE(fs::exists(inner / "sub" / "c.jww"));
  EXPECT_FALSE(fs::exists(inner / "a.BAK")) << "the second run found a.jww converted already";
  EXPECT_FALSE(fs::exists(inner / "out"));
}

// A second run leaves what it finds converted alone; older backups move up as many places
// as the options file or --backups says.
TEST_F(CliConvert, RunsAgainKeepTheOriginalsAndTheGenerationsAsked) {
  const std::vector<uint8_t> original = test::TextDrawing(600, {u"Original"});
  struct Case {
    const char* ini;                   // the desktop program's options file; null: none
    std::vector<std::string> backups;  // the option, if given
    std::set<std::string> names;       // in out after three runs with other rules each
  } cases[] = {
      {nullptr, {}, {"a.jww", "a.BAK", "a.BK1", "a.BK2"}},
      {"BackupGenerations=1\r\n", {}, {"a.jww", "a.BAK", "a.BK1"}},
      {"BackupGenerations=1\r\n", {"--backups", "0"}, {"a.jww", "a.BAK"}},
      {nullptr, {"--backups", "9"}, {"a.jww", "a.BAK", "a.BK1", "a.BK2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no options file");
    fs::remove_all(out);
    fs::create_directories(out);
    fs::remove(home.path() / "zumelto.ini");
    if (c.ini) std::ofstream(home.path() / "zumelto.ini", std::ios::binary) << c.ini;
    test::WriteBytes(out / "a.jww", original);
    for (const char* font : {"Meiryo", "Meiryo", "Tahoma", "Noto"}) {
      std::vector<std::string> args = {"--json", "--pair", "Arial", font, S(src / "a.jww")};
      args.insert(args.end(), c.backups.begin(), c.backups.end());
      auto r = Convert(args, out);
      ASSERT_EQ(r.code, 0) << r.err;
      const auto f = r.json()["files"][0];
      EXPECT_EQ(f["status"], "converted");
      const bool again =
          font == std::string("Meiryo") && fs::exists(out / "a.BAK") && f["backup"].is_null();
      EXPECT_EQ(f["unchanged"], again) << font;
    }
    // Newest first: the Tahoma, Meiryo and original versions, as far as they are kept.
    const std::vector<std::vector<uint8_t>> versions = {
        test::TextDrawing(600, {u"ＭＳ 明朝", u"Tahoma"}),
        test::TextDrawing(600, {u"ＭＳ 明朝", u"Meiryo"}), original};
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename().string());
    EXPECT_EQ(test::TakeRunLogs(names), 4u) << "one log a run";
    EXPECT_EQ(names, c.names);
    const char* backups[] = {"a.BAK", "a.BK1", "a.BK2"};
    for (size_t g = 0; g < 3; ++g)
      if (c.names.count(backups[g])) {
        EXPECT_EQ(test::ReadBytes(out / backups[g]), versions[g]) << g;
      }
  }
  auto table = Convert({"--pair", "Arial", "Noto", S(src / "a.jww")}, out);
  EXPECT_EQ(table.code, 0);
  EXPECT_NE(table.out.find("unchanged"), std::string::npos) << table.out;
}

TEST_F(CliConvert, TwoJobsWriteWhatOneJobWrites) {
  // Every corpus file read in place, enough that each worker puts its written files in
  // place in several groups while it goes on, plus two files that share one backup name:
  // the earlier is backed up, the later fails rather than replace that backup, as with
  // one job.
  std::vector<std::string> sources;
  for (const auto& e : fs::directory_iterator(ZUMELTO_CORPUS_DIR)) sources.push_back(S(e.path()));
  std::sort(sources.begin(), sources.end());
  test::WriteBytes(src / "plan.jww", test::TextDrawing(600, {u"Arial"}));
  test::WriteBytes(src / "plan.jws", test::TextFigure(600, u"Arial"));
  sources.push_back(S(src / "plan.jww"));
  sources.push_back(S(src / "plan.jws"));

  std::string firstOut;
  std::map<std::string, std::vector<uint8_t>> firstTree;
  for (const char* jobs : {"1", "2"}) {
    const fs::path dest = home.path() / (std::string("out") + jobs);
    fs::create_directory(dest);
    test::WriteBytes(dest / "plan.jww", {'w'});
    test::WriteBytes(dest / "plan.jws", {'s'});
    std::vector<std::string> args = {"--jobs", jobs};
    args.insert(args.end(), sources.begin(), sources.end());
    auto r = Convert(args, dest);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("plan.jws: the backup would replace a backup that is kept"),
              std::string::npos)
        << r.err;
    std::string text = r.out;
    for (size_t p; (p = text.find(S(dest))) != std::string::npos;)
      text.replace(p, S(dest).size(), "OUT");
    // The log's name holds the time of its run.
    const size_t log = text.find("run log: OUT");
    ASSERT_NE(log, std::string::npos) << text;
    EXPECT_EQ(text.substr(log + 13, 8), "zumelto-") << text;
    text.erase(log);
    if (firstOut.empty()) {
      firstOut = text;
      firstTree = Tree(dest);
      EXPECT_EQ(test::ReadBytes(dest / "plan.BAK"), std::vector<uint8_t>{'w'});
      EXPECT_EQ(test::ReadBytes(dest / "plan.jws"), std::vector<uint8_t>{'s'});
    } else {
      EXPECT_EQ(text, firstOut);
      EXPECT_TRUE(Tree(dest) == firstTree);
    }
  }
}

TEST_F(CliConvert, OneTargetNamedTwiceKeepsTheOldFile) {
  // Both sources write out/a.jww. Without an old file the second backs up the first
  // one's result, which must be in place by then although written files wait to be put
  // in place together; with one, the second fails rather than replace its backup.
  fs::copy_file(src / "sub" / "c.jww", src / "sub" / "a.jww");
  const std::vector<std::string> args = {
      "--jobs", "2", "--other", "Arial", S(src / "a.jww"), S(src / "sub" / "a.jww")};
  auto r = Convert(args, out);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(FontsOf(out / "a.BAK"), (std::vector<std::u16string>{u"Arial", u"Arial"}));
  EXPECT_EQ(FontsOf(out / "a.jww"), (std::vector<std::u16string>{u"Arial"}));

  fs::remove(out / "a.BAK");
  test::WriteBytes(out / "a.jww", {'o'});
  r = Convert(args, out);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(test::ReadBytes(out / "a.BAK"), std::vector<uint8_t>{'o'});
  EXPECT_EQ(FontsOf(out / "a.jww"), (std::vector<std::u16string>{u"Arial", u"Arial"}));
}

// As a user, not root: a read-only target is replaced and stays read-only, its backup
// is made, and a new file takes its mode from the umask.
TEST_F(CliConvert, AReadOnlyTargetConvertsForANormalUser) {
#ifdef _WIN32
  GTEST_SKIP() << "no user nobody and no POSIX modes on Windows";
#else
  fs::permissions(home.path(), fs::perms::all);  // nobody may pass through
  fs::permissions(src, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  test::WriteBytes(out / "a.jww", {'o', 'l', 'd'});
  ASSERT_EQ(chmod((out / "a.jww").c_str(), 0444), 0);
  ASSERT_TRUE(test::GiveToNobody(out));
  ASSERT_TRUE(test::GiveToNobody(out / "a.jww"));
  const int result = test::RunAsNobody([&] {
    umask(027);
    auto r = Convert({"--pair", "Arial", "Meiryo", S(src / "a.jww"), S(src / "b.jws")}, out);
    if (r.code != 0) {
      fprintf(stderr, "%s", r.err.c_str());
      return 1;
    }
    return 0;
  });
  ASSERT_EQ(result, 0);
  struct stat st;
  ASSERT_EQ(stat((out / "a.jww").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(FontsOf(out / "a.jww"), (std::vector<std::u16string>{u"ＭＳ 明朝", u"Meiryo"}));
  EXPECT_EQ(test::ReadBytes(out / "a.BAK"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  ASSERT_EQ(stat((out / "b.jws").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
}

TEST_F(CliConvert, ExplicitSettingsFileMustBeOne) {
  TSettingsFile good;
  ASSERT_TRUE(SaveSettings(home.path() / "good.dat", good));
  const auto goodBytes = test::ReadBytes(home.path() / "good.dat");
  auto firstLines = [&](size_t n) {
    std::vector<uint8_t> b;
    for (size_t i = 0, lines = 0; i < goodBytes.size() && lines < n; ++i) {
      b.push_back(goodBytes[i]);
      lines += goodBytes[i] == '\n';
    }
    return b;
  };
  std::vector<uint8_t> badInt = goodBytes;
  badInt[0] = 'x';  // line 1, the window's left edge
  std::vector<uint8_t> random(2000);
  for (size_t i = 0; i < random.size(); ++i) random[i] = uint8_t(i * 7919 % 251);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* line;  // the bad line named; nullptr when the file is accepted
  } cases[] = {
      {"a settings file", goodBytes, nullptr},
      {"empty", {}, "line 1: missing"},
      {"NULs", std::vector<uint8_t>(600, 0), "line 1: "},
      {"random bytes", random, "line 1: "},
      {"cut after 100 lines", firstLines(100), "line 101: missing"},
      {"a word where a number belongs", badInt, "line 1: \"x4\" is not an integer"},
  };
  const std::string a = S(src / "a.jww");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(home.path() / "given.dat", c.bytes);
    auto r = Convert({"--settings", S(home.path() / "given.dat"), a}, out);
    if (!c.line) {
      EXPECT_EQ(r.code, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("not a settings file: " + std::string(c.line)), std::string::npos)
        << r.err;
    EXPECT_TRUE(test::IsFailureDocument(
        Convert({"--json", "--settings", S(home.path() / "given.dat"), a}, out), 2));
  }
}

TEST_F(CliConvert, ASecondRunOnABusyFolderIsRefused) {
  TFolderLock first;
  ASSERT_TRUE(first.Lock(out));
  auto r = Convert({S(src / "a.jww")}, out);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("another conversion is writing into " + S(out)), std::string::npos) << r.err;
  EXPECT_TRUE(test::IsFailureDocument(Convert({"--json", S(src / "a.jww")}, out), 2));
  EXPECT_FALSE(fs::exists(out / "a.jww"));
  first.Unlock();
  EXPECT_EQ(Convert({S(src / "a.jww")}, out).code, 0);
}

// A file that is no drawing or figure under its name says what it is: a figure named as a
// drawing, a drawing named as a figure, an empty file, or another file. Each command says
// so: convert, info and fonts.
TEST_F(CliConvert, AFileUnderTheWrongNameSaysWhatItIs) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // What convert says after "not a drawing: " (and fonts too, unless it says more, as it
    // does of another file: the check that refused it), and what info says.
    std::string convert, fonts, info;
  } cases[] = {
      {"figure.jww", test::TextFigure(600, u"Arial"), "a JWS figure named as a drawing (.jww)", "",
       ""},
      {"drawing.jws", test::TextDrawing(600, {u"Arial"}), "a JWW drawing named as a figure (.jws)",
       "", ""},
      {"empty.jww",
       {},
       "the file is empty",
       "",
       "not a JWW drawing (220-700) or JWS figure (230-700): the file is empty"},
      {"empty.jws",
       {},
       "the file is empty",
       "",
       "not a JWW drawing (220-700) or JWS figure (230-700): the file is empty"},
      {"text.jww",
       {'h', 'i'},
       "not a JWW drawing of version 220 to 700",
       "the file holds 2 bytes, too few for the signature \"JwwData.\"",
       "not a JWW drawing (220-700) or JWS figure (230-700)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = src / "wrong" / c.name;
    fs::create_directories(p.parent_path());
    test::WriteBytes(p, c.bytes);
    auto r = Convert({S(p)}, out);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "zumelto-cli: " + S(p) + ": not a drawing: " + c.convert + "\n");
    EXPECT_FALSE(fs::exists(out / c.name));
    auto fonts = home.Run({"fonts", "--json", S(p)});
    EXPECT_EQ(fonts.code, 1);
    EXPECT_EQ(fonts.json()["files"][0]["error"], "could not be read completely (not a drawing: " +
                                                     (c.fonts.empty() ? c.convert : c.fonts) + ")");
    // info reads a drawing or figure by what it holds, whatever its name.
    auto info = home.Run({"info", S(p)});
    if (c.info.empty()) {
      EXPECT_EQ(info.code, 0) << info.err;
    } else {
      EXPECT_EQ(info.code, 1);
      EXPECT_EQ(info.err, "zumelto-cli: " + S(p) + ": " + c.info + "\n");
    }
  }
}

TEST_F(CliConvert, NamesWithControlCharactersAreShownEscaped) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names hold no control characters";
#else
  test::WriteBytes(src / "evil\nname.jww", {'x'});
  auto r = Convert({S(src / "evil\nname.jww")}, out);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("evil\\nname.jww: not a drawing"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("evil\\nname.jww"), std::string::npos) << r.out;
#endif
}

// POSIX names are bytes: those that are not UTF-8 are shown byte for byte, as control
// characters are, and a name that holds the text "\x80" stays apart from one that holds the
// byte. The columns after an escaped name stay aligned.
TEST_F(CliConvert, NamesThatAreNotUtf8AreShownByteForByte) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names are UTF-16";
#else
  const std::string bytes = "bad\x80\xff.jww", literal = "lit\\x80.jww";
  test::WriteBytes(src / bytes, {'x'});
  test::WriteBytes(src / literal, {'x'});
  const std::string shownBytes = S(src) + "/bad\\x80\\xff.jww";
  const std::string shownLiteral = S(src) + "/lit\\x5cx80.jww";

  auto r = Convert({"--json", S(src / bytes), S(src / literal)}, out);
  EXPECT_EQ(r.code, 1);
  const auto j = r.json();
  ASSERT_EQ(j["files"].size(), 2u) << r.out;
  EXPECT_EQ(j["files"][0]["source"], shownBytes);
  EXPECT_EQ(j["files"][1]["source"], shownLiteral);
  EXPECT_NE(r.err.find(shownBytes + ": not a drawing"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(shownLiteral + ": not a drawing"), std::string::npos) << r.err;

  auto t = Convert({S(src / bytes), S(src / literal)}, out);
  std::istringstream lines(t.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 6u) << t.out;
  EXPECT_EQ(rows[4].rfind("run log: ", 0), 0u) << t.out;
  EXPECT_EQ(rows[5].rfind("rules: ", 0), 0u) << t.out;
  const size_t dest = rows[0].find("DEST");
  EXPECT_EQ(rows[1].rfind("failed  " + shownBytes + "  ", 0), 0u) << t.out;
  for (size_t i : {1, 2}) EXPECT_EQ(rows[i].substr(dest - 2, 3), "  -") << t.out;
#endif
}

// A drawing named with Shift-JIS bytes is converted, and backed up, under names of the
// same bytes, whether given itself or found in its folder.
TEST_F(CliConvert, NamesThatAreNotUtf8KeepTheirBytes) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names are UTF-16";
#else
  const fs::path folder = home.path() / "sjis";
  const std::string name = "\x90\x7d\x96\xca.jww";
  fs::create_directories(folder);
  test::WriteBytes(folder / name, test::TextDrawing(600, {u"Arial"}));
  test::WriteBytes(out / name, {'o', 'l', 'd'});
  for (const fs::path& given : {folder / name, folder}) {
    SCOPED_TRACE(S(given));
    auto r = Convert({"--json", "--pair", "Arial", "Meiryo", S(given)}, out);
    EXPECT_EQ(r.code, 0) << r.err;
    const auto j = r.json();
    ASSERT_EQ(j["files"].size(), 1u) << r.out;
    EXPECT_EQ(j["files"][0]["dest"], S(out) + "/\\x90}\\x96\\xca.jww");
    EXPECT_EQ(j["files"][0]["backup"], S(out) + "/\\x90}\\x96\\xca.BAK");
    EXPECT_EQ(FontsOf(out / name), (std::vector<std::u16string>{u"Meiryo"}));
    fs::remove(out / name);
    test::WriteBytes(out / name, {'o', 'l', 'd'});
  }
  EXPECT_EQ(test::ReadBytes(out / "\x90\x7d\x96\xca.BAK"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename().native());
  EXPECT_EQ(test::TakeRunLogs(names), 2u);
  EXPECT_EQ(names, (std::set<std::string>{name, "\x90\x7d\x96\xca.BAK"}));
  // The logs name the file and its backup by their own bytes.
  const TLogRead read = ReadRunLog(test::RunLogs(out).back());
  ASSERT_TRUE(read.Ok());
  ASSERT_EQ(read.Log.Files.size(), 1u);
  EXPECT_EQ(read.Log.Files[0].Target.native(), name);
  EXPECT_EQ(read.Log.Files[0].Backup.native(), "\x90\x7d\x96\xca.BAK");
#endif
}

// Japanese folder and file names, given and shown as UTF-8 (UTF-16 names on Windows):
// found, converted, backed up and reported under their own names.
TEST_F(CliConvert, JapaneseFileAndFolderNames) {
  const fs::path folder = src / ToPath(u"図面");
  const fs::path dest = home.path() / ToPath(u"出力先");
  const fs::path name = ToPath(u"平面図　１階.jww");
  fs::create_directories(folder);
  fs::create_directories(dest);
  test::WriteBytes(folder / name, test::TextDrawing(600, {u"Arial"}));
  test::WriteBytes(dest / name, {'o', 'l', 'd'});
  auto r = Convert({"--json", "--pair", "Arial", "ＭＳ ゴシック", PathUtf8(folder)}, dest);
  EXPECT_EQ(r.code, 0) << r.err;
  const auto j = r.json();
  ASSERT_EQ(j["files"].size(), 1u) << r.out;
  EXPECT_EQ(j["files"][0]["source"], PathUtf8(folder / name));
  EXPECT_EQ(j["files"][0]["dest"], PathUtf8(dest / name));
  EXPECT_EQ(j["files"][0]["backup"], PathUtf8(dest / ToPath(u"平面図　１階.BAK")));
  EXPECT_EQ(FontsOf(dest / name), (std::vector<std::u16string>{u"ＭＳ ゴシック"}));
  EXPECT_EQ(test::ReadBytes(dest / ToPath(u"平面図　１階.BAK")),
            (std::vector<uint8_t>{'o', 'l', 'd'}));

  auto f = home.Run({"fonts", PathUtf8(dest)});
  EXPECT_EQ(f.code, 0) << f.err;
  EXPECT_NE(f.out.find(PathUtf8(dest / name) + "  ＭＳ ゴシック"), std::string::npos) << f.out;
}

TEST_F(CliConvert, InterruptStartsNoFurtherFile) {
  std::atomic<bool> stop{true};
  home.env().Interrupted = &stop;
  auto r = Convert({"--json", "--recursive", S(src)}, out);
  EXPECT_EQ(r.code, 1);
  const auto j = r.json();
  ASSERT_EQ(j["files"].size(), 4u);
  for (const auto& f : j["files"]) {
    EXPECT_EQ(f["status"], "skipped");
    EXPECT_EQ(f["error"], "interrupted");
  }
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename().string());
  EXPECT_EQ(test::TakeRunLogs(names), 1u);
  EXPECT_TRUE(names.empty()) << "no drawing written";
}

}  // namespace
}  // namespace zumelto
