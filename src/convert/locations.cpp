// The settings file and work folder locations: beside a portable executable, else in the
// user's configuration and temporary folders.
#include "convert/locations.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "util/fileutil.h"
#include "util/system.h"

namespace zumelto {

namespace fs = std::filesystem;

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The process of a worker folder named "w<process>-<worker>"; 0 for any other name.
long WorkerFolderProcess(std::u16string_view name) {
  if (name.size() < 4 || name[0] != u'w') return 0;
  const size_t dash = name.find(u'-', 1);
  if (dash == std::u16string_view::npos || dash == 1 || dash > 19) return 0;
  uint64_t process = 0;
  for (size_t i = 1; i < dash; ++i) {
    if (!IsDigit(name[i])) return 0;
    process = process * 10 + uint64_t(name[i] - u'0');
  }
  std::u16string_view worker = name.substr(dash + 1);
  if (!worker.empty() && worker[0] == u'-') worker.remove_prefix(1);
  if (worker.empty()) return 0;
  for (char16_t c : worker)
    if (!IsDigit(c)) return 0;
  return process <= uint64_t(std::numeric_limits<long>::max()) ? long(process) : 0;
}

}  // namespace

TAppPaths DecideAppPaths(const fs::path& exePath) {
  std::error_code ec;
  fs::path exe = fs::absolute(exePath, ec);
  if (ec) exe = exePath;
  const fs::path folder = exe.parent_path();
  if (!IsSystemProgramFolder(folder) && FolderWritable(folder))
    return {ToPath(ChangeExtSafe(FromPath(exe), u".dat")), folder / "TEMP"};

  TAppPaths paths;
  paths.WorkFolder = PrivateTempFolder();
  const fs::path name = ToPath(ChangeExtSafe(FromPath(exe.filename()), u".dat"));
  const fs::path config = UserConfigFolder();
  // Without any home, the settings live in the private work area.
  paths.SettingsFile = (config.empty() ? paths.WorkFolder : config / ConfigFolderName()) / name;
  return paths;
}

TResult PrepareWorkFolder(const fs::path& folder) {
  const fs::path target = folder.has_filename() ? folder : folder.parent_path();
  if (target.empty() || !target.has_filename())
    return {TReason::FolderFailed, "no folder is named"};
  std::error_code ec;
  const fs::path parent = target.parent_path();
  if (!parent.empty() && parent != target && !fs::is_directory(parent, ec)) {
    TResult made = PrepareWorkFolder(parent);
    if (!made) return made;
  }
  const std::string why = MakePrivateFolder(target);
  if (why.empty()) return {};
  return {TReason::FolderFailed, why};
}

fs::path WorkerFolder(const fs::path& workFolder, int worker) {
  std::string name = "w";
  name += std::to_string(CurrentProcessId());
  name += '-';
  name += std::to_string(worker);
  return workFolder / name;
}

size_t RemoveStaleWorkFolders(const fs::path& workFolder) {
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(workFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const long process = WorkerFolderProcess(FromPath(it->path().filename()));
    std::error_code entry_ec;
    // The folder itself, never a link to one.
    if (process > 0 && fs::is_directory(it->symlink_status(entry_ec)) && !ProcessAlive(process))
      stale.push_back(it->path());
  }
  size_t removed = 0;
  for (const fs::path& folder : stale) {
    std::error_code remove_ec;
    fs::remove_all(folder, remove_ec);  // removes links inside, never what they point to
    if (!remove_ec) ++removed;
  }
  return removed;
}

}  // namespace zumelto
