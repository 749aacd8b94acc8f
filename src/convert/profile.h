// A profile: the rule set an office shares, as a small JSON file a person can read, edit
// and mail: its name, the conversion rules, the version written, and the office's standard
// (the fonts it allows, the characters its drawings may not hold, each font's vertical
// "@" form). A profile is read whole or not at all: a bad one is refused with where and
// why, and nothing of it is used.
//
// The file (UTF-8, version 1):
//   {
//     "zumelto_profile": 1,
//     "name": "…",
//     "rules": {
//       "mode": "pairs" | "group" | "layer" | "color",
//       "pairs": [{"from": "ＭＳ 明朝", "to": "ＭＳ ゴシック"}, …],   in priority order
//       "other": "…",            the font for all other texts ("" keeps theirs)
//       "groups": {"0": "…", …, "F": "…"},          layer group 0-F (or 0-15)
//       "layers": {"0-0": "…", …, "F-F": "…"},      group-layer
//       "colors": {"1": "…", …, "9": "…", "101": "…", …, "356": "…"},
//       "dimensions": false, "blocks": false,
//       "write_version": 0          0: the version read; else 220..700
//     },
//     "standard": {
//       "allowed_fonts": ["…", …],         none listed: any font
//       "forbidden_characters": ["①-⑳", "㎡", …],   single characters or ranges "A-B"
//       "vertical_fonts": {"ＭＳ ゴシック": "@ＭＳ ゴシック", …}
//     }
//   }
// Every key but "zumelto_profile" may be left out (its default then holds: no pairs, no
// font for other texts, blank tables, both switches off); every table is kept whatever the
// mode, as the settings file keeps them. A key the version does not know is refused, so
// that a misspelt one never passes unnoticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/result.h"
#include "convert/rules.h"
#include "convert/settings.h"

namespace zumelto {

inline constexpr int kProfileVersion = 1;
inline constexpr uint64_t kMaxProfileBytes = uint64_t(1) << 20;

struct TStandard {
  std::vector<std::u16string> AllowedFonts;              // empty: any font
  std::vector<std::pair<char32_t, char32_t>> Forbidden;  // ranges of code points, inclusive
  std::vector<std::pair<std::u16string, std::u16string>> Vertical;  // font, its "@" form

  bool AllowsFont(std::u16string_view font) const;
  // The first forbidden character of text, or 0 when it holds none.
  char32_t FirstForbidden(std::u16string_view text) const;
  friend bool operator==(const TStandard&, const TStandard&) = default;
};

struct TProfile {
  std::u16string Name;
  TConvSettings Rules;
  int WriteVersion = 0;
  TStandard Standard;
  friend bool operator==(const TProfile&, const TProfile&) = default;
};

// Why a profile (or a mapping list) was refused: the problem, where (the line of the file,
// 1-based, 0 when not known; the key as a JSON pointer such as "/rules/pairs/2/to") and
// the text that was refused.
struct TProfileFault {
  enum class TProblem {
    Unreadable,     // the file cannot be read (Error)
    TooLarge,       // above kMaxProfileBytes
    Syntax,         // no JSON (Line)
    NotProfile,     // no "zumelto_profile" version number at the top
    NewerVersion,   // written by a later version of the program (Text: the version)
    UnknownKey,     // a key this version does not know
    DuplicateKey,   // a key twice in one object
    WrongType,      // e.g. a number where a text belongs
    UnknownMode,    // "mode" names no mode
    BadIndex,       // a group, layer or colour key out of range or malformed
    BadSource,      // a pair's source font that a pair cannot hold
    DuplicatePair,  // the same source font twice
    BadVersion,     // write_version outside 0, 220..700
    BadRange,       // a forbidden character entry that is neither a character nor "A-B"
    BadVertical,    // a vertical form that does not begin with "@"
    MappingLine,    // a mapping list's line that is not "old;new"
  };
  TProblem Problem = TProblem::Syntax;
  size_t Line = 0;
  std::string Key;
  std::u16string Text;
  std::error_code Error;
};

// The profile in text, or the fault that refuses it; Profile is then left as it was.
bool ParseProfile(std::string_view text, TProfile& profile, TProfileFault& fault);
bool LoadProfile(const std::filesystem::path& file, TProfile& profile, TProfileFault& fault);
// The profile as its file holds it: every key written, tables with their non-empty
// entries only. ParseProfile of it gives profile back.
std::string ProfileText(const TProfile& profile);
// Writes the file through a temporary file and a rename: an old file of that name is
// replaced only by a complete one. False with the system's reason in error.
bool SaveProfile(const std::filesystem::path& file, const TProfile& profile,
                 std::error_code* error = nullptr);

// A profile of the rules a settings file holds, named name, with no standard.
TProfile ProfileOfSettings(const TSettingsFile& settings, std::u16string name);
// Font pairs from a plain mapping list, as other CAD programs write their font mapping
// files: one "old;new" per line (UTF-8, or Shift-JIS when it is not UTF-8), blank lines
// and lines beginning with "#" or ";" ignored, spaces around each name dropped. Refused
// with the line of the first one that is not a mapping, a source twice, or one a pair
// cannot hold.
bool ParseMappingList(std::string_view text, std::vector<TFontPair>& pairs, TProfileFault& fault);

}  // namespace zumelto
