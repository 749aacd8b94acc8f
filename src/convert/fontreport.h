// The font usage report: which fonts the texts of drawings and figures use and how often,
// and the rows of the report grid as plain data.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/jwdata.h"
#include "convert/result.h"

namespace zumelto {

// Counts of one font in one file.
struct TFontCount {
  std::u16string Font;
  std::array<int32_t, 4> Counts{};  // texts, dimensions, block texts, block dimensions
};

// The fonts of one file, in the order first met: texts, then dimension texts, then the
// contents of each block definition in file order (its texts, then its dimensions).
// Names are compared exactly; texts without a font name count under the empty name.
struct TFileFonts {
  std::u16string File;  // file name without folder
  TResult Result;       // why the file was not read completely
  std::vector<TFontCount> Fonts;
  bool Ok() const { return Result.Ok(); }
};

// Indices into TFontCount::Counts.
inline constexpr int kCountMoji = 0;
inline constexpr int kCountSunpo = 1;
inline constexpr int kCountBlockMoji = 2;
inline constexpr int kCountBlockSunpo = 3;

// Reads a .jww or .jws file completely and counts the fonts of all its texts, whatever the
// conversion settings say. Bound images are neither kept nor unpacked, and nothing is
// written. A file that fails to read gives the counts of whatever was read before the
// damage and the reason (Unreadable, NotDrawing, Damaged, OutOfMemory); any other
// extension gives NotConvertible and no fonts.
TFileFonts CountFontsFile(const std::filesystem::path& file);
// CountFontsFile, and visit is given the lists read (all of them, or what was read before
// the damage) before they are freed; it may change them. Not called for another extension.
TFileFonts CountFontsFile(const std::filesystem::path& file,
                          const std::function<void(JwEntities& read)>& visit);

// Adds the fonts of every text of the lists to fonts, in the order CountFontsFile gives.
void CountFonts(const JwEntities& d, std::vector<TFontCount>& fonts);

// One row of the report grid. FileName is set on a file's first row only; a file without
// texts has one row with only its name. An empty count cell means none.
struct TFontReportRow {
  std::u16string FileName, FontName;
  std::array<std::u16string, 4> Cells;
};

std::vector<TFontReportRow> BuildFontReport(const std::vector<TFileFonts>& files);

// The selected names the report reads: those ending in .jww or .jws (any case), in order.
std::vector<std::u16string> FontReportSelection(const std::vector<std::u16string>& selectedNames);

}  // namespace zumelto
