// String and number helpers shared by the whole program. Indices count UTF-16 code
// units and are zero-based. None of them fails: bad input gives empty text, 0 or -1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zumelto {

// Whole-string case mapping, non-ASCII letters (full-width Latin, Greek, Cyrillic ...) too.
std::u16string UpperStr(std::u16string_view s);
std::u16string LowerStr(std::u16string_view s);

// Position of the first occurrence of sub in s; -1 when absent or when sub is empty.
int StrPos0(std::u16string_view sub, std::u16string_view s);
// Code units from index to the end; index < 0 counts as 0.
std::u16string SubStrFrom(std::u16string_view s, int index);
// At most count code units from index; index < 0 counts as 0; count < 0 gives empty.
std::u16string SubStr(std::u16string_view s, int index, int count);

// s without U+0020, U+3000 and code units below U+0020. Empty result means "blank".
std::u16string DelSpaces(std::u16string_view s);
// s without the marks "^m" and "\n" and control characters; " " when that leaves nothing
// of a non-empty s.
std::u16string DelLineMarks(std::u16string_view s);

// Value of a hexadecimal digit (either case); -1 for any other character.
int HexDigit(char16_t c);

std::u16string IntToText(int64_t n);

}  // namespace zumelto
