// The integer reader.
#include "convert/integer.h"

#include "util/strutil.h"

namespace zumelto {

// Takes s apart from left to right, with i moving past spaces, sign and prefix until only digits
// remain.
std::optional<int32_t> ParseInteger(std::u16string_view s, const TIntegerForms& forms, int32_t min,
                                    int32_t max) {
  size_t i = 0;
  if (forms.Spaces)
    while (i < s.size() && s[i] == u' ') ++i;
  bool negative = false;
  if (i < s.size() && ((forms.Plus && s[i] == u'+') || (forms.Minus && s[i] == u'-'))) {
    negative = s[i] == u'-';
    ++i;
  }
  int base = 10;
  if (forms.Hex) {
    for (const std::u16string_view prefix : {u"$", u"x", u"X", u"0x", u"0X"}) {
      if (s.substr(i).starts_with(prefix)) {
        base = 16;
        i += prefix.size();
        break;
      }
    }
  }
  // The first test catches an empty text, a lone sign and a bare prefix. Leading zeros count as
  // digits: with MaxDigits 2, "007" is refused.
  if (i == s.size() || (forms.MaxDigits != 0 && s.size() - i > forms.MaxDigits))
    return std::nullopt;
  // No int32 lies further from 0 than 2^31: stop before the magnitude can overflow.
  constexpr int64_t kLargest = int64_t{1} << 31;
  int64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    const int digit = HexDigit(s[i]);
    if (digit < 0 || digit >= base) return std::nullopt;
    magnitude = magnitude * base + digit;
    // Tested after each digit, so the next step starts from at most 2^31, and 2^31 * 16 + 15 fits
    // in int64_t.
    if (magnitude > kLargest) return std::nullopt;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < min || value > max) return std::nullopt;
  return int32_t(value);
}

}  // namespace zumelto
