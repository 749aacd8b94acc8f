// Replays fuzz/cases and the real drawings through every JWW reader entry point, and the
// other fuzz targets' cases (fuzz/cases/<target>/) through their parsers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "archive/jwwdata.h"
#include "cli/cli.h"
#include "convert/profile.h"
#include "support/clirun.h"
#include "support/detailwords.h"
#include "support/files.h"
#include "support/jwwbuilder.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& dir, bool jwwOnly) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    if (name.starts_with(".")) continue;  // .gitkeep
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (jwwOnly && ext != ".jww") continue;
    files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Outcome {
  bool loaded = false, check = false;
};

// The fuzz target's sequence: load from memory with the images' bytes, then the file
// check on the file itself.
Outcome Replay(const fs::path& file) {
  Outcome r;
  TJwwData d;
  d.BindImageExr = true;
  d.BindImageExp = true;
  r.loaded = d.LoadBytes(test::ReadBytes(file));
  EXPECT_EQ(r.loaded, d.LastFault.Fault == TArchiveFault::None);
  r.check = TJwwData::FileCheck(file);
  return r;
}

TEST(FuzzCases, CrashInputsReplayCleanly) {
  for (const auto& f : FilesIn(ZUMELTO_FUZZ_CASES_DIR, false)) {
    SCOPED_TRACE(f.filename().string());
    Replay(f);
  }
}

TEST(FuzzCases, RealDrawingsReplayAndLoad) {
  const auto files = FilesIn(ZUMELTO_CORPUS_DIR, true);
  ASSERT_FALSE(files.empty()) << "no .jww in " << ZUMELTO_CORPUS_DIR;
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    Outcome r = Replay(f);
    EXPECT_TRUE(r.loaded);
    EXPECT_TRUE(r.check);
  }
}

// Every tree entry used to copy its definition's name: a 65533-character name inserted
// a few hundred times, or reached through a fan-out (fuzz/cases/blocktree-fanout-*),
// took gigabytes from a file of kilobytes.
TEST(FuzzCases, BlockTreeNameCopiesStayWithinTheirBudget) {
  const std::u16string longName(65533, u'N');
  const uint32_t inserts = uint32_t(kMaxBlockTreeNameChars / longName.size()) + 50;
  test::JwwBuilder b(600);
  b.Header().Count(inserts + 1).Block(test::MakeBlock(1));
  for (uint32_t i = 0; i < inserts; ++i) b.Block(test::MakeBlock(2));
  b.DefCount(2).Def(1, u"short", 1).Block(test::MakeBlock(2)).Def(2, longName, 0);
  TJwwData d;
  ASSERT_TRUE(d.LoadBytes(b.bytes())) << test::Words(d.LastFault.Detail);
  size_t chars = 0;
  for (const auto& e : d.EntBlockTree) chars += e.name.size();
  EXPECT_LE(chars, kMaxBlockTreeNameChars);
  ASSERT_GE(d.EntBlockTree.size(), inserts + 1u);  // one entry per insertion all the same
  EXPECT_EQ(d.EntBlockTree[0].name, u"short");
  EXPECT_EQ(d.EntBlockTree[inserts].defno, 1);
  EXPECT_EQ(d.EntBlockNum, 2);
}

// The cases of one of the other fuzz targets.
std::vector<fs::path> CasesOf(const char* target) {
  const std::vector<fs::path> files = FilesIn(fs::path(ZUMELTO_FUZZ_CASES_DIR) / target, false);
  EXPECT_FALSE(files.empty()) << "no cases for " << target;
  return files;
}

// Command lines, NUL-separated: a value holding a line break (a group "G\n") was echoed
// as it was, so a usage error took two lines; every usage error is one line.
TEST(FuzzCases, CommandLinesParseToOneLineErrors) {
  for (const auto& f : CasesOf("cli")) {
    SCOPED_TRACE(f.filename().string());
    std::vector<std::string> args;
    const std::vector<uint8_t> bytes = test::ReadBytes(f);
    std::string piece;
    for (uint8_t b : bytes) {
      if (b == 0) {
        args.push_back(std::move(piece));
        piece.clear();
      } else {
        piece.push_back(char(b));
      }
    }
    if (!piece.empty()) args.push_back(piece);
    const test::CliParse parse = test::ParseArgs(args);
    EXPECT_EQ(parse.command.Command, cli::CliCommand::Kind::None);
    EXPECT_EQ(parse.command.Exit, cli::kExitUsage);
    const std::string& message = parse.err;
    EXPECT_TRUE(message.starts_with("zumelto-cli: ")) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_EQ(message.find('\r'), std::string::npos) << message;
  }
}

// Profiles: a number too large for any type threw out of the reader and ended the
// program; every case is read or refused.
TEST(FuzzCases, ProfilesAreReadOrRefused) {
  for (const auto& f : CasesOf("profile")) {
    SCOPED_TRACE(f.filename().string());
    TProfile profile;
    TProfileFault fault;
    EXPECT_FALSE(LoadProfile(f, profile, fault));
    EXPECT_EQ(fault.Problem, TProfileFault::TProblem::Syntax);
  }
}

}  // namespace
}  // namespace zumelto
