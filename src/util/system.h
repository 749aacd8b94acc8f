// The program's place in the system: its own path and process, the user's folders, the
// console and Ctrl-C. With fileutil.h, the one interface to what differs between POSIX
// and Windows: no file outside src/util includes a system header.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace zumelto {

// The running program's own file: /proc/self/exe on Linux, GetModuleFileNameW on
// Windows; argv0 made absolute when the system cannot tell.
std::filesystem::path ExecutablePath(const char* argv0);

// The file name of the program called name: name itself on POSIX, name + ".exe" on Windows.
std::filesystem::path ProgramFileName(const std::string& name);

// The local time now, with its offset from UTC.
struct TLocalTime {
  int Year = 1970, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  int OffsetMinutes = 0;  // local time minus UTC
};
TLocalTime LocalTimeNow();

// This process's id.
long CurrentProcessId();

// Whether a file can be created in folder, found by creating and removing one: permission
// bits alone do not tell (the superuser, read-only mounts, pseudo file systems, access
// lists). False for anything that is no folder.
bool FolderWritable(const std::filesystem::path& folder);

// The folder below which the user's settings go: $XDG_CONFIG_HOME, else ~/.config
// (POSIX); %APPDATA% (Windows). Empty when none is known; relative values are ignored.
std::filesystem::path UserConfigFolder();

// The name of the program's own folder in UserConfigFolder: "zumelto" on POSIX,
// "Zumelto" on Windows.
std::filesystem::path ConfigFolderName();

// The program's own folder in the user's cache, for what it can make again (the file
// list's thumbnails): "zumelto" in $XDG_CACHE_HOME, else in ~/.cache (POSIX);
// %LOCALAPPDATA%\Zumelto\cache (Windows). Empty when none is known; relative values are
// ignored. Creates nothing.
std::filesystem::path ProgramCacheFolder();

// Whether the file system treats names that differ only in letter case as one name:
// Windows' do, POSIX ones are taken not to.
bool FileNamesFoldCase();

// Whether folder holds installed programs, never data: on POSIX /bin, /sbin and every
// folder under /usr (where the package puts the programs, writable for the superuser); on
// Windows the user's own programs folder (%LOCALAPPDATA%\Programs, where a per-user
// install goes and which the user can write) and the system's Program Files folders, each
// with everything inside, compared name by name regardless of letter case.
bool IsSystemProgramFolder(const std::filesystem::path& folder);

// The command line as UTF-8: on Windows read as UTF-16 from the system, so that any file
// name survives; elsewhere argv as given.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the console show UTF-8 output as such (Windows: the console's output code page
// becomes UTF-8 until the program ends); nothing to do elsewhere.
void UseUtf8Console();

// The first Ctrl-C (SIGINT, or the console's Ctrl-C and Ctrl-Break) sets flag and
// nothing else; a second one ends the program at once. flag must outlive the program.
void CatchInterrupt(std::atomic<bool>& flag);

// Has a write past the file-size limit (ulimit -f, RLIMIT_FSIZE) fail with EFBIG ("File
// too large"), which the program reports for that file before it goes on with the next,
// instead of being ended by SIGXFSZ. Called once at program start, before any thread;
// nothing to do on Windows, which has no such signal.
void IgnoreFileSizeSignal();

}  // namespace zumelto
