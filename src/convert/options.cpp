// The options file beside the settings file.
#include "convert/options.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "util/filebuf.h"
#include "util/fileutil.h"

namespace zumelto {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxOptionsFileBytes = 64 * 1024;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The "\r" of a CRLF line end is dropped here, since the lines are split at "\n" alone.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

fs::path ProgramOptionsFile(const fs::path& settingsFile) {
  if (settingsFile.empty()) return {};
  return ToPath(ChangeExtSafe(FromPath(settingsFile), u".ini"));
}

TProgramOptions LoadProgramOptions(const fs::path& settingsFile) {
  TProgramOptions options;
  const fs::path file = ProgramOptionsFile(settingsFile);
  if (file.empty() || !FileExist(file)) return options;
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  // options still holds only defaults here, so a failed read has the same result as a missing
  // file.
  if (!ReadFileBytes(file, bytes, size, kMaxOptionsFileBytes)) return options;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without "\n" takes the whole rest of the text, which is what ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    // One digit is the only form taken: "5" gives 5, while "10", "-1" and an empty value leave the
    // option as it was. When the key is repeated, the last valid line counts.
    if (key == "BackupGenerations" && value.size() == 1 && value[0] >= '0' &&
        value[0] - '0' <= kMaxBackupGenerations)
      options.BackupGenerations = value[0] - '0';
  }
  return options;
}

}  // namespace zumelto
