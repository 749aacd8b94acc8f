// Options both programs keep beside their settings file, in a file of their own so that the
// settings file keeps its form: "<settings file without extension>.ini", one "Key=Value"
// a line. Today it holds one key:
//
//   BackupGenerations=3   older backups kept before a new .BAK is made (0 to 9)
#pragma once

#include <filesystem>

namespace zumelto {

inline constexpr int kDefaultBackupGenerations = 3;
inline constexpr int kMaxBackupGenerations = 9;

struct TProgramOptions {
  int BackupGenerations = kDefaultBackupGenerations;
};

// The options file that goes with settingsFile; empty for an empty settingsFile.
std::filesystem::path ProgramOptionsFile(const std::filesystem::path& settingsFile);

// Reads the options file of settingsFile as a person may have written it: a missing file,
// unknown keys, spaces around "=", and values out of range (which keep their default)
// are no error. Nothing is ever written by the programs.
TProgramOptions LoadProgramOptions(const std::filesystem::path& settingsFile);

}  // namespace zumelto
