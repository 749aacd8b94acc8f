// Header records of the DOS-era JW_CAD drawings (.jwc) and figures (.jwk), and the block
// reading both header readers share.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zumelto {

// The parts of a .jwc drawing's header that are read: the two comments of its first
// block. Its other blocks hold the drawing's settings, which nothing here uses.
struct TEntJwcHeader {
  std::u16string comment1, comment2;
};

// The same of a .jwk figure.
struct TEntJwkHeader {
  std::u16string comment1, comment2;
};

inline constexpr char16_t kJwcID[] = u"jw_cad(c)data.......";
inline constexpr char16_t kJwkID[] = u"jw_cad(c)sym........";
inline constexpr size_t kLegacyBlockBytes = 200;
inline constexpr size_t kJwcHeaderBytes = 4 * kLegacyBlockBytes;
inline constexpr size_t kJwkHeaderBytes = 2 * kLegacyBlockBytes;

namespace legacy {

// True when the first 20 bytes decode to id exactly.
bool IdMatches(std::span<const uint8_t> head, std::u16string_view id);
// The two comments of block 1 (after the identification), from the header's first bytes;
// what lies past their end reads as empty text.
void ReadComments(std::span<const uint8_t> header, std::u16string& comment1,
                  std::u16string& comment2);

}  // namespace legacy

}  // namespace zumelto
