// Conversions between in-memory UTF-16 text and the byte forms stored in Jw_cad files
// (Shift-JIS code page 932 and UTF-16LE), plus small byte and double helpers.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zumelto {

using Bytes = std::vector<uint8_t>;

// True for a byte that starts a two-byte character of code page 932 (0x81-0x9F,
// 0xE0-0xFC, unassigned rows included); every other byte is a character of its own.
constexpr bool IsShiftJisLeadByte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// True for a byte that makes a two-byte character with a lead byte before it (0x40-0x7E,
// 0x80-0xFC); after a lead byte, any other byte leaves the lead byte alone, undecodable.
constexpr bool IsShiftJisTrailByte(uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Decodes Shift-JIS (code page 932) bytes; the result is cut at the first U+0000.
// A byte sequence the code page cannot decode becomes U+30FB. Never fails.
std::u16string AnsiBytesToStr(std::span<const uint8_t> bytes);

// Encodes with code page 932, no terminator. A character the code page cannot
// encode (lone surrogates included) becomes "?". Never fails.
Bytes StrToAnsiBytes(std::u16string_view s);

// Pairs of bytes, low byte first; a last odd byte is ignored; cut at the first U+0000.
std::u16string Utf16BytesToStr(std::span<const uint8_t> bytes);

// AnsiBytesToStr and Utf16BytesToStr followed by StripControlChars, in one pass.
std::u16string AnsiBytesToText(std::span<const uint8_t> bytes);
std::u16string Utf16BytesToText(std::span<const uint8_t> bytes);
// The same into out, whose storage is reused when it is large enough.
void AnsiBytesToTextInto(std::span<const uint8_t> bytes, std::u16string& out);
void Utf16BytesToTextInto(std::span<const uint8_t> bytes, std::u16string& out);

// StrToAnsiBytes into out, which must have room for 2 * s.size() bytes; returns the
// number of bytes written.
size_t StrToAnsiBytesInto(std::u16string_view s, uint8_t* out);

// Two bytes per code unit, low byte first; no byte-order mark, no terminator.
Bytes StrToUtf16Bytes(std::u16string_view s);

// Removes every code unit below U+0020.
std::u16string StripControlChars(std::u16string_view s);

// False for NaN and for +-infinity.
inline bool IsFiniteDouble(double d) { return std::isfinite(d); }

// UTF-16 surrogates: a high one (U+D800-U+DBFF) followed by a low one (U+DC00-U+DFFF)
// stands for one code point above U+FFFF; any other surrogate is alone.
constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The character at the start of a non-empty s: a surrogate pair's code point (length 2),
// else s[0] itself (length 1), a lone surrogate too.
struct Utf16Char {
  char32_t codePoint = 0;
  size_t length = 1;
};
constexpr Utf16Char DecodeUtf16Char(std::u16string_view s) {
  if (s.size() >= 2 && IsHighSurrogate(s[0]) && IsLowSurrogate(s[1]))
    return {0x10000 + ((char32_t(s[0]) - 0xD800) << 10) + (char32_t(s[1]) - 0xDC00), 2};
  return {s[0], 1};
}

// One UTF-8 sequence at the start of a non-empty s. An ill-formed one (bad lead byte,
// overlong form, surrogate, above U+10FFFF, cut short) is not valid, and its length is
// that of its maximal ill-formed part: the lead byte with the continuation bytes that
// were still plausible, at least 1.
struct Utf8Sequence {
  char32_t codePoint = 0;
  size_t length = 1;
  bool valid = false;
};
Utf8Sequence DecodeUtf8Sequence(std::string_view s);

// UTF-8 <-> UTF-16 for the front ends and texts. Invalid input becomes U+FFFD. File names
// go through ToPath and FromPath (util/fileutil.h) instead, which keep every byte.
std::string ToUtf8(std::u16string_view s);
std::u16string FromUtf8(std::string_view s);

}  // namespace zumelto
