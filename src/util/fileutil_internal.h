// What the file helpers' portable part (fileutil.cpp) and each platform's part
// (fileutil_posix.cpp, fileutil_win32.cpp) share. Only those three include it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zumelto::internal {

// A file name as the system's paths hold it: bytes on POSIX, UTF-16 on Windows.
using NativeName = std::basic_string_view<std::filesystem::path::value_type>;

// The longest name of one file: 255 bytes on POSIX (NAME_MAX of the usual file systems),
// 255 UTF-16 code units on Windows (NTFS, FAT's long names).
inline constexpr size_t kMaxNameUnits = 255;

// The folder scan's pieces: a name or mask folded for matching, the match itself, and
// the date and time texts of TFileField.
std::u32string MaskFold(std::u16string_view s);
bool MatchFoldedMask(std::u32string_view name, std::u32string_view mask);
std::u16string FormatDate(int year, int month, int day);
std::u16string FormatTime(int hour, int minute, int second);

// A fresh name beside dest for its temporary file: ".zumelto-<dest name>.tmp-XXXXXX",
// with dest's name cut short (at a whole character) when the whole would be longer than
// a file name may be.
std::filesystem::path TempNameBeside(const std::filesystem::path& dest);
// IsStagingTempName for a name as the system gives it.
bool IsTempName(NativeName name);
// Where to cut name so that it keeps at most limit units and no character is split: a
// UTF-8 sequence on POSIX (where names are bytes, normally UTF-8), a surrogate pair on
// Windows. Each platform's part has its own.
size_t WholeCharacterCut(NativeName name, size_t limit);

// The folder p names as the entry it is, not what it leads to: without trailing
// separators or "." components, which would have a link there followed.
std::filesystem::path FolderEntry(std::filesystem::path p);

}  // namespace zumelto::internal
