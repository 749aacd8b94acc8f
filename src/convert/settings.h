// The settings file, which keeps the window layout and the conversion rules between runs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "convert/result.h"
#include "convert/rules.h"
#include "util/fileutil.h"

namespace zumelto {

// Positions and sizes of the three windows and the browsing state of the main window.
// Plain numbers and strings, so the settings file round-trips without a window toolkit.
struct TWindowLayout {
  int32_t MainLeft = 64, MainTop = 64, MainWidth = 600, MainHeight = 520;
  int32_t TreeWidth = 200;
  std::u16string SourceFolder;  // preFolder
  std::u16string DestFolder;    // the destination box
  int32_t FileType = 0;         // file-type filter, 0..5
  std::array<int32_t, 6> ListColumns{80, 80, 80, 80, 80, 80};
  int32_t ReportLeft = 64, ReportTop = 64, ReportWidth = 520, ReportHeight = 300;
  std::array<int32_t, 6> ReportColumns{80, 80, 80, 80, 80, 80};
  int32_t DialogLeft = 64, DialogTop = 64;
  friend bool operator==(const TWindowLayout&, const TWindowLayout&) = default;
};

// Everything the settings file holds.
struct TSettingsFile {
  TWindowLayout Layout;
  TConvSettings Conv;
};

// Sets every default (window layout, rules; the destination folder is left as it is), then
// reads the settings file at path when one exists. The file holds one value per line,
// CR LF ended: integers as decimal text, strings as StrToHexUtf8. Never fails: an integer
// line that is no number reads as 0, a file that ends early reads empty lines (0 or empty
// text) from there on, and a file that cannot be read, a negative pair count or a file
// larger than kMaxSettingsFileBytes stops the reading with the values not yet read left at
// their defaults (the pair list empty after a negative count). A pair count larger than
// the lines left in the file is cut to those lines, so no count allocates by itself.
// The rules are read as the substitution has always applied them: a mode number no mode
// has is the colour mode (kModeOfUnknownNumber), a switch is on only for 1, and a pair
// line without the separator is no pair and is dropped.
void LoadSettings(const std::filesystem::path& path, TSettingsFile& settings);

// Whether the file at path is a settings file, for a file the user names explicitly:
// every line the reader takes is there and holds its kind of value (an integer line a
// decimal 32-bit integer, a string line an even number of hexadecimal digits that are
// UTF-8 text without a NUL byte, the pair count not negative and no larger than the lines
// left), the rule mode (line 27) is 0 to 3 and the two switches (lines 28 and 29) are 0 or
// 1, and no line follows the last value (the line end after it, as SaveSettings writes
// it, starts none). NotSettings with the first bad line as detail (e.g. "line 27: ..."),
// or Unreadable with the system's text.
TResult CheckSettingsFile(const std::filesystem::path& path);

// What the program's start found of its settings file.
struct TSettingsStart {
  // Ok, or why the file was not used: NotSettings with its first bad line (the file is
  // damaged), or Unreadable with the system's reason.
  TResult Check;
  std::filesystem::path KeptAs;  // where the damaged file was set aside; empty: it was not
  std::error_code KeepError;     // why it could not be set aside
  bool Used() const { return Check.Ok(); }
};

// The settings for the program's start: LoadSettings of the file at path when there is
// none or it is a settings file (CheckSettingsFile); otherwise the defaults, and nothing
// of the file is read. A damaged file is renamed to the first free name of path followed
// by ".bad", ".bad1", ".bad2" … (a name taken by anything is never replaced), so that the
// settings saved later take its place without losing it; one that cannot be read, or
// cannot be renamed, stays as it is.
TSettingsStart StartSettings(const std::filesystem::path& path, TSettingsFile& settings);

// Writes the settings file at path (568 lines plus one per pair entry), creating its
// folder when missing. The file is written beside path and renamed over it only when
// complete: on failure the previous file stays as it was and the result says why
// (FolderFailed or WriteFailed, with the system's reason). writeFn stands in for the
// write system call (tests use it to fail).
TResult SaveSettings(const std::filesystem::path& path, const TSettingsFile& settings,
                     const WriteFn& writeFn = {});

// The string coding of the settings file: the UTF-8 bytes of s up to its first U+0000,
// two upper-case hexadecimal digits each.
std::u16string StrToHexUtf8(std::u16string_view s);
// The reverse: pairs of hexadecimal digits (either case) to bytes, decoded as UTF-8 and cut
// at the first U+0000. A pair that is not two hexadecimal digits reads as byte 0, so it
// ends the text; a last single character is ignored; bytes that are not valid UTF-8 give
// "?".
std::u16string HexUtf8ToStr(std::u16string_view h);

// Settings files above this size are read only up to it: a real one is a few kilobytes,
// and some ten thousand pairs still fit.
inline constexpr uint64_t kMaxSettingsFileBytes = uint64_t(1) << 20;

}  // namespace zumelto
