// What the window keeps between runs that the settings file has no place for: the main
// window's geometry as Qt saves it (the screen, the size it has when not maximized,
// whether it is maximized), the file list's sort column and direction, whether the user
// has sized the list's columns, which of its views is shown (details or thumbnails), the
// conversion's choices the settings file has no field for (subfolders too, the version
// written), and the preview pane beside the list (shown or not, its width, which view). An
// ini file of its own beside the settings file (WindowStateFile), written whole or not at
// all; one that cannot be read, or a value in it that is damaged, gives the defaults
// instead, quietly.
#pragma once

#include <QByteArray>
#include <filesystem>
#include <optional>

namespace zumelto {

struct WindowState {
  QByteArray MainGeometry;  // QWidget::saveGeometry of the main window; empty when unknown
  bool Maximized = false;
  int SortColumn = 0;  // of the file list, 0..5
  bool SortDescending = false;
  // Whether the list's columns have the user's widths, kept in the settings file; unknown
  // without a window-state file.
  std::optional<bool> ColumnsSized;
  bool WholeTree = false;  // convert the source folder with its subfolders
  int WriteVersion = 0;    // the version files are written in; 0: the version read
  bool PreviewShown = false;
  int PreviewWidth = 0;       // pixels; 0: not known yet
  bool PreviewAfter = false;  // the after view rather than the before one
  bool Thumbnails = false;    // the file list as thumbnails instead of its details
  // The profile file the rules were last loaded from or saved to (empty: none). Only its
  // name and standard are read from it again; the rules in force stay the settings file's.
  std::filesystem::path Profile;
};

// The state kept in file; the defaults for a missing or unreadable file, and for each value
// that is missing or out of range.
WindowState LoadWindowState(const std::filesystem::path& file);
// Writes the state into file (replacing it only once the new one is complete). False when it
// could not be written.
bool SaveWindowState(const std::filesystem::path& file, const WindowState& state);

}  // namespace zumelto
