// The .jwk header reader.
#include "legacy/jwkdata.h"

#include <algorithm>

namespace zumelto {

using namespace legacy;

void TJwkData::DataInit() {
  lineN = arcN = tenN = mojiN = 0;
  Enthd = TEntJwkHeader{};
}

bool TJwkData::HeaderFromBytes(std::span<const uint8_t> bytes) {
  DataInit();
  TEntJwkHeader& h = Enthd;
  if (bytes.empty()) return false;
  ReadCommentBlock(bytes.first(std::min(bytes.size(), kLegacyBlockBytes)), h.jwID, h.comment1,
                   h.comment2);

  // Block 2: counts (points before texts), origin and scales.
  std::u16string text;
  if (!BlockText(bytes, 1, text)) return false;
  ParaSplit(text, 9);
  const auto& p = h.para;
  h.lineCount = IntField(p[0]);
  h.arcCount = IntField(p[1]);
  h.tenCount = IntField(p[2]);
  h.mojiCount = IntField(p[3]);
  h.org_x = SingleField(p[4]);
  h.org_y = SingleField(p[5]);
  h.dispScale = SingleField(p[6]);
  h.strSpace = IntField(p[7]);
  h.scale = SingleField(p[8]);
  h.para.clear();

  if (double(h.scale) <= 1e-14) h.scale = 1.0f;
  return true;
}

}  // namespace zumelto
