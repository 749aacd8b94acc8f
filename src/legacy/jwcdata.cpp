// The .jwc header reader.
#include "legacy/jwcdata.h"

namespace zumelto {

bool TJwcData::HeaderFromBytes(std::span<const uint8_t> bytes) {
  DataInit();
  legacy::ReadComments(bytes, Enthd.comment1, Enthd.comment2);
  return bytes.size() > kJwcHeaderBytes - kLegacyBlockBytes;  // the last block begins
}

}  // namespace zumelto
