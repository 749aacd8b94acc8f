// Shift-JIS (code page 932), UTF-16LE and UTF-8 conversions for text read from and
// written to Jw_cad files.
#include "util/encoding.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace zumelto {

namespace {

constexpr char16_t kUndecodable = u'\u30FB';  // what Windows' converter gives
constexpr char16_t kReplacement = u'\uFFFD';

// The bytes of one code unit in code page 932: one byte below 0x100, lead and trail above.
struct Cp932Code {
  char16_t unit;
  uint16_t bytes;
};

// kCp932Single, kCp932Pairs and kCp932Codes: the code page as the C library's converter
// gives it on Linux and Windows' does (both agree but for a few fallbacks, which the table
// takes one way for both; tools/gen_cp932_table.cpp wrote it and tells how).
#include "util/cp932_table.inc"

// kCp932Pairs' row of a lead byte.
constexpr size_t LeadRow(uint8_t lead) { return lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + 31; }

// The code-page bytes of every code unit, 0 where it has none.
constexpr std::array<uint16_t, 0x10000> kCp932Encode = [] {
  std::array<uint16_t, 0x10000> codes{};
  for (const Cp932Code& c : kCp932Codes) codes[c.unit] = c.bytes;
  return codes;
}();

bool IsAsciiOnly(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; });
}

// Encodes in into out (room for 2 * in.size() bytes); returns the bytes written.
size_t EncodeInto(std::u16string_view in, uint8_t* out) {
  uint8_t* o = out;
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    if (c < 0x80) {
      *o++ = uint8_t(c);
      continue;
    }
    if (IsSurrogate(c)) {
      // Nothing outside the BMP is in the code page: one "?" per character.
      i += DecodeUtf16Char(in.substr(i)).length - 1;
      *o++ = '?';
      continue;
    }
    const uint16_t code = kCp932Encode[c];
    if (code == 0) {
      *o++ = '?';
    } else if (code < 0x100) {
      *o++ = uint8_t(code);
    } else {
      *o++ = uint8_t(code >> 8);
      *o++ = uint8_t(code);
    }
  }
  return size_t(o - out);
}

// Decodes in into dst (room for in.size() code units), up to the first 0x00 byte; with
// strip, code units below U+0020 are left out. Returns the units written.
size_t DecodeInto(std::span<const uint8_t> in, char16_t* dst, bool strip) {
  char16_t* o = dst;
  const uint8_t* p = in.data();
  const uint8_t* const end = p + in.size();
  while (p < end) {
    const uint8_t b = *p;
    char16_t c;
    if (b < 0x80) {
      if (b == 0) break;  // no trail byte is 0x00, so this is always the terminator
      c = b;
      ++p;
    } else if (IsShiftJisLeadByte(b) && end - p >= 2 && IsShiftJisTrailByte(p[1])) {
      c = kCp932Pairs[LeadRow(b)][p[1]];
      if (c == 0) c = kUndecodable;  // a whole well-formed pair, one character
      p += 2;
    } else {
      c = kCp932Single[b];
      if (c == 0) c = kUndecodable;
      ++p;
    }
    if (strip && c < 0x20) continue;
    *o++ = c;
  }
  return size_t(o - dst);
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Appends c, at most U+10FFFF and no surrogate, as one code unit or as a surrogate pair.
void AppendUtf16(char32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out.push_back(char16_t(c));
    return;
  }
  c -= 0x10000;
  out.push_back(char16_t(0xD800 + (c >> 10)));
  out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
}

// Runs decode(dst), which writes at most capacity code units and returns how many, and
// gives the text; short texts go through the stack so that only the result allocates.
template <class Decode>
std::u16string DecodeToString(size_t capacity, Decode decode) {
  constexpr size_t kStackUnits = 256;
  if (capacity <= kStackUnits) {
    char16_t buf[kStackUnits];
    return std::u16string(buf, decode(buf));
  }
  std::u16string out(capacity, u'\0');
  out.resize(decode(out.data()));
  return out;
}

// DecodeToString into out, keeping its storage when it has room.
template <class Decode>
void DecodeToString(std::u16string& out, size_t capacity, Decode decode) {
  constexpr size_t kStackUnits = 256;
  if (capacity <= kStackUnits) {
    char16_t buf[kStackUnits];
    out.assign(buf, decode(buf));
    return;
  }
  out.resize(capacity);
  out.resize(decode(out.data()));
}

