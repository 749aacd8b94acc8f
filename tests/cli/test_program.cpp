// The built zumelto-cli itself: what only the real executable meets, as a user starts it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "support/clirun.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::S;

// Under a file-size limit (ulimit -f) a file that would grow past it fails with the
// system's reason and the batch goes on: the signal the system sends by default would end
// the program without a word.
TEST(CliProgram, AFileSizeLimitFailsOneFileAndTheOthersGoOn) {
#ifdef _WIN32
  GTEST_SKIP() << "no file-size limit on Windows";
#else
  const std::string too_large = SystemErrorText(std::make_error_code(std::errc::file_too_large));
  ASSERT_EQ(too_large, "File too large");
  const fs::path corpus = ZUMELTO_CORPUS_DIR;
  const fs::path big = corpus / "jdu211171__jw_cad__sample.jww";
  const fs::path small =
      corpus / "JinkiKeikaku__JwwHelperSample__JwwViewer__Resources__template.jww";
  constexpr long long kLimit = 64 << 10;
  ASSERT_GT(fs::file_size(big), uintmax_t(2 * kLimit));
  ASSERT_LT(fs::file_size(small), uintmax_t(kLimit / 2));
  test::TempDir dir;
  const fs::path out = dir.path() / "out";
  fs::create_directory(out);

  const test::ProgramRun r =
      test::RunProgram(ZUMELTO_CLI_EXE,
                       {"zumelto-cli", "convert", "--json", "--jobs", "1", "--other", "Arial",
                        "--output-dir", S(out), S(big), S(small)},
                       kLimit);
  ASSERT_EQ(r.failure, "");
  ASSERT_EQ(r.signal, 0) << "ended by signal " << r.signal << ": " << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << r.out;
  ASSERT_EQ(j["files"].size(), 2u) << r.out;
  EXPECT_EQ(j["files"][0]["status"], "failed");
  EXPECT_NE(j["files"][0]["error"].get<std::string>().find(too_large), std::string::npos)
      << j["files"][0];
  EXPECT_EQ(j["files"][1]["status"], "converted") << j["files"][1];
  EXPECT_EQ(j["converted"], 1);
  EXPECT_EQ(j["failed"], 1);
  EXPECT_NE(r.err.find(S(big) + ": write failed: File too large"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out / big.filename()));
  EXPECT_TRUE(fs::exists(out / small.filename()));
#endif
}

}  // namespace
}  // namespace zumelto
