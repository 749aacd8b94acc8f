// Where the program keeps its settings file, for both front ends.
#pragma once

#include <filesystem>

namespace zumelto {

struct TAppPaths {
  std::filesystem::path SettingsFile;  // empty when there is nowhere to keep one
};

// For the executable at exePath. When its folder is writable and holds no installed
// program (a portable copy: the settings go with it), the settings file is exePath with
// the extension ".dat". An installed program's folder never counts as writable, even when
// it is: /usr/bin for the superuser, Windows' %LOCALAPPDATA%\Programs\Zumelto of a
// per-user install, whose uninstall would leave the file behind (IsSystemProgramFolder).
// Otherwise the file is "<exe name without extension>.dat" in the program's folder of the
// user's configuration folder (POSIX: "zumelto" in $XDG_CONFIG_HOME, else ~/.config;
// Windows: %APPDATA%\Zumelto); with no configuration folder at all (no home, relative
// environment values, which are ignored) there is none, and the programs run on the
// defaults. Creates nothing.
TAppPaths DecideAppPaths(const std::filesystem::path& exePath);

// The desktop program's window state, which the settings file has no place for (where its
// windows were and how, how its file list was sorted): "<settings file without
// extension>-window.ini" beside the settings file; empty for an empty settingsFile.
std::filesystem::path WindowStateFile(const std::filesystem::path& settingsFile);

}  // namespace zumelto
