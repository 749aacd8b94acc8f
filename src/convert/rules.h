// The conversion rules: the modes they can be in with the table of what each mode reads,
// the font pairs, and the rules themselves.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zumelto {

// Separator of a font pair written as one text: U+3000, U+2192, U+3000.
inline constexpr char16_t kFontPairSep[] = u"\u3000\u2192\u3000";
inline const std::u16string FontPairSep = kFontPairSep;

inline constexpr int kFontGLayN = 16;  // layer groups 0..F
inline constexpr int kFontLayN = 256;  // group * 16 + layer
inline constexpr int kFontColN = 265;  // pen colours 1..9, then 101..356

// Entry of TConvSettings::FontCol for pen colour c: colours 1..9 use entries 0..8,
// colours 101..356 entries 9..264; -1 for every other colour.
constexpr int PenColourIndex(int32_t c) {
  if (c >= 1 && c <= 9) return c - 1;
  if (c >= 101 && c <= 356) return c - 92;
  return -1;
}

// Texts in font Source get font Dest. Source is always one that CanBeSource takes, so the
// pair and its text (the settings file's line, the dialog's list entry) stand for each
// other.
struct TFontPair {
  std::u16string Source, Dest;

  // "source　→　destination".
  std::u16string Text() const { return Source + FontPairSep + Dest; }
  // The pair a text stands for, split at its first separator; nothing for a text without
  // one.
  static std::optional<TFontPair> FromText(std::u16string_view text);
  // Whether font, as a pair's source, comes back from the pair's text: it neither holds
  // the separator nor ends in its first two characters.
  static bool CanBeSource(std::u16string_view font);

  friend bool operator==(const TFontPair&, const TFontPair&) = default;
};

// How the rules choose a text's font. Each value is the number the settings file stores.
enum class TRuleMode : int32_t {
  Pairs = 0,   // by the text's font: the first pair whose source it is, else FontOther
  Group = 1,   // by its layer group
  Layer = 2,   // by its layer
  Colour = 3,  // by its pen colour
};

// The rules the font substitution follows. Every table keeps its fixed size; a blank entry
// (DelSpaces leaves nothing) means "no change".
struct TConvSettings {
  TRuleMode Mode = TRuleMode::Pairs;
  bool Dimensions = false;  // the texts of dimensions too
  bool Blocks = false;      // the texts inside block definitions too
  std::u16string FontOther = u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";  // "ＭＳ ゴシック"
  std::vector<TFontPair> FontPairs;                                     // the first match wins
  std::vector<std::u16string> FontGLay = std::vector<std::u16string>(kFontGLayN);
  std::vector<std::u16string> FontLay = std::vector<std::u16string>(kFontLayN);
  std::vector<std::u16string> FontCol = std::vector<std::u16string>(kFontColN);

  friend bool operator==(const TConvSettings&, const TConvSettings&) = default;
};

// What sets one mode apart from the others.
struct TRuleModeRow {
  TRuleMode Mode;
  std::string_view CliName;  // its name after --mode
  // Its table of fonts; nullptr for the pairs, which are looked up by the text's font.
  std::vector<std::u16string> TConvSettings::*Table;
  // The entry of Table a text with this layer group, layer and pen colour takes (may lie
  // outside the table, which then gives no font); always 0 for the pairs.
  int64_t (*Index)(int32_t group, int32_t layer, int32_t penColour);
};

// Every mode, numbered 0, 1, 2 ... in this order.
inline constexpr auto kRuleModes = std::to_array<TRuleModeRow>({
    {TRuleMode::Pairs, "pairs", nullptr, [](int32_t, int32_t, int32_t) -> int64_t { return 0; }},
    {TRuleMode::Group, "group", &TConvSettings::FontGLay,
     [](int32_t group, int32_t, int32_t) -> int64_t { return group; }},
    {TRuleMode::Layer, "layer", &TConvSettings::FontLay,
     [](int32_t group, int32_t layer, int32_t) -> int64_t { return int64_t(group) * 16 + layer; }},
    {TRuleMode::Colour, "color", &TConvSettings::FontCol,
     [](int32_t, int32_t, int32_t penColour) -> int64_t { return PenColourIndex(penColour); }},
});
static_assert(
    [] {
      for (size_t i = 0; i < kRuleModes.size(); ++i)
        if (int32_t(kRuleModes[i].Mode) != int32_t(i)) return false;
      return true;
    }(),
    "the modes are numbered in the order of kRuleModes");

// The mode a number of no row stands for: the settings file has always been read so.
inline constexpr TRuleMode kModeOfUnknownNumber = TRuleMode::Colour;

// The row of mode m (of kModeOfUnknownNumber for a value no row has).
const TRuleModeRow& RuleModeRow(TRuleMode m);
// The mode the settings file's number n stands for: its row's, else kModeOfUnknownNumber.
TRuleMode RuleModeOfNumber(int32_t n);
// Whether n is the number of a mode.
bool IsRuleModeNumber(int32_t n);

// Every font the rules can give a text in their mode, blank ones included, each table
// entry once in table order (for the pairs: FontOther, then the destinations).
void ForEachRuleFont(const TConvSettings& s, const std::function<void(const std::u16string&)>& f);

}  // namespace zumelto
