// Shift-JIS (code page 932), UTF-16LE and UTF-8 conversions for text read from and
// written to Jw_cad files.
#include "util/encoding.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "util/win32.h"
#else
#include <iconv.h>
#endif

namespace zumelto {

namespace {

constexpr char16_t kUndecodable = u'\u30FB';  // what the Windows converter gives
constexpr char16_t kReplacement = u'\uFFFD';

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The bytes before the first 0x00. No trail byte is 0x00, so cutting before decoding
// gives the same text as decoding everything and cutting afterwards.
std::span<const uint8_t> CutAtNul(std::span<const uint8_t> bytes) {
  const auto nul = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes.first(static_cast<size_t>(nul - bytes.begin()));
}

bool IsAsciiOnly(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 0x80; });
}

bool IsAsciiOnly(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; });
}

bool IsTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Bytes the decoder rejected at in[0] and that become one U+30FB: a whole well-formed
// pair, otherwise the single byte.
size_t UndecodableLength(std::span<const uint8_t> in) {
  return in.size() >= 2 && IsShiftJisLeadByte(in[0]) && IsTrailByte(in[1]) ? 2 : 1;
}

// 0x80, 0xA0 and 0xFD-0xFF: no character of the code page. Windows' converter still
// decodes them (to U+0080, U+F8F0-U+F8F3) and encodes those code points back, the C
// library's rejects both ways; both builds reject them, so that a drawing reads and is
// written alike everywhere.
bool IsLooseSingleByte(uint8_t b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }

// Characters the C library's converter encodes one way besides the code page's own
// table (the JIS forms of ¢ £ ¥ ¬ — ‖ ‾ − 〜), where Windows' converter gives "?". Both
// builds encode them so.
constexpr std::pair<char16_t, uint16_t> kOneWayCodes[] = {
    {u'\u00A2', 0x8191}, {u'\u00A3', 0x8192}, {u'\u00A5', 0x5C},
    {u'\u00AC', 0x81CA}, {u'\u2014', 0x815C}, {u'\u2016', 0x8161},
    {u'\u203E', 0x7E},   {u'\u2212', 0x817C}, {u'\u301C', 0x8160},
};

// The system's converter for code page 932, asked for one character or a run of them:
// the tables below are filled from it once, so that every later conversion is a lookup
// and both platforms share one set of fallbacks.
class Cp932Converter {
 public:
  Cp932Converter();
  ~Cp932Converter();
  Cp932Converter(const Cp932Converter&) = delete;
  Cp932Converter& operator=(const Cp932Converter&) = delete;

  bool Ok() const;
  // The one code unit that one byte or one lead/trail pair decodes to; 0 when the
  // converter rejects the sequence or gives anything else.
  char16_t Decode(const uint8_t* bytes, size_t n);
  // The bytes of one BMP code unit (one below 0x100, two above); 0 when it cannot encode it.
  uint16_t Encode(char16_t c);
  // Decode of each of n lead/trail pairs (2n bytes) into out[0..n).
  void DecodePairs(const uint8_t* pairs, size_t n, char16_t* out);

 private:
#ifdef _WIN32
  bool ok_ = false;
#else
  iconv_t decoder_;
  iconv_t encoder_;
#endif
};

#ifdef _WIN32

constexpr UINT kCodePage = 932;

Cp932Converter::Cp932Converter() : ok_(IsValidCodePage(kCodePage) != 0) {}
Cp932Converter::~Cp932Converter() = default;
bool Cp932Converter::Ok() const { return ok_; }

char16_t Cp932Converter::Decode(const uint8_t* bytes, size_t n) {
  wchar_t out[4];
  const int units = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS,
                                        reinterpret_cast<const char*>(bytes), int(n), out, 4);
  return units == 1 ? char16_t(out[0]) : 0;
}

void Cp932Converter::DecodePairs(const uint8_t* pairs, size_t n, char16_t* out) {
  for (size_t i = 0; i < n; ++i) out[i] = Decode(pairs + 2 * i, 2);
}

