// Paints a display list with QPainter: shapes mapped to the device one by one, so that pens
// stay cosmetic and texts get their pixel size on the device.
#include "app/drawingpainter.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLineF>
#include <QPaintDevice>
#include <QPen>
#include <QPolygonF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "app/qtstr.h"

namespace zumelto {

namespace {

// A font is laid out at most this many pixels high and scaled beyond, so that a text zoomed
// far in costs no more than a big one.
constexpr double kMaxFontPx = 512;
// The farthest an arc's chords stray from the curve, in device pixels.
constexpr double kArcError = 0.25;
constexpr int kMaxArcSegments = 4096;
// A point is a square this many pixels wide.
constexpr double kPointPx = 3;
// How far outside the device a shape may reach and still be drawn (its pen, its marks).
constexpr double kCullMargin = 4;

bool Finite(TPoint2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

QColor Colour(TRgb rgb) {
  return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

double Length(QPointF v) { return std::hypot(v.x(), v.y()); }

// Cuts the segment a..b to rect (Cohen-Sutherland: an end outside moves onto the edge it
// crosses, its other coordinate from the slope, so that ends far away lose no precision);
// false when nothing of it is inside. The raster engine works in fixed point: coordinates
// far off the device must not reach it.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& rect) {
  enum : int { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
  auto code = [&](QPointF p) {
    return (p.x() < rect.left()    ? kLeft
            : p.x() > rect.right() ? kRight
                                   : 0) |
           (p.y() < rect.top()      ? kTop
            : p.y() > rect.bottom() ? kBottom
                                    : 0);
  };
  int ca = code(a), cb = code(b);
  for (int step = 0; step < 8; ++step) {
    if (!(ca | cb)) return true;
    if (ca & cb) return false;
    const int out = ca ? ca : cb;
    QPointF& p = ca ? a : b;
    const QPointF from = p, to = ca ? b : a;
    const double dx = to.x() - from.x(), dy = to.y() - from.y();
    if (out & (kLeft | kRight)) {
      const double x = out & kLeft ? rect.left() : rect.right();
      p = QPointF(x, from.y() + dy * ((x - from.x()) / dx));
    } else {
      const double y = out & kTop ? rect.top() : rect.bottom();
      p = QPointF(from.x() + dx * ((y - from.y()) / dy), y);
    }
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
    (ca ? ca : cb) = code(p);
  }
  return !(ca | cb);
}

// The convex polygon cut to rect (Sutherland-Hodgman).
QPolygonF ClipPolygon(const QPolygonF& poly, const QRectF& rect) {
  QPolygonF out = poly;
  for (int edge = 0; edge < 4 && !out.isEmpty(); ++edge) {
    auto inside = [&](QPointF p) {
      switch (edge) {
        case 0:
          return p.x() >= rect.left();
        case 1:
          return p.x() <= rect.right();
        case 2:
          return p.y() >= rect.top();
        default:
          return p.y() <= rect.bottom();
      }
    };
    // Where a..b crosses the edge: on it exactly, the other coordinate from the slope.
    auto cross = [&](QPointF a, QPointF b) {
      if (edge < 2) {
        const double x = edge == 0 ? rect.left() : rect.right();
        return QPointF(x, a.y() + (b.y() - a.y()) * ((x - a.x()) / (b.x() - a.x())));
      }
      const double y = edge == 2 ? rect.top() : rect.bottom();
      return QPointF(a.x() + (b.x() - a.x()) * ((y - a.y()) / (b.y() - a.y())), y);
    };
    const QPolygonF in = std::exchange(out, QPolygonF());
    for (qsizetype i = 0; i < in.size(); ++i) {
      const QPointF cur = in[i], prev = in[(i + in.size() - 1) % in.size()];
      if (inside(cur)) {
        if (!inside(prev)) out << cross(prev, cur);
        out << cur;
      } else if (inside(prev)) {
        out << cross(prev, cur);
      }
    }
  }
  return out;
}

// A cosmetic pen of the list's pen: WidthDots wide (at least 1 pixel), its 32-bit pattern
// as Qt's dashes. Qt's pattern starts with a dash, so the bits are turned to start at one,
// and the offset puts the first bit back at the line's start. Nothing drawn at all: NoPen.
QPen CosmeticPen(const TPen& p) {
  QPen pen(Colour(p.Color));
  pen.setCosmetic(true);
  const double width = std::max<double>(1, p.WidthDots);
  pen.setWidthF(width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  if (p.Pattern == 0) return QPen(Qt::NoPen);
  if (p.Pattern == 0xFFFFFFFFu) return pen;
  auto bit = [&](int i) { return (p.Pattern >> (31 - (i & 31))) & 1u; };
  int first = 0;  // a drawn bit after a left-out one
  while (!(bit(first) && !bit(first - 1))) ++first;
  const double unit = std::max<double>(1, p.PitchDots) / width;
  QList<qreal> dashes;
  int run = 0;
  for (int i = 0; i < 32; ++i) {
    ++run;
    if (i == 31 || bit(first + i) != bit(first + i + 1)) {
      dashes.push_back(run * unit);
      run = 0;
    }
  }
  pen.setDashPattern(dashes);
  pen.setDashOffset(((32 - first) % 32) * unit);
  return pen;
}

// What texts need of each font of the list: the family without the leading "@".
QFont FamilyFont(const std::u16string& name) {
  QString family = Q(name);
  if (family.startsWith(u'@')) family.remove(0, 1);
  QFont font;
  if (!family.isEmpty()) font.setFamilies({family});
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

class Painter {
 public:
  Painter(QPainter& painter, const TDisplayList& list, const QTransform& toDevice,
          const TPaintOptions& opt)
      : p_(painter), list_(list), toDevice_(toDevice), opt_(opt), base_(painter.worldTransform()) {
    // The device's area in the painter's coordinates, for leaving out what lies outside.
    const QPaintDevice* device = painter.device();
    const QRectF all = device ? QRectF(0, 0, device->width(), device->height()) : QRectF();
    if (!all.isEmpty() && base_.isInvertible())
      view_ = base_.inverted().mapRect(all).adjusted(-kCullMargin, -kCullMargin, kCullMargin,
                                                     kCullMargin);
    // Pixels of the device per unit of the painter's coordinates.
    devicePerUnit_ = std::sqrt(std::abs(base_.determinant()));
    if (!std::isfinite(devicePerUnit_) || devicePerUnit_ <= 0) devicePerUnit_ = 1;
    pens_.reserve(list.Pens.size());
    for (const TPen& pen : list.Pens) pens_.push_back(CosmeticPen(pen));
  }

  void Run() {
    if (opt_.Background) {
      p_.save();
      p_.resetTransform();
      if (const QPaintDevice* device = p_.device())
        p_.fillRect(QRectF(0, 0, device->width(), device->height()), Colour(list_.Background));
      p_.restore();
    }
    if (view_.isEmpty()) return;
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    Solids();
    Images();
    Lines();
    Arcs();
    Points();
    Texts();
  }

 private:
  QPointF Map(TPoint2 p) const { return toDevice_.map(QPointF(p.x, p.y)); }
  QPointF MapVector(TPoint2 v) const {
    return toDevice_.map(QPointF(v.x, v.y)) - toDevice_.map(QPointF(0, 0));
  }
  bool Visible(const QRectF& box) const { return box.intersects(view_) || view_.contains(box); }
  const QPen& PenOf(uint32_t index) const {
    static const QPen black = [] {
      QPen pen(Qt::black);
      pen.setCosmetic(true);
      pen.setWidthF(1);
      return pen;
    }();
    return index < pens_.size() ? pens_[index] : black;
  }

  // The corners on the device; false when one is not finite or all lie off the device.
  bool Corners(const TPoint2* corners, int n, QPolygonF& out) const {
    out.clear();
    for (int i = 0; i < n; ++i) {
      if (!Finite(corners[i])) return false;
      const QPointF p = Map(corners[i]);
      if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
      out << p;
    }
    return Visible(out.boundingRect());
  }

  // The closed outline of poly in the current pen, cut to the device.
  void Outline(const QPolygonF& poly) {
    if (view_.contains(poly.boundingRect())) {
      p_.drawPolygon(poly);
      return;
    }
    for (qsizetype i = 0; i < poly.size(); ++i) {
      QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
      if (ClipSegment(a, b, view_)) p_.drawLine(a, b);
    }
  }

  void Solids() {
    p_.setPen(Qt::NoPen);
    QPolygonF poly;
    for (const TDrawSolid& s : list_.Solids) {
      if (!Corners(s.p, 4, poly)) continue;
      p_.setBrush(Colour(s.Color));
      p_.drawPolygon(view_.contains(poly.boundingRect()) ? poly : ClipPolygon(poly, view_));
    }
    p_.setBrush(Qt::NoBrush);
  }

  // A bound image as its frame, crossed.
  const QImage* PictureOf(const TDrawImage& image) const {
    const std::vector<QImage>* pictures = opt_.Pictures;
    if (!pictures || image.Image < 0 || size_t(image.Image) >= pictures->size()) return nullptr;
    const QImage& picture = (*pictures)[size_t(image.Image)];
    return picture.isNull() ? nullptr : &picture;
  }

  void Images() {
    QPen pen(QColor(128, 128, 128));
    pen.setCosmetic(true);
    pen.setWidthF(1);
    p_.setPen(pen);
    p_.setBrush(Qt::NoBrush);
    QPolygonF poly;
    for (const TDrawImage& image : list_.Images) {
      if (!Corners(image.p, 4, poly)) continue;
      const QImage* picture = PictureOf(image);
      if (picture) {
        // The picture's top left on the frame's, its bottom right on the frame's.
        QTransform onFrame;
        const QRectF r(picture->rect());
        if (QTransform::quadToQuad(
                QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}),
                QPolygonF({poly[3], poly[2], poly[1], poly[0]}), onFrame)) {
          p_.save();
          p_.setTransform(onFrame, true);
          p_.setRenderHint(QPainter::SmoothPixmapTransform);
          p_.drawImage(QPointF(0, 0), *picture);
          p_.restore();
        } else {
          picture = nullptr;
        }
      }
      Outline(poly);
      if (picture) continue;
      for (int i = 0; i < 2; ++i) {
        QPointF a = poly[i], b = poly[i + 2];
        if (ClipSegment(a, b, view_)) p_.drawLine(a, b);
      }
    }
  }

  // A line cut to the device keeps its dashes where they were: the pattern starts again at
  // the line's own start, as each line's does.
  void CutLine(const QPen& pen, QPointF a, QPointF b) {
    const QPointF start = a;
    if (!ClipSegment(a, b, view_)) return;
    if (pen.style() == Qt::CustomDashLine && a != start) {
      QPen shifted = pen;
      shifted.setDashOffset(pen.dashOffset() + Length(a - start) * devicePerUnit_ / pen.widthF());
      p_.setPen(shifted);
      p_.drawLine(a, b);
      p_.setPen(pen);
      return;
    }
    p_.drawLine(a, b);
  }

  // The lines of each pen together: one pen change per pen, not per line.
  void Lines() {
    std::vector<std::pair<uint32_t, size_t>> order;  // pen, line
    order.reserve(list_.Lines.size());
    for (size_t i = 0; i < list_.Lines.size(); ++i) order.emplace_back(list_.Lines[i].pen, i);
    std::sort(order.begin(), order.end());
    QList<QLineF> whole;
    std::vector<QLineF> cut;
    for (size_t k = 0; k < order.size();) {
      const uint32_t pen = order[k].first;
      whole.clear();
      cut.clear();
      for (; k < order.size() && order[k].first == pen; ++k) {
        const TDrawLine& l = list_.Lines[order[k].second];
        if (!Finite(l.a) || !Finite(l.b)) continue;
        const QLineF line(Map(l.a), Map(l.b));
        const QRectF box = QRectF(line.p1(), line.p2()).normalized();
        if (view_.contains(box))
          whole.push_back(line);
        else if (Visible(box.adjusted(-1, -1, 1, 1)))
          cut.push_back(line);
      }
      p_.setPen(PenOf(pen));
      if (!whole.isEmpty()) p_.drawLines(whole);
      for (const QLineF& line : cut) CutLine(PenOf(pen), line.p1(), line.p2());
    }
  }

  // An arc as a polyline whose chords stay within kArcError of the curve on the device;
  // the stretches off the device are left out.
  void Arcs() {
    p_.setBrush(Qt::NoBrush);
    QPolygonF run;
    for (const TDrawArc& a : list_.Arcs) {
      if (!Finite(a.Centre) || !Finite(a.U) || !Finite(a.V) || !std::isfinite(a.Start) ||
          !std::isfinite(a.Sweep))
        continue;
      const QPointF c = Map(a.Centre), u = MapVector(a.U), v = MapVector(a.V);
      const double reachX = std::abs(u.x()) + std::abs(v.x());
      const double reachY = std::abs(u.y()) + std::abs(v.y());
      const QRectF box(c.x() - reachX, c.y() - reachY, 2 * reachX, 2 * reachY);
      if (!std::isfinite(reachX) || !std::isfinite(reachY) || !Visible(box)) continue;
      const double radius = std::hypot(Length(u), Length(v));
      constexpr double kTurn = 2 * std::numbers::pi;
      const double sweep = a.Full ? kTurn : std::clamp(a.Sweep, -kTurn, kTurn);
      int segments = 8;
      if (radius > kArcError * 2) {
        const double step = 2 * std::acos(1 - kArcError / radius);
        segments = int(std::clamp(std::ceil(std::abs(sweep) / step), 8.0, double(kMaxArcSegments)));
      }
      auto at = [&](int i) {
        const double t = a.Start + sweep * i / segments;
        return c + u * std::cos(t) + v * std::sin(t);
      };
      const QPen& pen = PenOf(a.pen);
      p_.setPen(pen);
      if (view_.contains(box)) {
        run.clear();
        for (int i = 0; i <= segments; ++i) run << at(i);
        p_.drawPolyline(run);
        continue;
      }
      // The stretches whole on the device as polylines; the chords across its edge cut.
      run.clear();
      QPointF prev = at(0);
      for (int i = 1; i <= segments; ++i) {
        const QPointF next = at(i);
        if (view_.contains(prev) && view_.contains(next)) {
          if (run.isEmpty()) run << prev;
          run << next;
        } else {
          if (run.size() > 1) p_.drawPolyline(run);
          run.clear();
          CutLine(pen, prev, next);
        }
        prev = next;
      }
      if (run.size() > 1) p_.drawPolyline(run);
    }
  }

  void Points() {
    p_.setPen(Qt::NoPen);
    for (const TDrawPoint& point : list_.Points) {
      if (!Finite(point.p)) continue;
      const QPointF at = Map(point.p);
      const double half = kPointPx / 2 / devicePerUnit_;
      const QRectF dot(at.x() - half, at.y() - half, 2 * half, 2 * half);
      if (!view_.contains(dot.center())) continue;
      const uint32_t pen = point.pen;
      p_.setBrush(pen < list_.Pens.size() ? Colour(list_.Pens[pen].Color) : QColor(Qt::black));
      p_.drawRect(dot);
    }
    p_.setBrush(Qt::NoBrush);
  }

  void Texts() {
    const std::vector<uint8_t>* marked =
        opt_.Marked && opt_.Marked->size() >= list_.Texts.size() ? opt_.Marked : nullptr;
    fonts_.assign(list_.Fonts.size(), std::nullopt);
    QPen mark(opt_.MarkColor);
    mark.setCosmetic(true);
    mark.setWidthF(2);
    mark.setJoinStyle(Qt::MiterJoin);
    // Texts far larger than the device are seen only as their boxes' edges.
    const double huge = 64 * std::hypot(view_.width(), view_.height());
    QPolygonF box;
    for (size_t i = 0; i < list_.Texts.size(); ++i) {
      const TDrawText& t = list_.Texts[i];
      TPoint2 corners[4];
      t.Box(corners);
      if (!Corners(corners, 4, box)) continue;
      const QPointF run = box[1] - box[0], up = box[3] - box[0];
      // The box's height in pixels of the device.
      const double height = Length(up) * devicePerUnit_;
      if (!(height >= opt_.TextBoxBelowPx) || Length(up) > huge || Length(run) > huge) {
        QPen pen(Colour(t.Color));
        pen.setCosmetic(true);
        pen.setWidthF(1);
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
        Outline(box);
      } else {
        Text(t, box[0], run, up);
      }
      if (marked && (*marked)[i]) {
        p_.setPen(mark);
        p_.setBrush(Qt::NoBrush);
        Outline(Grown(box, 2));
      }
    }
  }

  // The box a little bigger on every side (device pixels), so that the mark stays clear of
  // the characters.
  QPolygonF Grown(const QPolygonF& box, double px) const {
    const QPointF run = box[1] - box[0], up = box[3] - box[0];
    const double r = Length(run), h = Length(up), d = px / devicePerUnit_;
    const QPointF dr = r > 0 ? run / r * d : QPointF();
    const QPointF du = h > 0 ? up / h * d : QPointF();
    return QPolygonF({box[0] - dr - du, box[1] + dr - du, box[2] + dr + du, box[3] - dr + du});
  }

  const QFont& FontOf(uint32_t index) {
    static const QFont fallback = FamilyFont(u"");
    if (index >= fonts_.size()) return fallback;
    if (!fonts_[index]) fonts_[index] = FamilyFont(list_.Fonts[index]);
    return *fonts_[index];
  }

  // A text in its font, origin being the box's bottom left on the device, run its bottom
  // edge and up its left one. The glyphs are laid out at a whole pixel size and mapped
  // onto the box by a frame whose x axis follows the run and whose y axis points down.
  void Text(const TDrawText& t, QPointF origin, QPointF run, QPointF up) {
    if (t.Str.empty()) return;
    const double height = Length(up);
    if (!(height > 0)) return;
    const QPointF down = -up / height;
    const double runLength = Length(run);
    QPointF along;
    if (runLength > 1e-9 * height) {
      along = run / runLength;
    } else {  // no run to follow: at right angles to the box's height
      along = QPointF(-down.y(), down.x());
      if (toDevice_.determinant() * base_.determinant() < 0) along = -along;
    }
    QFont font = FontOf(t.font);
    const double px = std::clamp(std::round(height * devicePerUnit_), 1.0, kMaxFontPx);
    font.setPixelSize(int(px));
    const QFontMetricsF fm(font);
    // Painter units per pixel of the laid-out font.
    const double scale = height / px;
    p_.save();
    p_.setFont(font);
    p_.setPen(Colour(t.Color));
    if (t.Vertical)
      VerticalText(t, fm, origin, along, down, runLength, height, scale);
    else
      HorizontalText(t, fm, origin, along, down, runLength, scale);
    p_.restore();
  }

  void HorizontalText(const TDrawText& t, const QFontMetricsF& fm, QPointF origin, QPointF along,
                      QPointF down, double runLength, double scale) {
    const QString str = Q(t.Str);
    const double advance = fm.horizontalAdvance(str);
    if (!(advance > 0)) return;
    // Stretched to cover the run; without one, as wide as the font makes it.
    const double sx = runLength > 0 ? runLength / advance : scale;
    const double sy = scale;
    const QTransform frame(along.x() * sx, along.y() * sx, down.x() * sy, down.y() * sy, origin.x(),
                           origin.y());
    p_.setWorldTransform(frame * base_);
    // The character cell's bottom on the box's bottom.
    p_.drawText(QPointF(0, -fm.descent()), str);
  }

  // "@" fonts: each character upright in its cell along the run, the first at Start. The
  // cells share the run as TextRunLength shares it among full- and half-width characters.
  void VerticalText(const TDrawText& t, const QFontMetricsF& fm, QPointF origin, QPointF along,
                    QPointF down, double runLength, double height, double scale) {
    // Upright: the glyph's right is the box's up, its down the run's direction.
    const QPointF right = -down;
    std::vector<std::u16string> chars;
    std::vector<double> widths;
    double total = 0;
    for (size_t i = 0; i < t.Str.size();) {
      const size_t n =
          i + 1 < t.Str.size() && (t.Str[i] & 0xFC00) == 0xD800 && (t.Str[i + 1] & 0xFC00) == 0xDC00
              ? 2
              : 1;
      chars.push_back(t.Str.substr(i, n));
      double w = TextRunLength(chars.back(), t.SizeX, 0);
      if (!(w > 0) || !std::isfinite(w)) w = 1;
      widths.push_back(w);
      total += w;
      i += n;
    }
    const double spacing = std::isfinite(t.Spacing) && t.Spacing > 0 ? t.Spacing : 0;
    total += spacing * double(chars.size() - 1);
    // Painter units per drawing unit along the run; without a run, square full-width cells.
    const double perUnit =
        runLength > 0 && total > 0 ? runLength / total : height / std::max(1e-9, t.SizeX);
    if (!std::isfinite(perUnit)) return;
    double at = 0;
    for (size_t c = 0; c < chars.size(); ++c) {
      const double cell = widths[c] * perUnit;
      const QString ch = Q(chars[c]);
      // As large as fits the cell both ways, centred in it.
      const double em = std::min(cell, height);
      const double s = fm.height() > 0 ? em / fm.height() : scale;
      const double glyphW = fm.horizontalAdvance(ch) * s;
      const QPointF topLeft =
          origin + along * (at + (cell - em) / 2) + right * ((height - glyphW) / 2);
      const QTransform frame(right.x() * s, right.y() * s, along.x() * s, along.y() * s,
                             topLeft.x(), topLeft.y());
      p_.setWorldTransform(frame * base_);
      p_.drawText(QPointF(0, fm.ascent()), ch);
      at += cell + spacing * perUnit;
    }
  }

  QPainter& p_;
  const TDisplayList& list_;
  const QTransform toDevice_;
  const TPaintOptions& opt_;
  const QTransform base_;
  QRectF view_;
  double devicePerUnit_ = 1;
  std::vector<QPen> pens_;
  std::vector<std::optional<QFont>> fonts_;
};

}  // namespace

QTransform FitTransform(const TExtents& e, const QRectF& target, double margin) {
  const QPointF centre = target.center();
  const bool usable = !e.Empty && std::isfinite(e.MinX) && std::isfinite(e.MinY) &&
                      std::isfinite(e.MaxX) && std::isfinite(e.MaxY) && e.MaxX >= e.MinX &&
                      e.MaxY >= e.MinY;
  if (!usable) return QTransform(1, 0, 0, -1, centre.x(), centre.y());
  const double w = e.MaxX - e.MinX, h = e.MaxY - e.MinY;
  const double room = std::max(1.0, target.width() - 2 * margin);
  const double roomY = std::max(1.0, target.height() - 2 * margin);
  double scale = 1;
  if (w > 0 && h > 0)
    scale = std::min(room / w, roomY / h);
  else if (w > 0)
    scale = room / w;
  else if (h > 0)
    scale = roomY / h;
  if (!std::isfinite(scale) || scale <= 0) scale = 1;
  const double cx = (e.MinX + e.MaxX) / 2, cy = (e.MinY + e.MaxY) / 2;
  return QTransform(scale, 0, 0, -scale, centre.x() - cx * scale, centre.y() + cy * scale);
}

void PaintDisplayList(QPainter& painter, const TDisplayList& list, const QTransform& toDevice,
                      const TPaintOptions& opt) {
  if (!painter.isActive()) return;
  painter.save();
  Painter(painter, list, toDevice, opt).Run();
  painter.restore();
}

std::vector<QImage> DecodeBoundImages(const std::vector<TBindImageType>& images) {
  constexpr int kMaxSide = 8192;
  std::vector<QImage> pictures(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const std::vector<uint8_t>& data = images[i].Data;
    if (data.empty()) continue;
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) continue;
    pictures[i] = reader.read();
  }
  return pictures;
}

}  // namespace zumelto
