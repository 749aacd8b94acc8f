// String and number helpers: case mapping, substrings, blank and mark removal, and
// locale-independent number parsing and formatting.
#include "util/strutil.h"

#include <charconv>
#include <limits>
#include <string>

#include "util/encoding.h"

#ifdef _WIN32
#include "util/win32.h"
#else
#include <locale.h>

#include <clocale>
#include <cwctype>
#endif

namespace zumelto {

namespace {

#ifdef _WIN32

std::u16string MapCase(std::u16string_view s, DWORD flag) {
  std::u16string out(s);
  if (out.empty()) return out;
  const int n = static_cast<int>(out.size());
  auto* text = reinterpret_cast<wchar_t*>(out.data());
  LCMapStringEx(LOCALE_NAME_INVARIANT, flag, text, n, text, n, nullptr, nullptr, 0);
  // One code unit at a time, as on POSIX: characters outside the BMP keep their case.
  for (size_t i = 0; i < out.size(); ++i)
    if (IsSurrogate(s[i])) out[i] = s[i];
  return out;
}

std::u16string MapUpper(std::u16string_view s) { return MapCase(s, LCMAP_UPPERCASE); }
std::u16string MapLower(std::u16string_view s) { return MapCase(s, LCMAP_LOWERCASE); }

#else

// A UTF-8 character-type locale of our own, so the mapping does not depend on the
// process locale. Null when no such locale exists: then only ASCII is mapped.
locale_t CaseLocale() {
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) return l;
    }
    return static_cast<locale_t>(0);
  }();
  return locale;
}

template <typename Map, typename AsciiMap>
std::u16string MapCase(std::u16string_view s, Map map, AsciiMap ascii) {
  const locale_t locale = CaseLocale();
  std::u16string out(s);
  for (char16_t& c : out) {
    if (c < 0x80) {
      c = ascii(c);
    } else if (locale && !IsSurrogate(c)) {
      const wint_t mapped = map(static_cast<wint_t>(c), locale);
      if (mapped <= 0xFFFF && !IsSurrogate(static_cast<char16_t>(mapped))) {
        c = static_cast<char16_t>(mapped);
      }
    }
  }
  return out;
}

std::u16string MapUpper(std::u16string_view s) {
  return MapCase(
      s, [](wint_t c, locale_t l) { return towupper_l(c, l); },
      [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; });
}

std::u16string MapLower(std::u16string_view s) {
  return MapCase(
      s, [](wint_t c, locale_t l) { return towlower_l(c, l); },
      [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c; });
}

#endif

bool IsBlankOrControl(char16_t c) { return c <= 0x20 || c == u'\u3000'; }

}  // namespace

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

std::u16string UpperStr(std::u16string_view s) { return MapUpper(s); }

std::u16string LowerStr(std::u16string_view s) { return MapLower(s); }

int StrPos0(std::u16string_view sub, std::u16string_view s) {
  if (sub.empty()) return -1;
  const size_t pos = s.find(sub);
  return pos == std::u16string_view::npos ? -1 : static_cast<int>(pos);
}

std::u16string SubStrFrom(std::u16string_view s, int index) {
  const size_t start = index < 0 ? 0 : static_cast<size_t>(index);
  if (start >= s.size()) return {};
  return std::u16string(s.substr(start));
}

std::u16string SubStr(std::u16string_view s, int index, int count) {
  if (count <= 0) return {};
  const size_t start = index < 0 ? 0 : static_cast<size_t>(index);
  if (start >= s.size()) return {};
  return std::u16string(s.substr(start, static_cast<size_t>(count)));
}

std::u16string DelSpaces(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (const char16_t c : s) {
    if (!IsBlankOrControl(c)) out.push_back(c);
  }
  return out;
}

std::u16string DelLineMarks(std::u16string_view s) {
  if (s.empty()) return {};
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (i + 1 < s.size() &&
        ((s[i] == u'^' && s[i + 1] == u'm') || (s[i] == u'\\' && s[i + 1] == u'n'))) {
      i += 2;
      continue;
    }
    if (s[i] >= 0x20) out.push_back(s[i]);
    ++i;
  }
  if (out.empty()) out.push_back(u' ');
  return out;
}

std::u16string IntToText(int64_t n) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, n);
  return std::u16string(buf, result.ptr);
}

}  // namespace zumelto
