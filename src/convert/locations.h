// Where the program keeps its settings file and its work folder, for both front ends.
#pragma once

#include <cstddef>
#include <filesystem>

#include "convert/result.h"

namespace zumelto {

struct TAppPaths {
  std::filesystem::path SettingsFile;
  std::filesystem::path WorkFolder;  // where bound images are unpacked while a drawing is read
};

// For the executable at exePath. When its folder is writable (a portable copy; never an
// installed program's folder such as /usr/bin, even for the superuser), the
// settings file is exePath with the extension ".dat" and the work folder is "TEMP" beside
// it. Otherwise the settings file is "<exe name without extension>.dat" in the program's
// folder of the user's configuration folder (POSIX: "zumelto" in $XDG_CONFIG_HOME, else
// ~/.config; Windows: %APPDATA%\Zumelto), and the work folder is the user's private one
// in the temporary area (POSIX: "zumelto-<uid>" in $TMPDIR, else /tmp; Windows:
// %LOCALAPPDATA%\Temp\Zumelto). Relative environment values are ignored. Creates nothing.
TAppPaths DecideAppPaths(const std::filesystem::path& exePath);

// Creates the work folder (and missing parents) with mode 0700. An existing folder is
// reused and made 0700. FolderFailed, with the reason, when the folder cannot be created,
// or when what is there is a symbolic link, not a folder, or owned by another user (left
// untouched). On Windows the folders keep the access list they inherit, and a junction is
// refused as a link is.
TResult PrepareWorkFolder(const std::filesystem::path& folder);

// The work folder of one of several conversions running at once in this process:
// a subfolder of workFolder named after the process and the worker, so neither another
// worker nor another running copy of the program shares it. Call PrepareWorkFolder on it.
std::filesystem::path WorkerFolder(const std::filesystem::path& workFolder, int worker);

// Removes, with everything in them, the worker folders in workFolder (named as
// WorkerFolder names them) of processes that no longer run: what a killed run left.
// Those of running processes, links and other entries stay; no link inside is followed.
// Gives how many folders were removed; 0 for a missing workFolder.
size_t RemoveStaleWorkFolders(const std::filesystem::path& workFolder);

}  // namespace zumelto
