// Block reading shared by the .jwc and .jwk header readers.
#include "legacy/jwctype.h"

#include <algorithm>

#include "util/encoding.h"

namespace zumelto {

namespace legacy {

bool IdMatches(std::span<const uint8_t> head, std::u16string_view id) {
  return AnsiBytesToStr(head.first(std::min<size_t>(head.size(), 20))) == id;
}

void ReadComments(std::span<const uint8_t> header, std::u16string& comment1,
                  std::u16string& comment2) {
  const std::span<const uint8_t> block = header.first(std::min(header.size(), kLegacyBlockBytes));
  // Pieces past the end of a short block read as empty text.
  auto piece = [&](size_t from, size_t to) {
    if (from >= block.size()) return std::u16string();
    return AnsiBytesToStr(block.subspan(from, std::min(to, block.size()) - from));
  };
  comment1 = piece(40, 72);
  comment2 = piece(72, 104);
}

}  // namespace legacy

}  // namespace zumelto