std::u16string DecodeAnsi(std::span<const uint8_t> bytes, bool strip) {
  return DecodeToString(bytes.size(), [&](char16_t* dst) { return DecodeInto(bytes, dst, strip); });
}

// Decodes the code units of bytes into dst (room for bytes.size() / 2), up to the first
// U+0000; with strip, those below U+0020 are left out. Returns the units written.
size_t DecodeUtf16Into(std::span<const uint8_t> bytes, char16_t* dst, bool strip) {
  const size_t units = bytes.size() / 2;
  size_t n = 0;
  for (size_t i = 0; i < units; ++i) {
    const auto unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (unit == 0) break;
    if (strip && unit < 0x20) continue;
    dst[n++] = unit;
  }
  return n;
}

std::u16string DecodeUtf16(std::span<const uint8_t> bytes, bool strip) {
  return DecodeToString(bytes.size() / 2,
                        [&](char16_t* dst) { return DecodeUtf16Into(bytes, dst, strip); });
}

}  // namespace

void AnsiBytesToTextInto(std::span<const uint8_t> bytes, std::u16string& out) {
  DecodeToString(out, bytes.size(), [&](char16_t* dst) { return DecodeInto(bytes, dst, true); });
}

void Utf16BytesToTextInto(std::span<const uint8_t> bytes, std::u16string& out) {
  DecodeToString(out, bytes.size() / 2,
                 [&](char16_t* dst) { return DecodeUtf16Into(bytes, dst, true); });
}

std::u16string AnsiBytesToStr(std::span<const uint8_t> bytes) { return DecodeAnsi(bytes, false); }

std::u16string AnsiBytesToText(std::span<const uint8_t> bytes) { return DecodeAnsi(bytes, true); }

std::u16string Utf16BytesToStr(std::span<const uint8_t> bytes) { return DecodeUtf16(bytes, false); }

std::u16string Utf16BytesToText(std::span<const uint8_t> bytes) { return DecodeUtf16(bytes, true); }

Bytes StrToAnsiBytes(std::u16string_view s) {
  if (IsAsciiOnly(s)) return Bytes(s.begin(), s.end());
  Bytes out(s.size() * 2);
  out.resize(EncodeInto(s, out.data()));
  return out;
}

size_t StrToAnsiBytesInto(std::u16string_view s, uint8_t* out) { return EncodeInto(s, out); }

Bytes StrToUtf16Bytes(std::u16string_view s) {
  Bytes out;
  out.reserve(s.size() * 2);
  for (const char16_t unit : s) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return out;
}

std::u16string StripControlChars(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (const char16_t c : s) {
    if (c >= 0x20) out.push_back(c);
  }
  return out;
}

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Utf16Char c = DecodeUtf16Char(s.substr(i));
    i += c.length;
    AppendUtf8(IsSurrogate(c.codePoint) ? kReplacement : c.codePoint, out);
  }
  return out;
}

Utf8Sequence DecodeUtf8Sequence(std::string_view s) {
  const auto lead = static_cast<uint8_t>(s[0]);
  if (lead < 0x80) return {lead, 1, true};
  size_t need;
  char32_t c;
  uint8_t lo = 0x80;  // allowed range of the second byte; rules out overlong forms,
  uint8_t hi = 0xBF;  // surrogates and values above U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    c = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {};
  }
  size_t got = 0;
  while (got < need && 1 + got < s.size()) {
    const auto b = static_cast<uint8_t>(s[1 + got]);
    if (b < (got == 0 ? lo : 0x80) || b > (got == 0 ? hi : 0xBF)) break;
    c = (c << 6) | (b & 0x3F);
    ++got;
  }
  return {got == need ? c : 0, 1 + got, got == need};
}

// Each maximal ill-formed part becomes one U+FFFD, as most UTF-8 decoders do.
std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Utf8Sequence seq = DecodeUtf8Sequence(s.substr(i));
    i += seq.length;
    AppendUtf16(seq.valid ? seq.codePoint : kReplacement, out);
  }
  return out;
}

}  // namespace zumelto
