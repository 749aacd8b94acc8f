// libFuzzer entry point for the DOS-era headers (.jwc drawings, .jwk figures): the header
// read from the bytes.
#include <cmath>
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
  if (!c.Enthd.para.empty()) Fail("jwc: the field list was left filled");
  if (jwc && (c.Enthd.drawWidth == 0 || !std::isfinite(c.Enthd.dataUnit)))
    Fail("jwc: no usable data unit");

  TJwkData k;
  const bool jwk = k.HeaderFromBytes(bytes);
  if (jwk != (size > kJwkHeaderBytes - kLegacyBlockBytes)) Fail("jwk: wrong answer for the size");
  if (!k.Enthd.para.empty()) Fail("jwk: the field list was left filled");
  if (jwk && !(k.Enthd.scale > 1e-14f) && !std::isnan(k.Enthd.scale)) Fail("jwk: a zero scale");
  return 0;
}
