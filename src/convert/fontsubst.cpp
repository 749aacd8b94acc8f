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

// What the rules look at besides the font name: the index of the entry in the mode's
// table (always 0 for pairs, which look at the font name alone).
int64_t RuleIndex(const TConvSettings& s, int32_t group, int32_t layer, int32_t penColor) {
  switch (s.ConvMode) {
    case 0:
      return 0;
    case 1:
      return group;
    case 2:
      return int64_t(group) * 16 + layer;
    default:
      return PenColourIndex(penColor);
  }
}

// The font a rule gives a text, or nullptr when no rule applies (or its entry is blank).
// A pair's destination is put in holder.
const std::u16string* NewFont(const TConvSettings& s, int32_t group, int32_t layer,
                              const std::u16string& currentFont, int32_t penColor,
                              std::u16string& holder) {
  const int64_t index = RuleIndex(s, group, layer, penColor);
  const std::u16string* candidate = s.ConvMode == 0   ? PairCandidate(s, currentFont, holder)
                                    : s.ConvMode == 1 ? Entry(s.FontGLay, index)
                                    : s.ConvMode == 2 ? Entry(s.FontLay, index)
                                                      : Entry(s.FontCol, index);
  return candidate == nullptr || IsBlankFont(*candidate) ? nullptr : candidate;
}

}  // namespace

namespace {

size_t ApplyAll(const TConvSettings& s, std::vector<TEntJwwMoji>& texts, TFontTally* tally) {
  TFontSubstituter substituter(s, tally);
  size_t changed = 0;
  for (auto& m : texts) changed += substituter.Apply(m);
  return changed;
}

// A dimension's text decides by its own attributes, not by the dimension's.
size_t ApplyAll(const TConvSettings& s, std::vector<TEntJwwSunpo>& dims, TFontTally* tally) {
  TFontSubstituter substituter(s, tally);
  size_t changed = 0;
  for (auto& d : dims) changed += substituter.Apply(d.Moji);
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

const TFontSubstituter::Decision& TFontSubstituter::Decide(const TEntJwwMoji& m, int64_t key) {
  const size_t slot = count_ < known_.size() ? count_++ : next_++ % known_.size();
  Decision& d = known_[slot];
  d.key = kNoKey;  // matches nothing until the new decision is whole
  d.from.assign(m.strFontName);
  const std::u16string* font =
      NewFont(s_, m.att.nGLayer, m.att.nLayer, m.strFontName, m.att.nPenColor, d.holder);
  d.to = font && *font != m.strFontName ? font : nullptr;
  d.change = d.to && tally_ ? tally_->IndexOf(d.from, *d.to) : 0;
  d.key = key;
  return d;
}

size_t TFontSubstituter::Apply(TEntJwwMoji& m) {
  const int64_t key = RuleIndex(s_, m.att.nGLayer, m.att.nLayer, m.att.nPenColor);
  const Decision* d = nullptr;
  for (size_t i = 0; i < count_ && !d; ++i)
    if (known_[i].key == key && known_[i].from == m.strFontName) d = &known_[i];
  if (!d) d = &Decide(m, key);
  if (!d->to) {
    if (tally_) ++tally_->Kept;
    return 0;
  }
  if (tally_) ++tally_->Changes[d->change].Texts;
  m.strFontName.assign(*d->to);  // in the text's own storage
  return 1;
}

size_t TFontTally::IndexOf(const std::u16string& from, const std::u16string& to) {
  for (size_t i = Changes.size(); i-- > 0;)
    if (Changes[i].From == from && Changes[i].To == to) return i;
  Changes.push_back({from, to, 0});
  return Changes.size() - 1;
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
