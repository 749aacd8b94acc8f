// libFuzzer entry point for the DOS-era headers (.jwc drawings, .jwk figures): the header
// read from memory and from a file, and the identification check.
#include <cmath>
#include <cstdint>
#include <span>

#include "fuzz_common.h"
#include "legacy/jwcdata.h"
#include "legacy/jwkdata.h"

using namespace zumelto;
using zumelto::fuzz::Fail;

namespace {

// The fields the file list shows, and one of each kind the reader parses.
bool SameJwc(const TEntJwcHeader& a, const TEntJwcHeader& b) {
  auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  return a.jwID == b.jwID && a.comment1 == b.comment1 && a.comment2 == b.comment2 &&
         a.lineCount == b.lineCount && a.flg25Dm == b.flg25Dm && a.sBufAdr1 == b.sBufAdr1 &&
         same(a.svScrnScl, b.svScrnScl) && same(a.dataUnit, b.dataUnit);
}

bool SameJwk(const TEntJwkHeader& a, const TEntJwkHeader& b) {
  auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  return a.jwID == b.jwID && a.comment1 == b.comment1 && a.comment2 == b.comment2 &&
         a.mojiCount == b.mojiCount && same(a.scale, b.scale);
}

}  // namespace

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

  // From a file: only the header's bytes count, and they read as from memory.
  const auto input = fuzz::WorkArea() / "input.jwc";
  if (!fuzz::WriteInput(input, data, size)) return 0;
  TJwcData cf;
  if (cf.FileHeaderIn(input) != jwc || (jwc && !SameJwc(cf.Enthd, c.Enthd)))
    Fail("jwc: the file and the bytes read differently");
  TJwkData kf;
  if (kf.FileHeaderIn(input) != jwk || (jwk && !SameJwk(kf.Enthd, k.Enthd)))
    Fail("jwk: the file and the bytes read differently");
  const auto head = bytes.first(std::min<size_t>(size, 20));
  if (TJwcData::FileCheck(input) != (size >= 20 && legacy::IdMatches(head, kJwcID)))
    Fail("jwc: the check disagrees with the identification");
  if (TJwkData::FileCheck(input) != (size >= 20 && legacy::IdMatches(head, kJwkID)))
    Fail("jwk: the check disagrees with the identification");
  return 0;
}
