// zumelto-cli's run log: convert --log, --no-log and --resume, and the log and restore
// commands, with their output and exit statuses.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/clirun.h"
#include "support/jwwbuilder.h"
#include "support/runlogs.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::S;

// Two drawings of one Arial text each wait in src, and out already holds a file under the name of
// one of them. One run so covers both cases that restore tells apart: a.jww replaces a file and
// can be put back, b.jww is new and can only be removed.
class CliRunLog : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteBytes(src / "a.jww", test::TextDrawing(600, {u"Arial"}));
    test::WriteBytes(src / "b.jww", test::TextDrawing(600, {u"Arial"}));
    // These bytes are no drawing and need not be: the file only has to stand under the target's
    // name, so that the run makes a backup and restore has something to bring back.
    test::WriteBytes(out / "a.jww", {'o', 'l', 'd'});
  }
  // Every conversion here writes into out with the one pair Arial to Meiryo; extra adds the inputs
  // and the options under test.
  test::CliRun Convert(std::vector<std::string> extra) {
    std::vector<std::string> args = {"convert", "--output-dir", S(out),
                                     "--pair",  "Arial",        "Meiryo"};
    args.insert(args.end(), extra.begin(), extra.end());
    return home.Run(args);
  }
  // Reads the file afresh at each call, so a copy kept from before a command can be compared with
  // what is there after it.
  std::vector<uint8_t> A() const { return test::ReadBytes(out / "a.jww"); }

  test::CliHome home;
  fs::path src = home.path() / "src", out = home.path() / "out";
};

TEST_F(CliRunLog, ConvertLogsTheRunLogPrintsItAndRestoreUndoesIt) {
  auto r = Convert({"--json", S(src)});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto logs = test::RunLogs(out);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(r.json()["log"], S(logs[0]));
  const auto converted = A();

  auto table = home.Run({"log", S(logs[0])});
  EXPECT_EQ(table.code, 0) << table.err;
  EXPECT_NE(table.out.find("rules:        mode pairs; Arial -> Meiryo"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("converted  " + S(src / "a.jww") + "  a.jww"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("a.BAK"), std::string::npos);
  EXPECT_NE(table.out.find("(new)"), std::string::npos) << "b.jww had no file before";
  EXPECT_NE(table.out.find("2 converted, 0 failed, 0 skipped; ended "), std::string::npos);
  auto json = home.Run({"log", "--json", S(logs[0])});
  ASSERT_EQ(json.code, 0);
  EXPECT_EQ(json.json()["files"].size(), 2u);
  EXPECT_EQ(json.json()["finished"], true);

  // The dry run gives the counts of the real one, 1 for a.jww with its backup and 1 for b.jww
  // without, but its log is null because it writes none.
  auto dry = home.Run({"restore", "--dry-run", "--json", S(logs[0])});
  ASSERT_EQ(dry.code, 0) << dry.err;
  EXPECT_EQ(dry.json()["restored"], 1);
  EXPECT_EQ(dry.json()["removed"], 1);
  EXPECT_EQ(dry.json()["log"], nullptr);
  EXPECT_EQ(A(), converted) << "a dry run changes nothing";

  auto undo = home.Run({"restore", S(logs[0])});
  EXPECT_EQ(undo.code, 0) << undo.err;
  EXPECT_NE(undo.out.find("1 restored, 1 removed, 0 left alone, 0 failed"), std::string::npos)
      << undo.out;
  EXPECT_EQ(A(), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(fs::exists(out / "b.jww"));
  // The restore's own log is a log too; restoring by it is refused.
  const auto after = test::RunLogs(out);
  ASSERT_EQ(after.size(), 2u);
  // The restore logged into the same folder, and its log is found as the one that is not the
  // run's, whichever place it has in the list.
  const fs::path own = after[0] == logs[0] ? after[1] : after[0];
  EXPECT_EQ(home.Run({"log", S(own)}).code, 0);
  EXPECT_TRUE(test::IsFailureDocument(home.Run({"restore", "--json", S(own)}), 2));

  // Again: nothing is the run's any more, and that is told with status 1.
  auto again = home.Run({"restore", S(logs[0])});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("left alone: changed since the run"), std::string::npos) << again.err;
}

TEST_F(CliRunLog, ALogThatIsNotAsWrittenOrABusyFolderIsRefused) {
  // A real log is needed first, so that the refusal further down comes from the busy folder and
  // not from the log.
  ASSERT_EQ(Convert({S(src)}).code, 0);
  const fs::path log = test::RunLogs(out).at(0);
  const fs::path bad = home.path() / "bad.jsonl";
  test::WriteBytes(bad, {'{', '}', '\n'});
  EXPECT_TRUE(test::IsFailureDocument(home.Run({"restore", "--json", S(bad)}), 2));
  // The same bad log ends restore with 2, as a refusal, but the log command with 1.
  EXPECT_TRUE(test::IsFailureDocument(home.Run({"log", "--json", S(bad)}), 1));
  const auto converted = A();
  // The test itself plays the second conversion. The lock object lives to the end of the test, so
  // the folder is still locked while restore runs.
  TFolderLock other;
  ASSERT_TRUE(other.Lock(out));
  auto busy = home.Run({"restore", "--json", S(log)});
  EXPECT_TRUE(test::IsFailureDocument(busy, 2));
  EXPECT_NE(busy.err.find("another conversion is writing into"), std::string::npos) << busy.err;
  EXPECT_EQ(A(), converted);
}

TEST_F(CliRunLog, LogOptionsAndResume) {
  ASSERT_EQ(Convert({"--no-log", S(src)}).code, 0);
  ASSERT_EQ(Convert({"--dry-run", S(src)}).code, 0);
  EXPECT_TRUE(test::RunLogs(out).empty());
  // Asking for no log and naming one contradict each other, which is a usage error with status 2.
  EXPECT_EQ(Convert({"--no-log", "--log", S(home.path() / "x"), S(src)}).code, 2);

  const fs::path named = home.path() / "run.jsonl";
  auto r = Convert({S(src / "a.jww"), S(src / "b.jww"), "--log", S(named)});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("run log: " + S(named)), std::string::npos) << r.out;
  // A named log takes the place of the one in the output folder; it is not written in addition.
  EXPECT_TRUE(test::RunLogs(out).empty());
  // The name is taken by the log of the run above. An existing file is never written over here, so
  // the whole run is refused.
  auto taken = Convert({"--json", "--log", S(named), S(src)});
  EXPECT_TRUE(test::IsFailureDocument(taken, 2));
  EXPECT_NE(taken.err.find("File exists"), std::string::npos) << taken.err;

  // --resume goes by the logs in the output folder, not by one elsewhere.
  ASSERT_EQ(Convert({S(src)}).code, 0);
  auto resumed = Convert({"--resume", "--json", S(src)});
  ASSERT_EQ(resumed.code, 0) << resumed.err;
  const auto doc = resumed.json();
  // A file that is skipped as done keeps the status "converted"; only up_to_date tells it from one
  // converted just now.
  for (const auto& f : doc["files"]) {
    EXPECT_EQ(f["status"], "converted");
    EXPECT_EQ(f["up_to_date"], true);
  }
  auto shown = Convert({"--resume", S(src)});
  EXPECT_NE(shown.out.find("up-to-date"), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace zumelto
