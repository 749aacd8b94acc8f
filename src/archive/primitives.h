// Byte-level encodings shared by every archive reader and writer: archive strings,
// counts and class tags.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/bytes.h"
#include "archive/records.h"

namespace zumelto {

// Writer option: every string in Unicode form.
inline constexpr int kFileOutUnicode = 0x20;

// Reads one archive string; sets mojiEncode when it is in Unicode form. A string longer
// than what is left fails the reader (empty result).
std::u16string ReadArchiveString(ByteReader& in, bool& mojiEncode);
// Consumes the bytes ReadArchiveString would, decoding nothing.
void SkipArchiveString(ByteReader& in);
// ReadArchiveString without the control characters.
std::u16string ReadArchiveText(ByteReader& in, bool& mojiEncode);
// ReadArchiveText into out (its storage reused when it has room), remembering the last
// few strings it decoded: drawings repeat a few font names and texts over and over, and
// one met again costs a comparison of its bytes instead of a decoding.
class TextReadCache {
 public:
  void Read(ByteReader& in, bool& mojiEncode, std::u16string& out);

 private:
  struct Entry {
    std::vector<uint8_t> raw;  // the bytes decoded, and their form
    bool unicode = false;
    bool valid = false;
    std::u16string text;
  };
  std::array<Entry, 4> entries_;
  size_t next_ = 0;  // the entry the next new string replaces
};
// A uint16 count, or 0xFFFF followed by the uint32 count.
uint32_t ReadArchiveCount(ByteReader& in);

// Writes s in Unicode form when fileOutOpt has kFileOutUnicode, else in code-page form.
// A string too long for the 16-bit length forms is cut at the last whole character
// that fits (65533 code-page bytes, 65535 code units).
void WriteArchiveString(ByteWriter& out, std::u16string_view s, int fileOutOpt);

// Longest string whose code-page form always has a one-byte length.
inline constexpr size_t kShortUnits = 127;

// WriteArchiveString that remembers the bytes of the last few short code-page strings
// it encoded, so that a string written again costs a comparison and a copy.
class StringWriteCache {
 public:
  void Write(ByteWriter& out, std::u16string_view s, int fileOutOpt);
  // Writes s when it is remembered in the form fileOutOpt asks for; false otherwise.
  bool WriteRemembered(ByteWriter& out, std::u16string_view s, int fileOutOpt) {
    if (fileOutOpt & kFileOutUnicode) return false;
    for (size_t k = 0; k < entries_.size(); ++k) {
      Entry& e = entries_[(last_ + k) % entries_.size()];  // the last one hit first
      if (e.n > 0 && s == e.str) {
        last_ = size_t(&e - entries_.data());
        out.bytes({e.bytes, e.n});
        return true;
      }
    }
    return false;
  }

 private:
  struct Entry {
    std::u16string str;
    size_t n = 0;  // bytes; 0 while the entry is unused
    uint8_t bytes[1 + 2 * kShortUnits] = {};
  };
  std::array<Entry, 4> entries_;
  size_t last_ = 0;  // the entry hit or filled last
};
void WriteArchiveCount(ByteWriter& out, uint32_t v);
void WriteNewClassTag(ByteWriter& out, uint16_t schema, std::string_view name);
inline void WriteClassRef(ByteWriter& out, uint32_t index) {
  if (index <= 32766) {
    out.u16(uint16_t(0x8000 + index));
  } else {
    out.u16(0x7FFF);
    out.u32(0x80000000u + index);
  }
}

}  // namespace zumelto
