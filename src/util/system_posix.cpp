// The program's place in the system on POSIX: its own path and process, the user's
// folders, Ctrl-C and the file-size signal.
#include "util/system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace zumelto {

namespace fs = std::filesystem;

namespace {

fs::path AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return {};
  fs::path p(value);
  return p.is_absolute() ? p : fs::path();
}

fs::path HomeFolder() {
  if (fs::path home = AbsoluteEnv("HOME"); !home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    return pw->pw_dir;
  return {};
}

std::atomic<bool>* interrupt_flag = nullptr;

// The first Ctrl-C only sets the flag; the default comes back for a second one.
extern "C" void OnInterrupt(int) {
  if (interrupt_flag) *interrupt_flag = true;
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace

fs::path ExecutablePath(const char* argv0) {
  std::error_code ec;
  auto self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::absolute(argv0 ? argv0 : "", ec) : self;
}

fs::path ProgramFileName(const std::string& name) { return fs::path(name); }

long CurrentProcessId() { return long(getpid()); }

TLocalTime LocalTimeNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  TLocalTime t;
  if (!localtime_r(&now.tv_sec, &local)) return t;
  t.Year = local.tm_year + 1900;
  t.Month = local.tm_mon + 1;
  t.Day = local.tm_mday;
  t.Hour = local.tm_hour;
  t.Minute = local.tm_min;
  t.Second = local.tm_sec;
  t.Millisecond = int(now.tv_nsec / 1000000);
  t.OffsetMinutes = int(local.tm_gmtoff / 60);
  return t;
}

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

fs::path UserConfigFolder() {
  if (fs::path config = AbsoluteEnv("XDG_CONFIG_HOME"); !config.empty()) return config;
  if (fs::path home = HomeFolder(); !home.empty()) return home / ".config";
  return {};
}

fs::path ConfigFolderName() { return "zumelto"; }

fs::path ProgramCacheFolder() {
  if (fs::path cache = AbsoluteEnv("XDG_CACHE_HOME"); !cache.empty()) return cache / "zumelto";
  if (fs::path home = HomeFolder(); !home.empty()) return home / ".cache" / "zumelto";
  return {};
}

bool FileNamesFoldCase() { return false; }

bool IsSystemProgramFolder(const fs::path& folder) {
  const fs::path f = folder.lexically_normal();
  if (f == "/bin" || f == "/sbin" || f == "/bin/" || f == "/sbin/") return true;
  auto it = f.begin();
  return f.is_absolute() && ++it != f.end() && *it == "usr" && ++it != f.end();
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void UseUtf8Console() {}

void CatchInterrupt(std::atomic<bool>& flag) {
  interrupt_flag = &flag;
  std::signal(SIGINT, OnInterrupt);
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace zumelto
