// Font substitution: the font name each text gets under the conversion rules, and the pass
// that stores those names in a loaded drawing or figure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/jwdata.h"
#include "convert/rules.h"

namespace zumelto {

// True when nothing is left of name after removing U+0020, U+3000 and code units below
// U+0020. A blank rule entry means "leave the font as it is".
bool IsBlankFont(std::u16string_view name);

// The font name a text with these attributes and this font gets under the rules; the
// current font when no rule applies. Any group, layer or colour value is safe: values
// outside the tables simply match no entry.
std::u16string DecideFontName(const TConvSettings& s, int32_t group, int32_t layer,
                              const std::u16string& currentFont, int32_t penColor);

// One change of font a substitution made: how many texts went from From to To.
struct TFontChange {
  std::u16string From, To;
  size_t Texts = 0;
};

// What a substitution did to a file's texts.
struct TFontTally {
  std::vector<TFontChange> Changes;  // in the order first met
  size_t Kept = 0;                   // texts whose font stays, those no rule looks at included
  // The index of the change from -> to, added with no texts when first met.
  size_t IndexOf(const std::u16string& from, const std::u16string& to);
  // Adds another tally's changes as if its texts had been met after these.
  void Merge(const TFontTally& other);
};

// DecideFontName for one text after another: a text's font is replaced when the decision
// differs, and the tally, when given, learns which. The decisions for the last few font
// names and rule entries met are remembered with the tally entries they count into, so
// that a drawing whose texts share a handful of fonts decides each only once. The tally's
// changes may be added to meanwhile, but never removed or reordered.
class TFontSubstituter {
 public:
  TFontSubstituter(const TConvSettings& s, TFontTally* tally)
      : s_(s), row_(RuleModeRow(s.Mode)), tally_(tally) {}
  // Returns 1 when the text's font changed, else 0.
  size_t Apply(TEntJwwMoji& m);

 private:
  struct Decision {
    int64_t key;               // the rule entry's index (kNoKey: none)
    std::u16string from;       // and the font name it was made for:
    const std::u16string* to;  // the new font in the rules, nullptr to keep it
    size_t change;             // its entry in tally_->Changes
  };
  static constexpr int64_t kNoKey = INT64_MIN;  // no group, layer or colour gives it

  const Decision& Decide(const TEntJwwMoji& m, int64_t key);

  const TConvSettings& s_;
  const TRuleModeRow& row_;
  TFontTally* tally_;
  std::array<Decision, 8> known_{};  // the first count_ are in use
  size_t count_ = 0;
  size_t next_ = 0;  // the one the next new decision replaces once all are in use
};

// The one walk over the texts of a drawing or figure, whichever way it is converted: for
// each text it decides whether the switches let it change (a dimension's text only with
// Dimensions, a text inside a block definition only with Blocks), gives it the font the
// rules decide when they do, and counts it in the tally, when given, as a change or as
// kept. The texts of the drawing's own list may come in any order, the dimension texts
// among the others; the tally lists the changes as a whole load meets them all the same:
// those of the list's texts, then those of its dimension texts, then those inside the
// definitions.
class TTextVisitor {
 public:
  TTextVisitor(const TConvSettings& s, TFontTally* tally)
      : s_(s), tally_(tally), texts_(s, tally), dims_(s, tally ? &dimsTally_ : nullptr) {}
  TTextVisitor(const TTextVisitor&) = delete;
  TTextVisitor& operator=(const TTextVisitor&) = delete;

  // A text of the drawing's own list; dimension: the text of a dimension. Returns 1 when
  // its font changed, else 0.
  size_t ListText(TEntJwwMoji& m, bool dimension) { return Visit(m, dimension, false); }
  // Every text and dimension text inside d's block definitions, once the list's have all
  // been visited (the tally is complete after this). Returns how many fonts changed.
  size_t Definitions(JwEntities& d);
  // Every text of d: the list's texts, its dimension texts, then Definitions. Returns how
  // many fonts changed.
  size_t Drawing(JwEntities& d);

 private:
  size_t Visit(TEntJwwMoji& m, bool dimension, bool inBlock);

  const TConvSettings& s_;
  TFontTally* tally_;
  TFontTally dimsTally_;    // the list's dimension texts, until Definitions adds them
  TFontSubstituter texts_;  // into tally_
  TFontSubstituter dims_;   // into dimsTally_
  bool listDone_ = false;   // Definitions has begun
};

// Applies DecideFontName to every text of the drawing, to dimension texts when Dimensions
// is on, and to the texts (and, with Dimensions, the dimension texts) inside block
// definitions when Blocks is on (TTextVisitor::Drawing). Nothing but strFontName changes.
// Returns how many font names actually changed; tally, when given, learns which changes
// were made.
size_t SubstituteFonts(const TConvSettings& s, JwEntities& d, TFontTally* tally = nullptr);

}  // namespace zumelto
