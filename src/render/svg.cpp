#include "render/svg.h"

namespace zumelto {

std::string WriteSvg(const TDisplayList&, const TSvgOptions&) { return {}; }

}  // namespace zumelto
