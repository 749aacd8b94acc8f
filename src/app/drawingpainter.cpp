#include "app/drawingpainter.h"

namespace zumelto {

QTransform FitTransform(const TExtents&, const QRectF&, double) { return {}; }

void PaintDisplayList(QPainter&, const TDisplayList&, const QTransform&, const TPaintOptions&) {}

}  // namespace zumelto
