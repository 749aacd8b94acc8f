// Where the settings file and the work folder go, and how the work folder is prepared.
// The environment is pointed at temporary folders, never at the real user's.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "convert/locations.h"
#include "support/tempdir.h"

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

#ifndef _WIN32
mode_t ModeOf(const fs::path& p) {
  // lstat looks at a link itself and not at its target. The mask keeps the set-id and sticky bits
  // beside the permissions, so a comparison with 0700 also fails on a stray special bit. If lstat
  // fails, the zeroed struct gives mode 0.
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}
#endif

TEST(Locations, PortableWhenTheExecutableFolderIsWritable) {
  TempDir dir;
  const fs::path exe = dir.path() / "Tools" / "Conv.exe";
  fs::create_directories(exe.parent_path());
  // The executable itself is never created; only its folder exists. The settings file takes the
  // executable's name with .dat in place of its extension, so Conv.exe gives Conv.dat and a plain
  // zumelto gives zumelto.dat.
  const TAppPaths paths = DecideAppPaths(exe);
  EXPECT_EQ(paths.SettingsFile, dir.path() / "Tools" / "Conv.dat");
  EXPECT_EQ(paths.WorkFolder, dir.path() / "Tools" / "TEMP");
  // Whatever is done to find out if the folder is writable must be undone again, and the TEMP
  // folder must not be created yet.
  EXPECT_EQ(std::distance(fs::directory_iterator(exe.parent_path()), fs::directory_iterator()), 0)
      << "deciding leaves nothing behind";
  EXPECT_EQ(DecideAppPaths(dir.path() / "Tools" / "zumelto").SettingsFile,
            dir.path() / "Tools" / "zumelto.dat");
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
  // None of these three folders is created. The decision only yields paths, so the expected values
  // hold without them.
  const fs::path home = dir.path() / "home", config = dir.path() / "config",
                 temp = dir.path() / "tmp";
  const std::string uid = std::to_string(getuid());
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
    // Lives for one turn of the loop, so each case starts from the variable's original state. A
    // null entry unsets it.
    EnvVar xdgVar("XDG_CONFIG_HOME", c.xdg);
    const TAppPaths paths = DecideAppPaths(readOnly / "zumelto");
    EXPECT_EQ(paths.SettingsFile, c.settings) << (c.xdg ? c.xdg : "unset");
    EXPECT_EQ(paths.WorkFolder, temp / ("zumelto-" + uid));
  }
  {
    // TMPDIR is missing only inside these braces. The checks after them rely on the temporary
    // folder being set again.
    EnvVar noTemp("TMPDIR", nullptr);
    EXPECT_EQ(DecideAppPaths(readOnly / "zumelto").WorkFolder, fs::path("/tmp/zumelto-" + uid));
  }
  // An executable folder that does not exist counts as not writable and leads to the user's
  // folders.
  EXPECT_EQ(DecideAppPaths(dir.path() / "missing" / "zumelto").WorkFolder,
            temp / ("zumelto-" + uid));
  // An installed program keeps no data beside itself, though the superuser could write there.
  for (const char* installed : {"/usr/bin/zumelto", "/usr/local/bin/zumelto-cli", "/bin/zumelto"})
    EXPECT_EQ(DecideAppPaths(installed).WorkFolder, temp / ("zumelto-" + uid)) << installed;
  // The path is spelled out again because readOnly may point to /proc by now, and that must not be
  // the one changed.
  chmod((dir.path() / "bin").c_str(), 0755);
#endif
}

TEST(Locations, WindowsUserFoldersWhenTheExecutableFolderIsNotWritable) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows' folders; the POSIX ones are tested above";
#else
  TempDir dir;
  // The folder is never created, which makes it unwritable without touching any access rights.
  const fs::path exe = dir.path() / "missing" / "zumelto.exe";
  const fs::path roaming = dir.path() / "Roaming", local = dir.path() / "Local";
  EnvVar appData("APPDATA", roaming.string().c_str());
  {
    EnvVar localAppData("LOCALAPPDATA", local.string().c_str());
    const TAppPaths paths = DecideAppPaths(exe);
    EXPECT_EQ(paths.SettingsFile, roaming / "Zumelto" / "zumelto.dat");
    EXPECT_EQ(paths.WorkFolder, local / "Temp" / "Zumelto");
  }
  {
    // Without LOCALAPPDATA the work folder falls back to the system's temporary folder, still in a
    // subfolder of its own.
    EnvVar noLocal("LOCALAPPDATA", nullptr);
    EXPECT_EQ(DecideAppPaths(exe).WorkFolder, fs::temp_directory_path() / "Zumelto");
  }
  // Hides the absolute APPDATA set above. A relative path is not accepted as a configuration
  // folder, so the settings move to the work folder.
  EnvVar relative("APPDATA", "relative");
  EXPECT_EQ(DecideAppPaths(exe).SettingsFile.parent_path(), DecideAppPaths(exe).WorkFolder)
      << "without a configuration folder the settings live in the work folder";
#endif
}

