// The audit of an archive: the fonts a set of drawings and figures uses, which of them
// this computer lacks, and every text that breaks an office's standard, as it is and as
// a conversion by given rules would leave it. Files are only read.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/fontreport.h"
#include "convert/profile.h"
#include "convert/result.h"
#include "convert/settings.h"

namespace zumelto {

struct TAuditOptions {
  bool Recursive = false;  // the files of subfolders too
  // The standard the texts are checked against; none: no check.
  std::optional<TStandard> Standard;
  // The fonts are counted again as a conversion by these rules would leave them
  // (TTextVisitor decides each text's font) and, with a standard, the texts checked again.
  std::optional<TConvSettings> Rules;
  // The families installed here (InstalledFontFamilies); none: not known, and no font is
  // called missing.
  std::optional<std::set<std::u16string>> Installed;
  size_t Workers = 1;  // files read at once
  // Becomes true to stop: files not started are Interrupted.
  const std::atomic<bool>* Cancel = nullptr;
};

// One file of the audit: what reading it gave and how many texts it holds.
struct TAuditFile {
  std::filesystem::path Path;
  TResult Result;                 // not Ok: the file was not read completely (what was read counts)
  int64_t Texts = 0;              // texts, dimension texts and both inside blocks
  std::vector<TFontCount> Fonts;  // the file's own fonts, as CountFontsFile gives them
};

// One font of the whole set.
struct TAuditFont {
  std::u16string Font;
  std::array<int64_t, 4> Counts{};  // as TFontCount: kCountMoji … kCountBlockSunpo
  std::vector<size_t> Files;        // indices into TAudit::Files, ascending
  bool Missing = false;             // not installed here (never for the empty name)
  int64_t Texts() const { return Counts[0] + Counts[1] + Counts[2] + Counts[3]; }
};

// A text that breaks the standard: where it is, what it says and why.
struct TViolation {
  size_t File = 0;       // index into TAudit::Files
  int Place = 0;         // kCountMoji … kCountBlockSunpo
  std::u16string Block;  // the block definition's name, for a text inside one
  std::u16string Text;   // the text (a dimension's: its text)
  std::u16string Font;   // its font (after: the font the conversion gives it)
  bool FontNotAllowed = false;
  char32_t Forbidden = 0;  // its first forbidden character; 0: none
};

struct TAudit {
  std::vector<TAuditFile> Files;       // in the order found
  std::vector<TAuditFont> Fonts;       // most texts first; equal ones in the order first met
  std::vector<TAuditFont> FontsAfter;  // with rules: the fonts after the conversion, as Fonts
  std::vector<TViolation> Before;      // with a standard, in file order
  std::vector<TViolation> After;       // with a standard and rules, in file order
  bool Checked = false;                // a standard was given
  bool Converted = false;              // rules were given: FontsAfter is meaningful
  bool CheckedAfter = false;           // a standard and rules: After is meaningful
  bool InstalledKnown = false;         // Missing is meaningful

  int64_t Texts() const;
  size_t FailedFiles() const;
  size_t MissingFonts() const;
};

// Whether font is one the standard allows: listed, or the vertical "@" form of a listed
// font (its own form in the standard's vertical table, or the listed name after "@").
bool StandardAllowsFont(const TStandard& standard, std::u16string_view font);

// Whether font is installed by families: by name, ASCII letters in either case, a
// vertical "@" form when its family without "@" is. The empty name counts as installed.
bool FontInstalled(const std::set<std::u16string>& families, std::u16string_view font);

// The .jww/.jws files of paths as a conversion takes them: a file as given (a missing one,
// a name that is no drawing's and anything but a plain file failed with the reason), a
// folder's drawings and figures in name order, then with recursive its subfolders in name
// order (links to folders not followed; a folder that cannot be listed is a failed entry).
std::vector<TAuditFile> AuditFileList(const std::vector<std::filesystem::path>& paths,
                                      bool recursive);

// Reads every file of paths (on options.Workers threads, results in the order of
// AuditFileList) and gathers the audit. A damaged file counts what was read before the
// damage and keeps its reason; nothing is written.
TAudit RunAudit(const std::vector<std::filesystem::path>& paths, const TAuditOptions& options);

}  // namespace zumelto
