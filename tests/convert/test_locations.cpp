// Where the settings file goes.
// The environment is pointed at temporary folders, never at the real user's.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cwctype>
#include <optional>
#include <string>

#include "convert/locations.h"
#include "convert/options.h"
#include "support/tempdir.h"
#include "util/system.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Sets an environment variable for one scope (unset when value is null).
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied before Set runs, since changing the environment may invalidate the
    // pointer from getenv. An unset variable leaves old_ empty, so it can be told apart from one
    // set to an empty string.
    if (const char* old = std::getenv(name)) old_ = old;
    Set(name, value);
  }
  // Puts back the old value, or removes the variable if there was none. Nested objects for the
  // same name are destroyed in reverse order, so the inner one restores the outer one's value
  // first.
  ~EnvVar() { Set(name_.c_str(), old_ ? old_->c_str() : nullptr); }

 private:
  static void Set(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");  // an empty value removes the variable
#else
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
#endif
  }

  std::string name_;
  std::optional<std::string> old_;
};

TEST(Locations, PortableWhenTheExecutableFolderIsWritable) {
  TempDir dir;
  const fs::path exe = dir.path() / "Tools" / "Conv.exe";
  fs::create_directories(exe.parent_path());
  const TAppPaths paths = DecideAppPaths(exe);
  EXPECT_EQ(paths.SettingsFile, dir.path() / "Tools" / "Conv.dat");
  EXPECT_EQ(std::distance(fs::directory_iterator(exe.parent_path()), fs::directory_iterator()), 0)
      << "deciding leaves nothing behind";
  EXPECT_EQ(DecideAppPaths(dir.path() / "Tools" / "zumelto").SettingsFile,
            dir.path() / "Tools" / "zumelto.dat");
}

// The window state goes beside the settings file, wherever that is, under a name of its own:
// not the options file that a person writes.
TEST(Locations, WindowStateBesideTheSettingsFile) {
  EXPECT_EQ(WindowStateFile(fs::path("conf") / "zumelto.dat"),
            fs::path("conf") / "zumelto-window.ini");
  EXPECT_EQ(WindowStateFile(fs::path("a.b") / "Conv"), fs::path("a.b") / "Conv-window.ini");
  EXPECT_EQ(WindowStateFile({}), fs::path());
  const fs::path settings = fs::path("conf") / "zumelto.dat";
  EXPECT_NE(WindowStateFile(settings), ProgramOptionsFile(settings));
}

TEST(Locations, UserFoldersWhenTheExecutableFolderIsReadOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX folders; Windows' are tested below";
#else
  TempDir dir;
  fs::path readOnly = dir.path() / "bin";
  fs::create_directories(readOnly);
  chmod(readOnly.c_str(), 0555);
  if (geteuid() == 0) readOnly = "/proc";  // the superuser may write anywhere else
  const fs::path home = dir.path() / "home", config = dir.path() / "config",
                 temp = dir.path() / "tmp";
  EnvVar homeVar("HOME", home.c_str());
  EnvVar tempVar("TMPDIR", temp.c_str());

  struct Case {
    const char* xdg;
    fs::path settings;
  };
  const Case cases[] = {
      {config.c_str(), config / "zumelto" / "zumelto.dat"},
      {nullptr, home / ".config" / "zumelto" / "zumelto.dat"},
      {"relative/config", home / ".config" / "zumelto" / "zumelto.dat"},  // ignored
  };
  for (const auto& c : cases) {
    EnvVar xdgVar("XDG_CONFIG_HOME", c.xdg);
    const TAppPaths paths = DecideAppPaths(readOnly / "zumelto");
    EXPECT_EQ(paths.SettingsFile, c.settings) << (c.xdg ? c.xdg : "unset");
  }
  EnvVar noXdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(DecideAppPaths(dir.path() / "missing" / "zumelto").SettingsFile,
            home / ".config" / "zumelto" / "zumelto.dat");
  // An installed program keeps no data beside itself, though the superuser could write there.
  for (const char* installed : {"/usr/bin/zumelto", "/usr/local/bin/zumelto-cli", "/bin/zumelto"})
    EXPECT_EQ(DecideAppPaths(installed).SettingsFile.parent_path(), home / ".config" / "zumelto")
        << installed;
  {
    EnvVar relativeHome("HOME", "relative/home");
    EnvVar relativeXdg("XDG_CONFIG_HOME", "relative/config");
    const fs::path settings = DecideAppPaths(readOnly / "zumelto").SettingsFile;
    // The user's home from the password database, or none: never a relative folder.
    EXPECT_TRUE(settings.empty() || settings.is_absolute()) << settings;
  }
  EXPECT_FALSE(fs::exists(temp)) << "nothing is made in the temporary area";
  chmod((dir.path() / "bin").c_str(), 0755);
#endif
}

