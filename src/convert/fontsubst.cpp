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

// The pairs: the destination of the first pair whose source is currentFont, else FontOther.
const std::u16string* PairCandidate(const TConvSettings& s, const std::u16string& currentFont) {
  for (const TFontPair& pair : s.FontPairs)
    if (pair.Source == currentFont) return &pair.Dest;
  return &s.FontOther;
}

// The font the rules of mode row give a text, or nullptr when no rule applies (or its
// entry is blank). index is the text's entry in the row's table.
const std::u16string* NewFont(const TConvSettings& s, const TRuleModeRow& row, int64_t index,
                              const std::u16string& currentFont) {
  const std::u16string* candidate =
      row.Table ? Entry(s.*row.Table, index) : PairCandidate(s, currentFont);
  return candidate == nullptr || IsBlankFont(*candidate) ? nullptr : candidate;
}

}  // namespace

bool IsBlankFont(std::u16string_view name) {
  for (char16_t c : name)
    if (c >= 0x20 && c != u' ' && c != u'\u3000') return false;
  return true;
}

std::u16string DecideFontName(const TConvSettings& s, int32_t group, int32_t layer,
                              const std::u16string& currentFont, int32_t penColor) {
  const TRuleModeRow& row = RuleModeRow(s.Mode);
  const std::u16string* font = NewFont(s, row, row.Index(group, layer, penColor), currentFont);
  return font ? *font : currentFont;
}

const TFontSubstituter::Decision& TFontSubstituter::Decide(const TEntJwwMoji& m, int64_t key) {
  const size_t slot = count_ < known_.size() ? count_++ : next_++ % known_.size();
  Decision& d = known_[slot];
  d.key = kNoKey;  // matches nothing until the new decision is whole
  d.from.assign(m.strFontName);
  const std::u16string* font = NewFont(s_, row_, key, m.strFontName);
  d.to = font && *font != m.strFontName ? font : nullptr;
  d.change = d.to && tally_ ? tally_->IndexOf(d.from, *d.to) : 0;
  d.key = key;
  return d;
}

size_t TFontSubstituter::Apply(TEntJwwMoji& m) {
  const int64_t key = row_.Index(m.att.nGLayer, m.att.nLayer, m.att.nPenColor);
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

// A dimension's text decides by its own attributes, not by the dimension's.
size_t TTextVisitor::Visit(TEntJwwMoji& m, bool dimension, bool inBlock) {
  if ((dimension && !s_.Dimensions) || (inBlock && !s_.Blocks)) {
    if (tally_) ++tally_->Kept;
    return 0;
  }
  // A dimension text of the list counts after every text of the list; once the list is
  // done every text counts as met.
  return (dimension && !inBlock && !listDone_ ? dims_ : texts_).Apply(m);
}

size_t TTextVisitor::Definitions(JwEntities& d) {
  if (!listDone_ && tally_) tally_->Merge(dimsTally_);
  listDone_ = true;
  size_t changed = 0;
  for (auto& def : d.EntBlockDef) {
    for (auto& m : def.mMoji) changed += Visit(m, false, true);
    for (auto& dim : def.mSunpo) changed += Visit(dim.Moji, true, true);
  }
  return changed;
}

size_t TTextVisitor::Drawing(JwEntities& d) {
  size_t changed = 0;
  for (auto& m : d.EntMoji) changed += ListText(m, false);
  for (auto& dim : d.EntSunpo) changed += ListText(dim.Moji, true);
  return changed + Definitions(d);
}

size_t SubstituteFonts(const TConvSettings& s, JwEntities& d, TFontTally* tally) {
  return TTextVisitor(s, tally).Drawing(d);
}

}  // namespace zumelto
