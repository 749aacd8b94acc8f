// The settings file and work folder locations: beside a portable executable, else in the
// user's configuration and temporary folders.
#include "convert/locations.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "util/fileutil.h"

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zumelto {

namespace fs = std::filesystem;

namespace {

// The value of an environment variable when it names an absolute path.
fs::path AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return {};
  fs::path p(value);
  return p.is_absolute() ? p : fs::path();
}

#ifndef _WIN32

// Whether a file can be created in folder, found by creating and removing one: permission
// bits alone do not tell (the superuser, read-only mounts, pseudo file systems).
bool FolderWritable(const fs::path& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::string probe = (folder / ".zumelto-probe-XXXXXX").string();
  const int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

fs::path HomeFolder() {
  if (fs::path home = AbsoluteEnv("HOME"); !home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return pw->pw_dir;
  return {};
}

fs::path ConfigFolder() {
  if (fs::path config = AbsoluteEnv("XDG_CONFIG_HOME"); !config.empty()) return config;
  if (fs::path home = HomeFolder(); !home.empty()) return home / ".config";
  return {};
}

fs::path PrivateTempFolder() {
  fs::path temp = AbsoluteEnv("TMPDIR");
  if (temp.empty()) temp = "/tmp";
  return temp / ("zumelto-" + std::to_string(getuid()));
}

// Makes an existing folder, not a link and owned by us, private.
TResult CheckOwnFolder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat link;
    if (error == ELOOP || (lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)))
      return {TReason::FolderFailed, "it is a symbolic link"};
    if (error == ENOTDIR) return {TReason::FolderFailed, "it is not a folder"};
    return {TReason::FolderFailed, ErrnoText(error)};
  }
  TResult result;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
    result = {TReason::FolderFailed, "it is not a folder"};
  else if (st.st_uid != geteuid())
    result = {TReason::FolderFailed, "it belongs to another user"};
  else if ((st.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0)
    result = {TReason::FolderFailed, ErrnoText(errno)};
  close(fd);
  return result;
}

#else

bool FolderWritable(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  const fs::path probe = folder / L"zumelto-write-probe.tmp";
  const bool ok = WriteFileAtomic(probe, {});
  DeleteFileSafe(probe);
  return ok;
}

fs::path ConfigFolder() { return AbsoluteEnv("APPDATA"); }

fs::path PrivateTempFolder() {
  std::error_code ec;
  return fs::temp_directory_path(ec) / L"zumelto";
}

#endif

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
  if (FolderWritable(folder))
    return {ToPath(ChangeExtSafe(FromPath(exe), u".dat")), folder / "TEMP"};

  TAppPaths paths;
  paths.WorkFolder = PrivateTempFolder();
  const fs::path name = ToPath(ChangeExtSafe(FromPath(exe.filename()), u".dat"));
  const fs::path config = ConfigFolder();
  // Without any home, the settings live in the private work area.
  paths.SettingsFile = (config.empty() ? paths.WorkFolder : config / "zumelto") / name;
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
#ifndef _WIN32
  if (mkdir(target.c_str(), 0700) != 0 && errno != EEXIST)
    return {TReason::FolderFailed, ErrnoText(errno)};
  return CheckOwnFolder(target);
#else
  fs::create_directory(target, ec);
  if (fs::is_directory(fs::symlink_status(target, ec))) return {};
  return {TReason::FolderFailed, ec ? ec.message() : "it is not a folder"};
#endif
}

fs::path WorkerFolder(const fs::path& workFolder, int worker) {
#ifndef _WIN32
  const long process = long(getpid());
#else
  const long process = long(_getpid());
#endif
  std::string name = "w";
  name += std::to_string(process);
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