uint16_t Cp932Converter::Encode(char16_t c) {
  const wchar_t in = wchar_t(c);
  char out[4];
  BOOL defaulted = FALSE;
  // No best fit: a character without a code of its own is not encoded as a look-alike.
  const int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, &in, 1, out, sizeof out,
                                    nullptr, &defaulted);
  if (defaulted || n < 1 || n > 2) return 0;
  const auto b0 = uint8_t(out[0]), b1 = uint8_t(out[1]);
  if (n == 1) return b0;
  return uint16_t(b0 << 8 | b1);
}

#else

constexpr const char* kNativeUtf16 =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

Cp932Converter::Cp932Converter()
    : decoder_(iconv_open(kNativeUtf16, "CP932")), encoder_(iconv_open("CP932", kNativeUtf16)) {}

Cp932Converter::~Cp932Converter() {
  if (decoder_ != kNoConverter) iconv_close(decoder_);
  if (encoder_ != kNoConverter) iconv_close(encoder_);
}

bool Cp932Converter::Ok() const { return decoder_ != kNoConverter && encoder_ != kNoConverter; }

char16_t Cp932Converter::Decode(const uint8_t* bytes, size_t n) {
  iconv(decoder_, nullptr, nullptr, nullptr, nullptr);
  char16_t out[4];
  auto* inp = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t inleft = n;
  auto* outp = reinterpret_cast<char*>(out);
  size_t outleft = sizeof out;
  if (iconv(decoder_, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0 ||
      outleft != sizeof out - sizeof(char16_t))
    return 0;
  return out[0];
}

uint16_t Cp932Converter::Encode(char16_t c) {
  iconv(encoder_, nullptr, nullptr, nullptr, nullptr);
  auto* inp = const_cast<char*>(reinterpret_cast<const char*>(&c));
  size_t inleft = sizeof c;
  uint8_t out[4];
  auto* outp = reinterpret_cast<char*>(out);
  size_t outleft = sizeof out;
  if (iconv(encoder_, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0)
    return 0;
  const size_t n = sizeof out - outleft;
  if (n == 1 && out[0] != 0) return out[0];
  if (n == 2) return uint16_t(out[0] << 8 | out[1]);
  return 0;
}

// A whole row goes through one call, which costs about what a call for one character
// costs. Each stretch the converter takes is split back into pairs only where that is
// unambiguous (one code unit per pair); a pair it rejects is 0, as Decode would give, and
// one it stops at for any other reason, and the rest of a stretch that does not split
// so, are asked one at a time. The code page has no shift states, so a run needs no
// reset between characters.
void Cp932Converter::DecodePairs(const uint8_t* pairs, size_t n, char16_t* out) {
  iconv(decoder_, nullptr, nullptr, nullptr, nullptr);
  size_t i = 0;
  while (i < n) {
    char16_t buf[256];
    const size_t want = std::min(n - i, std::size(buf));
    auto* inp = const_cast<char*>(reinterpret_cast<const char*>(pairs + 2 * i));
    size_t inleft = 2 * want;
    auto* outp = reinterpret_cast<char*>(buf);
    size_t outleft = sizeof buf;
    const bool stopped = iconv(decoder_, &inp, &inleft, &outp, &outleft) == size_t(-1);
    const bool rejected = stopped && errno == EILSEQ;
    const size_t taken = 2 * want - inleft;
    const size_t units = (sizeof buf - outleft) / sizeof(char16_t);
    if (taken % 2 != 0 || taken / 2 != units) {
      for (; i < n; ++i) out[i] = Decode(pairs + 2 * i, 2);
      return;
    }
    std::copy(buf, buf + units, out + i);
    i += units;
    if (stopped && i < n) {
      out[i] = rejected ? 0 : Decode(pairs + 2 * i, 2);
      ++i;
    }
  }
}

#endif

// Without the converter (no code page 932 in the system): ASCII stays, every other
// character becomes U+30FB.
std::u16string DecodeCp932(std::span<const uint8_t> in) {
  std::u16string out;
  for (size_t i = 0; i < in.size();) {
    const size_t len = in[i] < 0x80 ? 1 : UndecodableLength(in.subspan(i));
    out.push_back(len == 1 && in[i] < 0x80 ? char16_t{in[i]} : kUndecodable);
    i += len;
  }
  return out;
}

// Code page 932 as a lookup table, filled from the converter: one code unit per single
// byte and per lead/trail pair, 0 where the converter rejects the sequence. Decoding
// drawings goes through it, so that a text costs no converter call. The pairs of a lead
// byte are filled on the first text that holds one.
class DecodeTable {
 public:
  static const DecodeTable* Get() {
    static const DecodeTable* table = Make();
    return table;
  }
  char16_t Single(uint8_t b) const { return single_[b]; }
  char16_t Pair(uint8_t lead, uint8_t trail) const {
    const Row* r = rows_[lead].load(std::memory_order_acquire);
    return (r ? *r : Fill(lead))[trail];
  }

 private:
  using Row = std::array<char16_t, 256>;

  DecodeTable() : store_(static_cast<Row*>(std::calloc(256, sizeof(Row)))) {}
  ~DecodeTable() { std::free(store_); }

  static const DecodeTable* Make() {
    auto* t = new DecodeTable;
    if (!t->store_ || !t->converter_.Ok()) {
      delete t;
      return nullptr;
    }
    for (int b = 0; b < 256; ++b) {
      const uint8_t byte = uint8_t(b);
      t->single_[b] = b < 0x80                   ? char16_t(b)
                      : IsShiftJisLeadByte(byte) ? 0
                      : IsLooseSingleByte(byte)  ? 0
                                                 : t->converter_.Decode(&byte, 1);
    }
    return t;
  }

  // Fills the pairs of lead once, whichever thread asks first.
  [[gnu::noinline]] const Row& Fill(uint8_t lead) const {
    std::lock_guard lock(mutex_);
    if (const Row* r = rows_[lead].load(std::memory_order_relaxed)) return *r;
    Row& r = store_[lead];
    if (IsShiftJisLeadByte(lead)) {
      uint8_t pairs[2 * 256];
      uint8_t trails[256];
      size_t n = 0;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (!IsTrailByte(uint8_t(trail))) continue;
        pairs[2 * n] = lead;
        pairs[2 * n + 1] = trails[n] = uint8_t(trail);
        ++n;
      }
      char16_t units[256];
      converter_.DecodePairs(pairs, n, units);
      for (size_t k = 0; k < n; ++k) r[trails[k]] = units[k];
    }
    rows_[lead].store(&r, std::memory_order_release);
    return r;
  }

  std::array<char16_t, 256> single_{};
  mutable std::mutex mutex_;
  mutable Cp932Converter converter_;  // used under mutex_ once made
  // Zeroed by calloc: the system's fresh pages, of which a run touches only the rows it
  // fills, where zeroing them here would touch all 32.
  Row* const store_;
  mutable std::array<std::atomic<const Row*>, 256> rows_{};
};

// The reverse: the code-page bytes of each BMP code unit (one byte below 0x100, two
// above), 0 where the converter cannot encode it. Each unit is asked of the converter on
// the first encoding that holds it: a drawing's texts hold a few hundred characters,
// while whole blocks of the table would cost a call for each of the many characters a
// block has and the code page has not, and such a call is the converter's dearest.
class EncodeTable {
 public:
  static const EncodeTable* Get() {
    static const EncodeTable* table = Make();
    return table;
  }
  uint16_t Code(char16_t c) const {
    // Value and mark travel in one word, so a unit filled by another thread is whole.
    const uint32_t e = std::atomic_ref(codes_[c]).load(std::memory_order_relaxed);
    return e & kKnown ? uint16_t(e) : Fill(c);
  }

 private:
  static constexpr uint32_t kKnown = 1u << 16;

  EncodeTable() : codes_(static_cast<uint32_t*>(std::calloc(0x10000, sizeof(uint32_t)))) {}
  ~EncodeTable() { std::free(codes_); }

  static const EncodeTable* Make() {
    auto* t = new EncodeTable;
    if (t->codes_ && t->converter_.Ok()) return t;
    delete t;
    return nullptr;
  }

  // Asks the converter for c once, whichever thread asks first.
  [[gnu::noinline]] uint16_t Fill(char16_t c) const {
    std::lock_guard lock(mutex_);
    uint32_t e = std::atomic_ref(codes_[c]).load(std::memory_order_relaxed);
    if (e & kKnown) return uint16_t(e);
    uint16_t code = c < 0x80 || (c >= 0xD800 && c <= 0xDFFF) ? 0 : converter_.Encode(c);
    if (code < 0x100 && IsLooseSingleByte(uint8_t(code))) code = 0;
    if (code == 0)
      for (const auto& [one, oneCode] : kOneWayCodes)
        if (one == c) code = oneCode;
    e = kKnown | code;
    std::atomic_ref(codes_[c]).store(e, std::memory_order_relaxed);
    return code;
  }

  mutable std::mutex mutex_;
  mutable Cp932Converter converter_;  // used under mutex_
  // Zeroed by calloc, as the decode table's rows are; read and written atomically.
  uint32_t* const codes_;
};

// Encodes in into out (room for 2 * in.size() bytes); returns the bytes written.
size_t EncodeIntoWithTable(const EncodeTable& t, std::u16string_view in, uint8_t* out) {
  uint8_t* o = out;
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    if (c < 0x80) {
      *o++ = uint8_t(c);
      continue;
    }
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      // Nothing outside the BMP is in the code page: one "?" per character.
      if (IsHighSurrogate(c) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) ++i;
      *o++ = '?';
      continue;
    }
    const uint16_t code = t.Code(c);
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

Bytes EncodeWithTable(const EncodeTable& t, std::u16string_view in) {
  Bytes out(in.size() * 2);
  out.resize(EncodeIntoWithTable(t, in, out.data()));
  return out;
}

// Decodes in into dst (room for in.size() code units), up to the first 0x00 byte; with
// strip, code units below U+0020 are left out. Returns the units written.
size_t DecodeIntoWithTable(const DecodeTable& t, std::span<const uint8_t> in, char16_t* dst,
                           bool strip) {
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
    } else if (IsShiftJisLeadByte(b) && end - p >= 2 && IsTrailByte(p[1])) {
      c = t.Pair(b, p[1]);
      if (c == 0) c = kUndecodable;
      p += 2;
    } else {
      c = t.Single(b);
      if (c == 0) c = kUndecodable;
      ++p;
    }
    if (strip && c < 0x20) continue;
    *o++ = c;
  }
  return size_t(o - dst);
}

