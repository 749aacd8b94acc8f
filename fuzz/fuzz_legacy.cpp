// libFuzzer entry point for the DOS-era headers (.jwc drawings, .jwk figures): the header
// read from the bytes.
#include <cstdint>
#include <span>

#include "fuzz_common.h"
#include "legacy/jwcdata.h"
#include "legacy/jwkdata.h"

using namespace zumelto;
using zumelto::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);

  TJwcData c;
  const bool jwc = c.HeaderFromBytes(bytes);
  if (jwc != (size > kJwcHeaderBytes - kLegacyBlockBytes)) Fail("jwc: wrong answer for the size");

  TJwkData k;
  const bool jwk = k.HeaderFromBytes(bytes);
  if (jwk != (size > kJwkHeaderBytes - kLegacyBlockBytes)) Fail("jwk: wrong answer for the size");
  return 0;
}