TEST(Locations, WindowsUserFoldersWhenTheExecutableFolderIsNotWritable) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows' folders; the POSIX ones are tested above";
#else
  TempDir dir;
  const fs::path exe = dir.path() / "missing" / "zumelto.exe";
  const fs::path roaming = dir.path() / "Roaming", local = dir.path() / "Local";
  EnvVar appData("APPDATA", roaming.string().c_str());
  {
    EnvVar localAppData("LOCALAPPDATA", local.string().c_str());
    const TAppPaths paths = DecideAppPaths(exe);
    EXPECT_EQ(paths.SettingsFile, roaming / "Zumelto" / "zumelto.dat");
  }
  EnvVar relative("APPDATA", "relative");
  EXPECT_EQ(DecideAppPaths(exe).SettingsFile, fs::path())
      << "without a configuration folder there is no settings file";
  EXPECT_FALSE(fs::exists(local)) << "nothing is made in the user's temporary area";
#endif
}

// The thumbnails' cache: the program's folder in the user's cache folder, never a relative
// one, and nothing made by asking.
TEST(Locations, CacheFolderInTheUsersCache) {
  TempDir dir;
#ifdef _WIN32
  const fs::path local = dir.path() / "Local";
  {
    EnvVar localAppData("LOCALAPPDATA", local.string().c_str());
    EXPECT_EQ(ProgramCacheFolder(), local / "Zumelto" / "cache");
  }
  EnvVar relative("LOCALAPPDATA", "relative");
  EXPECT_EQ(ProgramCacheFolder(), fs::path());
#else
  const fs::path home = dir.path() / "home", cache = dir.path() / "cache";
  EnvVar homeVar("HOME", home.c_str());
  struct Case {
    const char* xdg;
    fs::path folder;
  };
  const Case cases[] = {
      {cache.c_str(), cache / "zumelto"},
      {nullptr, home / ".cache" / "zumelto"},
      {"relative/cache", home / ".cache" / "zumelto"},  // ignored
  };
  for (const auto& c : cases) {
    EnvVar xdgVar("XDG_CACHE_HOME", c.xdg);
    EXPECT_EQ(ProgramCacheFolder(), c.folder) << (c.xdg ? c.xdg : "unset");
  }
#endif
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
}

TEST(Locations, WindowsInstalledProgramsKeepNoSettingsBesideThemselves) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows' program folders; the POSIX ones are tested above";
#else
  // The folders as the system names them in every session's environment.
  const auto env = [](const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value ? fs::path(value) : fs::path();
  };
  const fs::path local = env(L"LOCALAPPDATA"), programFiles = env(L"ProgramFiles"),
                 profile = env(L"USERPROFILE");
  ASSERT_FALSE(local.empty() || programFiles.empty() || profile.empty());
  const fs::path programs = local / L"Programs";
  std::wstring upper = programs.native();
  for (wchar_t& c : upper) c = wchar_t(std::towupper(c));
  TempDir dir;  // in %TEMP%, which is inside %LOCALAPPDATA% too
  const fs::path looksInstalled = dir.path() / L"Programs" / L"Zumelto";

  const struct {
    fs::path folder;
    bool installed;
  } cases[] = {
      {programs / L"Zumelto", true},  // a per-user install
      {fs::path(upper) / L"zumelto" / L"bin", true},
      {programs.generic_wstring() + L"/Zumelto/", true},
      {programs, true},
      {programFiles / L"Zumelto", true},  // an install for all users
      {fs::path(programs.native() + L"X") / L"Zumelto", false},
      {fs::path(programFiles.native() + L"X") / L"Zumelto", false},
      {local, false},
      {profile / L"Desktop" / L"Zumelto", false},
      {looksInstalled, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsSystemProgramFolder(c.folder), c.installed) << c.folder.string();

  fs::create_directories(looksInstalled);
  EXPECT_EQ(DecideAppPaths(looksInstalled / L"zumelto.exe").SettingsFile,
            looksInstalled / L"zumelto.dat")
      << "a portable copy keeps its settings beside itself";
#endif
}

}  // namespace
}  // namespace zumelto
