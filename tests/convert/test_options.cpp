// The options file beside the settings file, as a person may write it.
#include <gtest/gtest.h>

#include <fstream>

#include "convert/options.h"
#include "support/tempdir.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;

TEST(ProgramOptions, ReadLenientlyBesideTheSettingsFile) {
  test::TempDir dir;
  const fs::path settings = dir.path() / "zumelto.dat";
  EXPECT_EQ(ProgramOptionsFile(settings), dir.path() / "zumelto.ini");
  EXPECT_EQ(ProgramOptionsFile({}), fs::path());
  EXPECT_EQ(LoadProgramOptions(settings).BackupGenerations, 3) << "no file: the default";
  EXPECT_EQ(LoadProgramOptions({}).BackupGenerations, 3);

  struct Case {
    const char* text;
    int generations;
  } cases[] = {
      {"BackupGenerations=0\r\n", 0},
      {"BackupGenerations=9", 9},
      {"# kept backups\nOther=1\n  BackupGenerations = 5 \r\n", 5},
      {"BackupGenerations=10\n", 3},  // out of range: the default
      {"BackupGenerations=-1\n", 3},
      {"BackupGenerations=\n", 3},
      {"BackupGenerations=2x\n", 3},
      {"backupgenerations=1\n", 3},                       // keys are spelled as documented
      {"BackupGenerations=1\nBackupGenerations=2\n", 2},  // the last one counts
      {"", 3},
  };
  for (const Case& c : cases) {
    std::ofstream(dir.path() / "zumelto.ini", std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(LoadProgramOptions(settings).BackupGenerations, c.generations) << c.text;
  }
}

}  // namespace
}  // namespace zumelto
