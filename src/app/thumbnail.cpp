// Thumbnails drawn from the display list of the file as it is.
#include "app/thumbnail.h"

#include <QColor>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/drawingpainter.h"
#include "app/qtstr.h"
#include "app/wording.h"
#include "util/fileutil.h"

namespace zumelto {

namespace {

// Paper's proportions (the A sizes), for a drawing with nothing to show.
constexpr double kPaperRatio = 0.7071;
// A drawing far longer than wide still gets a thumbnail a quarter as wide as it is long.
constexpr double kLeastRatio = 0.25;
// Pixels left free around the drawing.
constexpr double kMargin = 6;

// The image's size: side pixels along the longer side of the extents.
QSize ImageSize(const TExtents& e, int side) {
  double w = e.Width(), h = e.Height();
  if (e.Empty || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) {
    w = 1;
    h = kPaperRatio;
  }
  const double ratio = std::max(kLeastRatio, std::min(w, h) / std::max(w, h));
  const int shorter = std::max(1, int(std::lround(side * ratio)));
  return w >= h ? QSize(side, shorter) : QSize(shorter, side);
}

QColor Colour(TRgb rgb) { return QColor::fromRgb(QRgb(0xFF000000u | (rgb & 0xFFFFFFu))); }

}  // namespace

ThumbnailKind ThumbnailKindOf(const QString& name) {
  const std::u16string ext = GetLowerExt(U(name));
  if (ext == u".jww" || ext == u".jws") return ThumbnailKind::Drawing;
  if (ext == u".jwc" || ext == u".jwk") return ThumbnailKind::Legacy;
  return ThumbnailKind::Other;
}

Thumbnail RenderThumbnail(const std::filesystem::path& file, int side) {
  return PaintThumbnail(PreviewFile(file), side);  // the file as it is: no rules
}

Thumbnail PaintThumbnail(const TPreview& preview, int side) {
  Thumbnail t;
  side = std::max(16, side);
  if (!preview.Ok()) {
    t.Reason = Q(ThumbnailFaultText(preview.Result));
    t.Lasting =
        preview.Result.Reason == TReason::Damaged || preview.Result.Reason == TReason::NotDrawing;
    return t;
  }
  const TDisplayList& list = preview.Before;
  QImage image(ImageSize(list.Extents, side), QImage::Format_RGB32);
  if (image.isNull()) {  // no memory for it
    t.Reason = Q(ThumbnailFaultText(TResult(TReason::OutOfMemory)));
    return t;
  }
  image.fill(Colour(list.Background));
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform toDevice =
        FitTransform(list.Extents, QRectF(0, 0, image.width(), image.height()), kMargin);
    PaintDisplayList(painter, list, toDevice);
  }
  t.Image = std::move(image);
  return t;
}

}  // namespace zumelto
