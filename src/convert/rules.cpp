// The rule modes and the font pairs.
#include "convert/rules.h"

namespace zumelto {

// The cut falls at the first separator, so a later one stays in Dest.
std::optional<TFontPair> TFontPair::FromText(std::u16string_view text) {
  const size_t at = text.find(FontPairSep);
  if (at == std::u16string_view::npos) return std::nullopt;
  return TFontPair{std::u16string(text.substr(0, at)),
                   std::u16string(text.substr(at + FontPairSep.size()))};
}

// Joins the separator to font and looks for the first one. A font ending in U+3000 U+2192 forms a
// separator two characters early, and FromText would cut there.
bool TFontPair::CanBeSource(std::u16string_view font) {
  return (std::u16string(font) + FontPairSep).find(FontPairSep) == font.size();
}

const TRuleModeRow& RuleModeRow(TRuleMode m) {
  // RuleModeOfNumber maps a number without a row to one that has a row, so the index stays inside
  // the array.
  return kRuleModes[size_t(RuleModeOfNumber(int32_t(m)))];
}

bool IsRuleModeNumber(int32_t n) { return n >= 0 && size_t(n) < kRuleModes.size(); }

TRuleMode RuleModeOfNumber(int32_t n) {
  return IsRuleModeNumber(n) ? TRuleMode(n) : kModeOfUnknownNumber;
}

void ForEachRuleFont(const TConvSettings& s, const std::function<void(const std::u16string&)>& f) {
  const TRuleModeRow& row = RuleModeRow(s.Mode);
  if (row.Table) {
    for (const std::u16string& font : s.*row.Table) f(font);
    return;
  }
  f(s.FontOther);
  for (const TFontPair& pair : s.FontPairs) f(pair.Dest);
}

}  // namespace zumelto
