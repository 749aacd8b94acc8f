// The one integer reader of the settings file and of the command line's table options.
// Each caller says which forms it takes; a bare run of decimal digits every caller takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zumelto {

struct TIntegerForms {
  bool Spaces = false;   // U+0020s before it
  bool Plus = false;     // a "+" before the digits
  bool Minus = false;    // a "-" before the digits
  bool Hex = false;      // hexadecimal digits after "$", "x", "X", "0x" or "0X"
  size_t MaxDigits = 0;  // at most this many digits; 0: any number of them
};

// The integer s is, whole, in one of forms, when it lies within min..max; nothing for any
// other text (an empty one, another character before, between or after the digits, a
// prefix or sign with no digit after it, a value out of range).
std::optional<int32_t> ParseInteger(std::u16string_view s, const TIntegerForms& forms,
                                    int32_t min = INT32_MIN, int32_t max = INT32_MAX);

}  // namespace zumelto
