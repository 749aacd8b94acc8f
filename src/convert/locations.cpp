// The settings file's location: beside a portable executable, else in the user's
// configuration folder.
#include "convert/locations.h"

#include <system_error>

#include "util/fileutil.h"
#include "util/system.h"

namespace zumelto {

namespace fs = std::filesystem;

TAppPaths DecideAppPaths(const fs::path& exePath) {
  std::error_code ec;
  fs::path exe = fs::absolute(exePath, ec);
  if (ec) exe = exePath;
  const fs::path folder = exe.parent_path();
  if (!IsSystemProgramFolder(folder) && FolderWritable(folder))
    return {ToPath(ChangeExtSafe(FromPath(exe), u".dat"))};
  const fs::path config = UserConfigFolder();
  if (config.empty()) return {};
  return {config / ConfigFolderName() / ToPath(ChangeExtSafe(FromPath(exe.filename()), u".dat"))};
}

fs::path WindowStateFile(const fs::path& settingsFile) {
  if (settingsFile.empty()) return {};
  return ToPath(ChangeExtSafe(FromPath(settingsFile), u"-window.ini"));
}

}  // namespace zumelto