TEST(Locations, WorkFolderIsPrivateAndNeverALink) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX modes and owners";
#else
  TempDir dir;
  // Neither "a" nor "work" exists yet, so one call has to create both levels.
  const fs::path work = dir.path() / "a" / "work";
  ASSERT_TRUE(PrepareWorkFolder(work));
  EXPECT_EQ(ModeOf(work), 0700u);
  EXPECT_EQ(ModeOf(dir.path() / "a"), 0700u) << "a created parent is private too";
  ASSERT_TRUE(PrepareWorkFolder(work)) << "an existing folder is reused";

  const fs::path open = dir.path() / "open";
  fs::create_directory(open);
  // The mode is set explicitly because the umask may have removed bits when the folder was
  // created. Preparing it must then narrow 0777 to 0700.
  chmod(open.c_str(), 0777);
  EXPECT_TRUE(PrepareWorkFolder(open));
  EXPECT_EQ(ModeOf(open), 0700u);

  const fs::path target = dir.path() / "elsewhere";
  fs::create_directory(target);
  chmod(target.c_str(), 0755);
  fs::create_directory_symlink(target, dir.path() / "link");
  // A link is refused even though it leads to a proper folder. Following it would change the mode
  // of a folder elsewhere, which the next check on the target rules out.
  EXPECT_EQ(PrepareWorkFolder(dir.path() / "link").Detail, "it is a symbolic link");
  EXPECT_EQ(ModeOf(target), 0755u) << "the link's target is left alone";

  std::ofstream(dir.path() / "file") << "x";
  EXPECT_EQ(PrepareWorkFolder(dir.path() / "file").Detail, "it is not a folder");
  // A folder cannot be created below a plain file. Only the reason is fixed here; the detail just
  // has to say something.
  const TResult below = PrepareWorkFolder(dir.path() / "file" / "below");
  EXPECT_EQ(below.Reason, TReason::FolderFailed);
  EXPECT_FALSE(below.Detail.empty());

  // Only the superuser can give a folder to another user, so this part is skipped for everyone
  // else.
  if (geteuid() == 0) {
    const fs::path foreign = dir.path() / "foreign";
    fs::create_directory(foreign);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    chmod(foreign.c_str(), 0777);
    EXPECT_EQ(PrepareWorkFolder(foreign).Detail, "it belongs to another user");
    // The refusal has to come before any change of mode, so the foreign folder keeps its 0777.
    EXPECT_EQ(ModeOf(foreign), 0777u);
  }
#endif
}

TEST(Locations, WorkerFoldersAreDistinctSubfolders) {
  TempDir dir;
  // The path depends on the worker number, and the same number gives the same path again within
  // this process.
  const fs::path a = WorkerFolder(dir.path(), 0), b = WorkerFolder(dir.path(), 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), dir.path());
  EXPECT_EQ(WorkerFolder(dir.path(), 0), a);
  ASSERT_TRUE(PrepareWorkFolder(a));
#ifndef _WIN32
  EXPECT_EQ(ModeOf(a), 0700u);
#endif
}

TEST(Locations, StaleWorkerFoldersGoAndLiveOnesStay) {
#ifdef _WIN32
  GTEST_SKIP() << "a process that is gone is made with fork()";
#else
  TempDir dir;
  const pid_t child = fork();  // a process that is gone by the time the folders are looked at
  ASSERT_GE(child, 0);
  // The child leaves through _exit at once, so it runs no destructors or test code of its own;
  // otherwise its copy of TempDir could delete the parent's folder.
  if (child == 0) _exit(0);
  // Until it is waited for, an ended child remains as a zombie whose process id still exists. Only
  // after this call is the id really gone.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = "w" + std::to_string(child);

  const fs::path work = dir.path() / "work", outside = dir.path() / "outside";
  fs::create_directories(outside / "kept");
  std::ofstream(outside / "kept.bmp") << "x";
  // A killed run's folders, with images, a subfolder and links out of the work folder.
  for (const char* worker : {"-0", "-12", "--1"}) {
    const fs::path stale = work / (dead + worker);
    fs::create_directories(stale / "sub");
    std::ofstream(stale / "sub" / "image.bmp") << "x";
    // Both links lead out of the work folder. Removing the stale folder must delete the links
    // themselves, and the checks on the outside folder at the end show that their targets survive.
    fs::create_symlink(outside / "kept.bmp", stale / "file-link");
    fs::create_directory_symlink(outside, stale / "folder-link");
  }
  // This process's own folder, names of another pattern, and entries that are no folders.
  const fs::path live = WorkerFolder(work, 3);
  fs::create_directories(live);
  std::ofstream(live / "image.bmp") << "x";
  // None of these may go: the first three do not have the form "w", process id, "-", number, while
  // the -5 and -6 entries have it but are a plain file and a link.
  std::set<std::string> kept = {dead, dead + "-x", "x" + dead + "-0", dead + "-5", dead + "-6"};
  kept.insert(live.filename().string());
  fs::create_directory(work / (dead + "-x"));
  fs::create_directory(work / dead);
  fs::create_directory(work / ("x" + dead + "-0"));
  std::ofstream(work / (dead + "-5")) << "x";
  fs::create_directory_symlink(outside, work / (dead + "-6"));

  // The three are -0, -12 and --1, so a negative worker number is recognised too, and a folder
  // goes with everything in it.
  EXPECT_EQ(RemoveStaleWorkFolders(work), 3u);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(work)) names.insert(e.path().filename().string());
  // Comparing the whole set catches both an entry removed wrongly and a stale one left behind.
  EXPECT_EQ(names, kept);
  EXPECT_TRUE(fs::exists(live / "image.bmp"));
  EXPECT_TRUE(fs::exists(outside / "kept.bmp"));
  EXPECT_TRUE(fs::is_directory(outside / "kept"));
  // A second pass finds nothing more to remove, and a work folder that does not exist counts as 0
  // instead of failing.
  EXPECT_EQ(RemoveStaleWorkFolders(work), 0u);
  EXPECT_EQ(RemoveStaleWorkFolders(dir.path() / "missing"), 0u);
#endif
}

}  // namespace
}  // namespace zumelto
