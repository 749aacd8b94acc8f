// Archive strings, counts and class tags.
#include "archive/primitives.h"

#include <algorithm>
#include <bit>

#include "util/encoding.h"

namespace zumelto {

namespace {

// Length form of one archive string: a byte count in one byte or 0xFF and a uint16, or
// the Unicode marker 0xFF 0xFFFE and then the unit count in the same two forms.
struct StringHead {
  size_t bytes = 0;
  bool unicode = false;
};

StringHead ReadStringHead(ByteReader& in) {
  uint32_t n = in.u8();
  if (n == 0xFF) {
    n = in.u16();
    if (n == 0xFFFE) {
      uint32_t c = in.u8();
      if (c == 0xFF) c = in.u16();
      return {size_t(c) * 2, true};
    }
  }
  return {n, false};
}

// One archive string; text drops the control characters while decoding.
std::u16string ReadString(ByteReader& in, bool& mojiEncode, bool text) {
  const StringHead head = ReadStringHead(in);
  const auto bytes = in.bytes(head.bytes);
  if (head.unicode) {
    mojiEncode = true;
    return text ? Utf16BytesToText(bytes) : Utf16BytesToStr(bytes);
  }
  return text ? AnsiBytesToText(bytes) : AnsiBytesToStr(bytes);
}

}  // namespace

std::u16string ReadArchiveString(ByteReader& in, bool& mojiEncode) {
  return ReadString(in, mojiEncode, false);
}

std::u16string ReadArchiveText(ByteReader& in, bool& mojiEncode) {
  return ReadString(in, mojiEncode, true);
}

void TextReadCache::Read(ByteReader& in, bool& mojiEncode, std::u16string& out) {
  const StringHead head = ReadStringHead(in);
  const auto bytes = in.bytes(head.bytes);
  if (head.unicode) mojiEncode = true;
  for (const Entry& e : entries_) {
    if (e.valid && e.unicode == head.unicode && std::ranges::equal(bytes, e.raw)) {
      out.assign(e.text);
      return;
    }
  }
  if (head.unicode)
    Utf16BytesToTextInto(bytes, out);
  else
    AnsiBytesToTextInto(bytes, out);
  Entry& e = entries_[next_];
  next_ = (next_ + 1) % entries_.size();
  e.raw.assign(bytes.begin(), bytes.end());
  e.unicode = head.unicode;
  e.text.assign(out);
  e.valid = true;
}

void SkipArchiveString(ByteReader& in) { in.skip(ReadStringHead(in).bytes); }

uint32_t ReadArchiveCount(ByteReader& in) {
  uint32_t v = in.u16();
  if (v == 0xFFFF) v = in.u32();
  return v;
}

namespace {

// Length in bytes of the longest prefix of whole code-page characters within limit.
size_t CutAnsi(const Bytes& b, size_t limit) {
  if (b.size() <= limit) return b.size();
  size_t i = 0;
  while (i < limit) {
    const size_t w = IsShiftJisLeadByte(b[i]) ? 2 : 1;
    if (i + w > limit) break;
    i += w;
  }
  return i;
}

// A string of at most kShortUnits units, cut at its first U+0000, as the code-page form
// writes it into buf: the length in one byte (two bytes a unit at the most), then the
// bytes. Gives the bytes written.
size_t ShortAnsiString(std::u16string_view s, uint8_t* buf) {
  const size_t n = StrToAnsiBytesInto(s, buf + 1);
  buf[0] = uint8_t(n);
  return n + 1;
}

}  // namespace

void WriteArchiveString(ByteWriter& out, std::u16string_view s, int fileOutOpt) {
  if (fileOutOpt & kFileOutUnicode) {
    size_t c = s.size();
    if (c > 0xFFFF) {
      c = 0xFFFF;
      if (s[c - 1] >= 0xD800 && s[c - 1] <= 0xDBFF) --c;  // keep surrogate pairs whole
    }
    // The Unicode marker, then the unit count in one byte or 0xFF and a uint16.
    const uint8_t head[6] = {0xFF, 0xFE, 0xFF, 0xFF, uint8_t(c), uint8_t(c >> 8)};
    if (c > 254) {
      out.bytes(head);
    } else {
      out.bytes({head, 3});
      out.u8(uint8_t(c));
    }
    if constexpr (std::endian::native == std::endian::little) {
      out.bytes({reinterpret_cast<const uint8_t*>(s.data()), c * 2});
    } else {
      out.bytes(StrToUtf16Bytes(s.substr(0, c)));
    }
    return;
  }
  size_t nul = s.find(u'\0');
  if (nul != std::u16string_view::npos) s = s.substr(0, nul);
  if (s.size() <= kShortUnits) {
    uint8_t buf[1 + 2 * kShortUnits];
    out.bytes({buf, ShortAnsiString(s, buf)});
    return;
  }
  Bytes b = StrToAnsiBytes(s);
  size_t n = CutAnsi(b, 0xFFFD);
  if (n > 254) {
    out.u8(0xFF);
    out.u16(uint16_t(n));
  } else {
    out.u8(uint8_t(n));
  }
  out.bytes(std::span<const uint8_t>(b.data(), n));
}

void StringWriteCache::Write(ByteWriter& out, std::u16string_view s, int fileOutOpt) {
  if ((fileOutOpt & kFileOutUnicode) || s.size() > kShortUnits) {
    WriteArchiveString(out, s, fileOutOpt);
    return;
  }
  if (WriteRemembered(out, s, fileOutOpt)) return;
  last_ = (last_ + 1) % entries_.size();
  Entry& e = entries_[last_];
  e.n = ShortAnsiString(s.substr(0, s.find(u'\0')), e.bytes);
  e.str.assign(s);
  out.bytes({e.bytes, e.n});
}

void WriteArchiveCount(ByteWriter& out, uint32_t v) {
  if (v >= 0xFFFF) {
    out.u16(0xFFFF);
    out.u32(v);
  } else {
    out.u16(uint16_t(v));
  }
}

void WriteNewClassTag(ByteWriter& out, uint16_t schema, std::string_view name) {
  out.u16(0xFFFF);
  out.u16(schema);
  out.u16(uint16_t(name.size()));
  out.bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
}

}  // namespace zumelto
