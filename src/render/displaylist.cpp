#include "render/displaylist.h"

namespace zumelto {

void TDrawText::Box(TPoint2 out[4]) const {
  for (int i = 0; i < 4; ++i) out[i] = Start;
}
void TExtents::Add(TPoint2) {}
void TExtents::Add(const TExtents&) {}
bool TExtents::Contains(TPoint2, double) const { return false; }
uint32_t TDisplayList::FontIndex(const std::u16string& name) {
  Fonts.push_back(name);
  return uint32_t(Fonts.size() - 1);
}
TDisplayList BuildDisplayList(const TJwwData&, const TRenderOptions&) { return {}; }
TDisplayList BuildDisplayList(const TJwsData&, const TRenderOptions&) { return {}; }
double TextRunLength(const std::u16string&, double, double) { return 0; }

}  // namespace zumelto
