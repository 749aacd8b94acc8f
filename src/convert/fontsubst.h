// Font substitution: the font name each text gets under the conversion rules, and the pass
// that stores those names in a loaded drawing or figure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/jwdata.h"
#include "convert/settings.h"

namespace zumelto {

// True when nothing is left of name after removing U+0020, U+3000 and code units below
// U+0020. A blank rule entry means "leave the font as it is".
bool IsBlankFont(std::u16string_view name);

// The font name a text with these attributes and this font gets under the rules; the
// current font when no rule applies. Any group, layer or colour value is safe: values
// outside the tables simply match no entry, and a mode outside 0..3 acts as mode 3.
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
  void Add(const std::u16string& from, const std::u16string& to);
  // Adds another tally's changes as if its texts had been met after these.
  void Merge(const TFontTally& other);
};

// DecideFontName for one text: its font is replaced when the decision differs. Returns 1
// when it changed, else 0; tally, when given, learns which.
size_t SubstituteFont(const TConvSettings& s, TEntJwwMoji& m, TFontTally* tally);

// The part of SubstituteFonts that looks inside block definitions.
size_t SubstituteFontsInDefs(const TConvSettings& s, JwEntities& d, TFontTally* tally);

// Applies DecideFontName to every text of the drawing, to dimension texts when ConvSunpo
// is 1, and to the texts (and, with ConvSunpo, the dimension texts) inside block
// definitions when ConvBlock is 1. Nothing but strFontName changes. Returns how many font
// names actually changed; tally, when given, learns which changes were made.
size_t SubstituteFonts(const TConvSettings& s, JwEntities& d, TFontTally* tally = nullptr);

}  // namespace zumelto