// Without the converter: ASCII stays, every other character becomes "?".
Bytes EncodeCp932(std::u16string_view in) {
  Bytes out;
  for (size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i] < 0x80 ? static_cast<uint8_t>(in[i]) : uint8_t{'?'});
    if (IsHighSurrogate(in[i]) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) ++i;
  }
  return out;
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
  if (const DecodeTable* t = DecodeTable::Get()) {
    return DecodeToString(
        bytes.size(), [&](char16_t* dst) { return DecodeIntoWithTable(*t, bytes, dst, strip); });
  }
  const auto in = CutAtNul(bytes);
  std::u16string s = IsAsciiOnly(in) ? std::u16string(in.begin(), in.end()) : DecodeCp932(in);
  return strip ? StripControlChars(s) : s;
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
  const DecodeTable* t = DecodeTable::Get();
  if (!t) {
    out = DecodeAnsi(bytes, true);
    return;
  }
  DecodeToString(out, bytes.size(),
                 [&](char16_t* dst) { return DecodeIntoWithTable(*t, bytes, dst, true); });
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
  if (const EncodeTable* t = EncodeTable::Get()) return EncodeWithTable(*t, s);
  return EncodeCp932(s);
}

size_t StrToAnsiBytesInto(std::u16string_view s, uint8_t* out) {
  size_t i = 0;
  for (; i < s.size() && s[i] < 0x80; ++i) out[i] = uint8_t(s[i]);
  if (i == s.size()) return i;
  const std::u16string_view rest = s.substr(i);
  if (const EncodeTable* t = EncodeTable::Get()) return i + EncodeIntoWithTable(*t, rest, out + i);
  const Bytes b = EncodeCp932(rest);
  std::copy(b.begin(), b.end(), out + i);
  return i + b.size();
}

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
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacement;
    }
    AppendUtf8(c, out);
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
    char32_t c = seq.valid ? seq.codePoint : kReplacement;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace zumelto
