// Paints a display list with QPainter: the preview pane and the thumbnails draw through it,
// on any thread (into a QImage off the window's thread).
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTransform>
#include <cstdint>
#include <vector>

#include "render/displaylist.h"

namespace zumelto {

struct TPaintOptions {
  // Texts smaller than this on the device (pixels high) are drawn as their boxes, as CAD
  // viewers do zoomed out: thumbnails stay fast and a crowd of tiny texts stays readable
  // as a layout.
  double TextBoxBelowPx = 4.0;
  // Per text of the list (when not null and as long as Texts): 1 outlines the text in
  // MarkColor.
  const std::vector<uint8_t>* Marked = nullptr;
  QColor MarkColor = QColor(230, 60, 20);
  bool Background = true;  // fill the target with the drawing's background colour first
  // The pictures of the drawing's bound images, by their index (TDrawImage::Image): one
  // that is not null is drawn into its frame; the others show the frame crossed.
  const std::vector<QImage>* Pictures = nullptr;
};

// The pictures of bound images that Qt can decode (PNG, JPEG, BMP, GIF ...), each in the
// place of its image; a null picture for one it cannot (a gzip-packed image, as Jw_cad
// mostly stores them, or one larger than 8192 pixels a side).
std::vector<QImage> DecodeBoundImages(const std::vector<TBindImageType>& images);

// The transform that fits extents (drawing units, y up) into target (device pixels, y down),
// centred, with margin pixels on every side.
QTransform FitTransform(const TExtents& extents, const QRectF& target, double margin = 8);

// Paints list through toDevice (drawing units to device pixels).
void PaintDisplayList(QPainter& painter, const TDisplayList& list, const QTransform& toDevice,
                      const TPaintOptions& opt = {});

}  // namespace zumelto
