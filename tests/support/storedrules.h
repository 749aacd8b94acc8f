// Rules as a settings file stores them, numbers out of range and lines that are no number
// included, for the tests that hold the substitution and the settings dialog to one reading
// of them.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/jwsdata.h"
#include "convert/fontsubst.h"
#include "convert/settings.h"
#include "support/files.h"
#include "util/encoding.h"

namespace zumelto::test {

// What the substitution does to a text in font "Src" on layer 2 of layer group 1 in pen
// colour 3, under rules whose every table names its mode there (FontOther "pairs", the
// group, layer and colour entries "group", "layer", "color") and whose pairs give "pair".
struct RulesApplied {
  std::u16string text;  // the text's new font: the name of the mode applied, or "pair"
  bool dimensions;      // whether such a text in a dimension changes too
  bool blocks;          // whether such a text inside a block definition changes too
};

struct StoredRules {
  std::string mode, dimensions, blocks;  // lines 27 to 29, as the file holds them
  std::vector<std::u16string> pairs;     // the pair lines' texts
  RulesApplied applied;                  // what the substitution has always made of them
};

inline const std::u16string kPairLine = u"Src" + FontPairSep + u"pair";

inline const std::vector<StoredRules> kStoredRules = {
    {"0", "0", "0", {}, {u"pairs", false, false}},
    {"0", "1", "1", {kPairLine}, {u"pair", true, true}},
    {"1", "0", "1", {}, {u"group", false, true}},
    {"2", "1", "0", {}, {u"layer", true, false}},
    {"3", "0", "0", {}, {u"color", false, false}},
    // A number of no mode is the colour mode; only 1 turns a switch on.
    {"4", "1", "1", {}, {u"color", true, true}},
    {"7", "2", "-1", {}, {u"color", false, false}},
    {"0", "2", "-1", {}, {u"pairs", false, false}},
    {"-1", "-1", "2", {}, {u"color", false, false}},
    {"2147483647", "256", "65537", {}, {u"color", false, false}},
    // Lines that are no number read as 0; the other forms of a number as that number.
    {"abc", "on", "", {}, {u"pairs", false, false}},
    {"99999999999", "1.0", "1 ", {}, {u"pairs", false, false}},
    {" 1", "+1", "x1", {}, {u"group", true, true}},
    {"$2", "01", "0x1", {}, {u"layer", true, true}},
    // A pair line without the separator is no pair.
    {"0", "0", "0", {u"Src pair", u"Src\u2192pair", u"Src"}, {u"pairs", false, false}},
    {"0", "0", "0", {u"Src\u2192x", kPairLine}, {u"pair", false, false}},
};

// Writes a settings file whose rules are stored as r says, their tables as RulesApplied
// says.
inline void WriteStoredRules(const std::filesystem::path& file, const StoredRules& r) {
  TSettingsFile s;
  s.Conv.FontOther = u"pairs";
  for (const TRuleModeRow& row : kRuleModes)
    if (row.Table) (s.Conv.*row.Table)[size_t(row.Index(1, 2, 3))] = FromUtf8(row.CliName);
  if (!SaveSettings(file, s)) throw std::runtime_error("the settings file was not saved");
  const std::string text = ReadText(file);
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  lines[26] = r.mode;
  lines[27] = r.dimensions;
  lines[28] = r.blocks;
  lines[30] = std::to_string(r.pairs.size());
  for (size_t i = 0; i < r.pairs.size(); ++i)
    lines.insert(lines.begin() + std::ptrdiff_t(31 + i), ToUtf8(StrToHexUtf8(r.pairs[i])));
  std::ofstream out(file, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
}

// What the substitution does under rules s, as RulesApplied says.
inline RulesApplied ApplyRules(const TConvSettings& s) {
  TEntJwwMoji text{};
  text.strFontName = u"Src";
  text.att.nGLayer = 1;
  text.att.nLayer = 2;
  text.att.nPenColor = 3;
  TJwsData d;
  d.EntMoji = {text};
  TEntJwwSunpo dim{};
  dim.Moji = text;
  d.EntSunpo = {dim};
  TEntJwwBlockDef def{};
  def.mMoji = {text};
  d.EntBlockDef = {def};
  SubstituteFonts(s, d);
  return {d.EntMoji[0].strFontName, d.EntSunpo[0].Moji.strFontName != text.strFontName,
          d.EntBlockDef[0].mMoji[0].strFontName != text.strFontName};
}

}  // namespace zumelto::test
