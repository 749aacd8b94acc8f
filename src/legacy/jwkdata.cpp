// The .jwk header reader.
#include "legacy/jwkdata.h"

namespace zumelto {

bool TJwkData::HeaderFromBytes(std::span<const uint8_t> bytes) {
  DataInit();
  legacy::ReadComments(bytes, Enthd.comment1, Enthd.comment2);
  return bytes.size() > kJwkHeaderBytes - kLegacyBlockBytes;  // the last block begins
}

}  // namespace zumelto
