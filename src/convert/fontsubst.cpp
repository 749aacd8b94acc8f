// Font substitution over the texts of one loaded drawing or figure.
#include "convert/fontsubst.h"

#include <algorithm>
#include <vector>

namespace zumelto {

namespace {

// The table entry at index, or nullptr when index lies outside the table.
const std::u16string* Entry(const std::vector<std::u16string>& table, int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(table.size())) return nullptr;
  return &table[static_cast<size_t>(index)];
}

// Mode 0: the destination of the first pair whose source is currentFont, else FontOther.
// An entry without the separator is not a pair.
const std::u16string* PairCandidate(const TConvSettings& s, const std::u16string& currentFont,
                                    std::u16string& holder) {
  const std::u16string_view sep = FontPairSep;
  for (const std::u16string& pair : s.FontPairs) {
    const size_t pos = std::u16string_view(pair).find(sep);
    if (pos == std::u16string_view::npos) continue;
    if (std::u16string_view(pair).substr(0, pos) != currentFont) continue;
    holder.assign(pair, pos + sep.size());
    return &holder;
  }
  return &s.FontOther;
}

// The font a rule gives a text, or nullptr when no rule applies (or its entry is blank).
// A pair's destination is put in holder.
const std::u16string* NewFont(const TConvSettings& s, int32_t group, int32_t layer,
                              const std::u16string& currentFont, int32_t penColor,
                              std::u16string& holder) {
  const std::u16string* candidate = nullptr;
  switch (s.ConvMode) {
    case 0:
      candidate = PairCandidate(s, currentFont, holder);
      break;
    case 1:
      candidate = Entry(s.FontGLay, group);
      break;
    case 2:
      candidate = Entry(s.FontLay, int64_t(group) * 16 + layer);
      break;
    default:
      candidate = Entry(s.FontCol, PenColourIndex(penColor));
      break;
  }
  return candidate == nullptr || IsBlankFont(*candidate) ? nullptr : candidate;
}

}  // namespace

namespace {

size_t ApplyAll(const TConvSettings& s, std::vector<TEntJwwMoji>& texts, TFontTally* tally) {
  size_t changed = 0;
  for (auto& m : texts) changed += SubstituteFont(s, m, tally);
  return changed;
}

// A dimension's text decides by its own attributes, not by the dimension's.
size_t ApplyAll(const TConvSettings& s, std::vector<TEntJwwSunpo>& dims, TFontTally* tally) {
  size_t changed = 0;
  for (auto& d : dims) changed += SubstituteFont(s, d.Moji, tally);
  return changed;
}

}  // namespace

bool IsBlankFont(std::u16string_view name) {
  for (char16_t c : name)
    if (c >= 0x20 && c != u' ' && c != u'\u3000') return false;
  return true;
}

std::u16string DecideFontName(const TConvSettings& s, int32_t group, int32_t layer,
                              const std::u16string& currentFont, int32_t penColor) {
  std::u16string holder;
  const std::u16string* font = NewFont(s, group, layer, currentFont, penColor, holder);
  return font ? *font : currentFont;
}

size_t SubstituteFont(const TConvSettings& s, TEntJwwMoji& m, TFontTally* tally) {
  std::u16string holder;
  const std::u16string* font =
      NewFont(s, m.att.nGLayer, m.att.nLayer, m.strFontName, m.att.nPenColor, holder);
  if (!font || *font == m.strFontName) {
    if (tally) ++tally->Kept;
    return 0;
  }
  if (tally) tally->Add(m.strFontName, *font);
  m.strFontName.assign(*font);  // in the text's own storage
  return 1;
}

void TFontTally::Add(const std::u16string& from, const std::u16string& to) {
  // Few distinct changes per file, and runs of texts share one: the last one is checked first.
  if (!Changes.empty() && Changes.back().From == from && Changes.back().To == to) {
    ++Changes.back().Texts;
    return;
  }
  for (TFontChange& c : Changes)
    if (c.From == from && c.To == to) {
      ++c.Texts;
      return;
    }
  Changes.push_back({from, to, 1});
}

void TFontTally::Merge(const TFontTally& other) {
  for (const TFontChange& o : other.Changes) {
    auto same = [&](const TFontChange& c) { return c.From == o.From && c.To == o.To; };
    auto it = std::find_if(Changes.begin(), Changes.end(), same);
    if (it != Changes.end())
      it->Texts += o.Texts;
    else
      Changes.push_back(o);
  }
  Kept += other.Kept;
}

size_t SubstituteFonts(const TConvSettings& s, JwEntities& d, TFontTally* tally) {
  size_t changed = ApplyAll(s, d.EntMoji, tally);
  if (s.ConvSunpo == 1)
    changed += ApplyAll(s, d.EntSunpo, tally);
  else if (tally)
    tally->Kept += d.EntSunpo.size();
  return changed + SubstituteFontsInDefs(s, d, tally);
}

size_t SubstituteFontsInDefs(const TConvSettings& s, JwEntities& d, TFontTally* tally) {
  const bool dims = s.ConvSunpo == 1;
  const bool blocks = s.ConvBlock == 1;
  size_t changed = 0;
  for (auto& def : d.EntBlockDef) {
    if (blocks) {
      changed += ApplyAll(s, def.mMoji, tally);
    } else if (tally) {
      tally->Kept += def.mMoji.size();
    }
    if (blocks && dims)
      changed += ApplyAll(s, def.mSunpo, tally);
    else if (tally)
      tally->Kept += def.mSunpo.size();
  }
  return changed;
}

}  // namespace zumelto
