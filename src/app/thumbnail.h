// A file's thumbnail for the grid of the file list: the drawing or figure as it looks
// (before any conversion), drawn into an image on whatever thread asks, or why it cannot be.
#pragma once

#include <QImage>
#include <QString>
#include <filesystem>

#include "convert/preview.h"

namespace zumelto {

// The side of a thumbnail in the grid, in pixels at 100 %: Windows Explorer's largest.
inline constexpr int kThumbnailSide = 256;

// What the grid shows for a file by its name alone, before anything is read.
enum class ThumbnailKind {
  Drawing,  // .jww and .jws: drawn
  Legacy,   // .jwc and .jwk of the DOS program: a placeholder
  Other,    // anything else: a placeholder
};
ThumbnailKind ThumbnailKindOf(const QString& name);

struct Thumbnail {
  QImage Image;    // the drawing, its longer side `side` pixels; null when it cannot be shown
  QString Reason;  // why not, in words (the placeholder's tool tip); empty when shown
  // Whether Reason follows from the file's bytes alone (damaged, no drawing), so that it
  // holds as long as the file is unchanged; not for a file that could not be read.
  bool Lasting = false;
  bool Ok() const { return !Image.isNull(); }
};

// Reads file completely and draws it fitted into a square of side pixels (at least 16),
// keeping its proportions, with the drawing's background colour. A file that cannot be
// read or shown gives a null image and the reason; never throws.
Thumbnail RenderThumbnail(const std::filesystem::path& file, int side);
// The drawing step alone, of a file read (PreviewFile without rules).
Thumbnail PaintThumbnail(const TPreview& preview, int side);

}  // namespace zumelto
