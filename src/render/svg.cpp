// The SVG writer: one standalone SVG 1.1 document of a display list, in drawing units with
// the y axis turned downwards, pens as stroke attributes that keep their width in pixels.
#include "render/svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "util/encoding.h"

namespace zumelto {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// The second line of every document written here; IsWrittenSvg looks for it.
constexpr std::string_view kMark =
    "<!-- Drawn by Zumelto from a Jw_cad drawing or figure; Zumelto may replace this file -->\n";

// The outline of a text whose font a conversion changes.
constexpr std::string_view kMarkColour = "#e4007f";
// The frame of a bound image.
constexpr std::string_view kImageColour = "#808080";
// The baseline above the bottom of a text's box, in character heights: the CAD program
// puts the bottom of the character cell (its descent included) on the box's bottom.
constexpr double kDescent = 0.12;
// Segments of one path at most, so that no element grows without end.
constexpr size_t kSegmentsPerPath = 1000;

bool Finite(TPoint2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

class SvgOut {
 public:
  std::string s;

  SvgOut& operator<<(std::string_view text) {
    s += text;
    return *this;
  }
  // A number as SVG reads it: ten significant digits, enough for millimetres of any
  // drawing and for the unit vectors of arcs.
  SvgOut& Num(double v) {
    if (!std::isfinite(v)) v = 0;
    if (std::abs(v) < 1e-12) v = 0;
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    s.append(buf, r.ptr);
    return *this;
  }
  SvgOut& Int(long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
    return *this;
  }
  // A point with y turned downwards.
  SvgOut& Pt(TPoint2 p, char between = ' ') {
    Num(p.x);
    s += between;
    return Num(-p.y);
  }
  SvgOut& Colour(TRgb c) {
    static constexpr char kHex[] = "0123456789abcdef";
    s += '#';
    for (int shift = 20; shift >= 0; shift -= 4) s += kHex[(c >> shift) & 15];
    return *this;
  }
  // Text as XML character data or attribute value: the markup characters as entities,
  // tab, line feed and carriage return as character references (an attribute would make
  // spaces of them), and what XML 1.0 cannot hold left out.
  SvgOut& Xml(std::u16string_view text) {
    size_t plain = 0;  // start of the run of characters taken as they are
    auto flush = [&](size_t end) {
      if (end > plain) s += ToUtf8(text.substr(plain, end - plain));
    };
    for (size_t i = 0; i < text.size();) {
      const Utf16Char c = DecodeUtf16Char(text.substr(i));
      const char32_t cp = c.codePoint;
      const char* entity = nullptr;
      switch (cp) {
        case '&':
          entity = "&amp;";
          break;
        case '<':
          entity = "&lt;";
          break;
        case '>':
          entity = "&gt;";
          break;
        case '"':
          entity = "&quot;";
          break;
        case '\'':
          entity = "&apos;";
          break;
        case '\t':
          entity = "&#9;";
          break;
        case '\n':
          entity = "&#10;";
          break;
        case '\r':
          entity = "&#13;";
          break;
        default:
          break;
      }
      const bool dropped = cp < 0x20 || IsSurrogate(cp) || cp == 0xFFFE || cp == 0xFFFF;
      if (entity || dropped) {
        flush(i);
        if (entity) s += entity;
        plain = i + c.length;
      }
      i += c.length;
    }
    flush(text.size());
    return *this;
  }
};

// A family name as a CSS string in single quotes, for font-family.
std::u16string CssString(std::u16string_view name) {
  std::u16string css = u"'";
  for (char16_t c : name) {
    if (c == u'\'' || c == u'\\') {
      css += u'\\';
      css += c;
    } else if (c == u'\t' || c == u'\n' || c == u'\r') {
      css += c == u'\t' ? u"\\9 " : c == u'\n' ? u"\\a " : u"\\d ";
    } else {
      css += c;
    }
  }
  return css + u"'";
}

// The stroke attributes of a pen: its colour, its width in pixels whatever the zoom, and
// its dash pattern as runs of drawn and left-out pixels from the pattern's first bit.
std::string PenAttributes(const TPen& pen) {
  SvgOut o;
  if (pen.Pattern == 0) return " stroke=\"none\"";
  o << " stroke=\"";
  o.Colour(pen.Color) << "\" stroke-width=\"";
  o.Num(pen.WidthDots == 0 ? 0.5 : double(pen.WidthDots)) << "\"";
  if (pen.Pattern != 0xFFFFFFFFu) {
    const double pitch = std::max<uint16_t>(pen.PitchDots, 1);
    // Alternating runs, drawn first: a pattern that starts left out starts with an empty
    // dash, and one that ends drawn ends with an empty gap, so that the count is even.
    std::vector<int> runs;
    bool drawn = true;
    int run = 0;
    for (int bit = 31; bit >= 0; --bit) {
      const bool on = (pen.Pattern >> bit) & 1;
      if (on != drawn) {
        runs.push_back(run);
        run = 0;
        drawn = on;
      }
      ++run;
    }
    runs.push_back(run);
    if (runs.size() % 2) runs.push_back(0);
    o << " stroke-dasharray=\"";
    for (size_t i = 0; i < runs.size(); ++i) {
      if (i) o << " ";
      o.Num(runs[i] * pitch);
    }
    o << "\"";
  }
  return std::move(o.s);
}

// An arc as SVG's elliptical arc: the radii and the tilt of the ellipse whose conjugate
// half-axes are U and V (the singular values and the rotation of the matrix [U V], y turned
// downwards), and the direction in which t runs.
struct SvgEllipse {
  double rx, ry, tiltDeg;
  bool positive;  // t increasing runs in SVG's positive-angle direction
};

SvgEllipse EllipseOf(const TDrawArc& a, double sweep) {
  const double m00 = a.U.x, m01 = a.V.x, m10 = -a.U.y, m11 = -a.V.y;
  const double e = (m00 + m11) / 2, f = (m00 - m11) / 2, g = (m10 + m01) / 2, h = (m10 - m01) / 2;
  const double q = std::hypot(e, h), r = std::hypot(f, g);
  const double phi = (std::atan2(g, f) + std::atan2(h, e)) / 2;
  const double det = m00 * m11 - m01 * m10;
  return {q + r, std::abs(q - r), phi * 180 / std::numbers::pi, (sweep > 0) != (det < 0)};
}

TPoint2 ArcPoint(const TDrawArc& a, double t) {
  const double c = std::cos(t), s = std::sin(t);
  return {a.Centre.x + a.U.x * c + a.V.x * s, a.Centre.y + a.U.y * c + a.V.y * s};
}

class Writer {
 public:
  Writer(const TDisplayList& list, const TSvgOptions& opt) : list_(list), opt_(opt) {
    pens_.reserve(list.Pens.size());
    for (const TPen& p : list.Pens) pens_.push_back(PenAttributes(p));
    defaultPen_ = PenAttributes(TPen{});
  }

  std::string Write() {
    o_.s.reserve(256 + 48 * list_.Elements());
    Head();
    Solids();
    Images();
    Lines();
    Arcs();
    Points();
    Texts();
    Marks();
    o_ << "</svg>\n";
    return std::move(o_.s);
  }

 private:
  const std::string& Pen(uint32_t index) const {
    return index < pens_.size() ? pens_[index] : defaultPen_;
  }

  void Head() {
    const TExtents& e = list_.Extents;
    double minX = e.MinX, minY = e.MinY, w = e.Width(), h = e.Height();
    if (e.Empty || !std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(w) ||
        !std::isfinite(h) || w < 0 || h < 0)
      minX = minY = w = h = 0;
    double margin = 0.02 * std::max(w, h);
    if (!(margin > 0)) margin = 1;
    const double viewW = w + 2 * margin, viewH = h + 2 * margin;
    const int widthPx = std::max(opt_.WidthPx, 1);
    const long long heightPx = std::max(1LL, std::llround(widthPx * viewH / viewW));

    o_ << kDeclaration << kMark;
    o_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
    o_.Int(widthPx) << "\" height=\"";
    o_.Int(heightPx) << "\" viewBox=\"";
    o_.Num(minX - margin) << " ";
    o_.Num(-(minY + h + margin)) << " ";
    o_.Num(viewW) << " ";
    o_.Num(viewH) << "\">\n";
    if (!opt_.Title.empty()) {
      o_ << "<title>";
      o_.Xml(opt_.Title) << "</title>\n";
    }
    Fonts();
    o_ << "<rect x=\"";
    o_.Num(minX - margin) << "\" y=\"";
    o_.Num(-(minY + h + margin)) << "\" width=\"";
    o_.Num(viewW) << "\" height=\"";
    o_.Num(viewH) << "\" fill=\"";
    o_.Colour(list_.Background) << "\"/>\n";
  }

  // The fonts the texts use, each once, in the list's order.
  void Fonts() {
    std::vector<uint8_t> used(list_.Fonts.size(), 0);
    for (const TDrawText& t : list_.Texts)
      if (t.font < used.size()) used[t.font] = 1;
    o_ << "<metadata><fonts xmlns=\"urn:x-zumelto:fonts\">";
    for (size_t i = 0; i < used.size(); ++i)
      if (used[i]) {
        o_ << "<font>";
        o_.Xml(list_.Fonts[i]) << "</font>";
      }
    o_ << "</fonts></metadata>\n";
  }

  void Solids() {
    if (list_.Solids.empty()) return;
    o_ << "<g stroke=\"none\">\n";
    bool open = false;
    TRgb colour = 0;
    for (const TDrawSolid& solid : list_.Solids) {
      if (!std::all_of(std::begin(solid.p), std::end(solid.p), Finite)) continue;
      if (!open || solid.Color != colour) {
        if (open) o_ << "</g>\n";
        o_ << "<g fill=\"";
        o_.Colour(solid.Color) << "\">\n";
        open = true;
        colour = solid.Color;
      }
      o_ << "<polygon points=\"";
      for (int k = 0; k < 4; ++k) o_.Pt(solid.p[k], ',') << (k < 3 ? " " : "\"/>\n");
    }
    if (open) o_ << "</g>\n";
    o_ << "</g>\n";
  }

  void Images() {
    if (list_.Images.empty()) return;
    o_ << "<g fill=\"none\" stroke=\"" << kImageColour << "\">\n";
    for (const TDrawImage& image : list_.Images) {
      if (!std::all_of(std::begin(image.p), std::end(image.p), Finite)) continue;
      o_ << "<polygon vector-effect=\"non-scaling-stroke\" points=\"";
      for (int k = 0; k < 4; ++k) o_.Pt(image.p[k], ',') << (k < 3 ? " " : "\">");
      o_ << "<title>";
      o_.Xml(image.Name) << "</title></polygon>\n";
    }
    o_ << "</g>\n";
  }

  // Paths of one pen each, opened and closed as the pen changes from element to element.
  void BeginPath(uint32_t pen, std::string_view extra = {}) {
    if (inPath_ && pen == pathPen_ && segments_ < kSegmentsPerPath) {
      ++segments_;
      return;
    }
    EndPath();
    o_ << "<path" << Pen(pen) << extra << " vector-effect=\"non-scaling-stroke\" d=\"";
    inPath_ = true;
    pathPen_ = pen;
    segments_ = 1;
  }
  void EndPath() {
    if (inPath_) o_ << "\"/>\n";
    inPath_ = false;
  }

  void Lines() {
    if (list_.Lines.empty()) return;
    o_ << "<g fill=\"none\">\n";
    for (const TDrawLine& line : list_.Lines) {
      if (!Finite(line.a) || !Finite(line.b)) continue;
      BeginPath(line.pen);
      o_ << "M";
      o_.Pt(line.a) << "L";
      o_.Pt(line.b);
    }
    EndPath();
    o_ << "</g>\n";
  }

  void ArcTo(const SvgEllipse& e, bool large, TPoint2 to) {
    o_ << "A";
    o_.Num(e.rx) << " ";
    o_.Num(e.ry) << " ";
    o_.Num(e.tiltDeg) << (large ? " 1 " : " 0 ") << (e.positive ? "1 " : "0 ");
    o_.Pt(to);
  }

  void Arcs() {
    if (list_.Arcs.empty()) return;
    o_ << "<g fill=\"none\">\n";
    constexpr double kTurn = 2 * std::numbers::pi;
    for (const TDrawArc& a : list_.Arcs) {
      if (!Finite(a.Centre) || !Finite(a.U) || !Finite(a.V) || !std::isfinite(a.Start) ||
          !std::isfinite(a.Sweep))
        continue;
      const bool full = a.Full || std::abs(a.Sweep) >= kTurn * (1 - 1e-12);
      if (!full && a.Sweep == 0) continue;
      const double sweep = full ? (a.Sweep < 0 ? -kTurn : kTurn) : a.Sweep;
      const SvgEllipse e = EllipseOf(a, sweep);
      BeginPath(a.pen);
      o_ << "M";
      o_.Pt(ArcPoint(a, a.Start));
      if (full) {  // two halves: one arc cannot end where it starts
        ArcTo(e, false, ArcPoint(a, a.Start + sweep / 2));
        ArcTo(e, false, ArcPoint(a, a.Start));
      } else {
        ArcTo(e, std::abs(sweep) > std::numbers::pi, ArcPoint(a, a.Start + sweep));
      }
    }
    EndPath();
    o_ << "</g>\n";
  }

  // Dots a few pixels across whatever the zoom: empty segments with round caps.
  void Points() {
    if (list_.Points.empty()) return;
    o_ << "<g fill=\"none\">\n";
    for (const TDrawPoint& p : list_.Points) {
      if (!Finite(p.p)) continue;
      BeginPath(p.pen, " stroke-linecap=\"round\"");
      o_ << "M";
      o_.Pt(p.p) << "h0";
    }
    EndPath();
    o_ << "</g>\n";
  }

  // Each text in its own frame: the origin at Start, x along the run, y downwards (so the
  // characters stand as the drawing shows them, not mirrored by the turned y axis). A
  // vertical text runs down its frame's y axis, its characters centred on the box.
  void Texts() {
    if (list_.Texts.empty()) return;
    o_ << "<g xml:space=\"preserve\" stroke=\"none\">\n";
    for (const TDrawText& t : list_.Texts) {
      if (t.Str.empty() || !Finite(t.Start) || !Finite(t.End) || !std::isfinite(t.AngleDeg) ||
          !std::isfinite(t.SizeY) || !(t.SizeY > 0))
        continue;
      const double length = std::hypot(t.End.x - t.Start.x, t.End.y - t.Start.y);
      o_ << "<text transform=\"translate(";
      o_.Pt(t.Start) << ") rotate(";
      o_.Num(t.Vertical ? -(t.AngleDeg + 90) : -t.AngleDeg) << ")\"";
      if (t.Vertical) {
        o_ << " x=\"";
        o_.Num(t.SizeY / 2) << "\" writing-mode=\"tb-rl\"";
      } else {
        o_ << " y=\"";
        o_.Num(-kDescent * t.SizeY) << "\"";
      }
      if (t.font < list_.Fonts.size()) {
        std::u16string_view family = list_.Fonts[t.font];
        if (!family.empty() && family[0] == u'@') family.remove_prefix(1);
        if (!family.empty()) {
          o_ << " font-family=\"";
          o_.Xml(CssString(family)) << "\"";
        }
      }
      o_ << " font-size=\"";
      o_.Num(t.SizeY) << "\"";
      if (std::isfinite(length) && length > 0) {
        o_ << " textLength=\"";
        o_.Num(length) << "\" lengthAdjust=\"spacingAndGlyphs\"";
      }
      o_ << " fill=\"";
      o_.Colour(t.Color) << "\">";
      o_.Xml(t.Str) << "</text>\n";
    }
    o_ << "</g>\n";
  }

  void Marks() {
    if (!opt_.Marked || opt_.Marked->empty()) return;
    o_ << "<g fill=\"none\" stroke=\"" << kMarkColour << "\" stroke-width=\"1.5\">\n";
    const size_t n = std::min(opt_.Marked->size(), list_.Texts.size());
    for (size_t i = 0; i < n; ++i) {
      if (!(*opt_.Marked)[i]) continue;
      TPoint2 box[4];
      list_.Texts[i].Box(box);
      if (!std::all_of(std::begin(box), std::end(box), Finite)) continue;
      o_ << "<polygon class=\"changed\" vector-effect=\"non-scaling-stroke\" points=\"";
      for (int k = 0; k < 4; ++k) o_.Pt(box[k], ',') << (k < 3 ? " " : "\"/>\n");
    }
    o_ << "</g>\n";
  }

  const TDisplayList& list_;
  const TSvgOptions& opt_;
  std::vector<std::string> pens_;
  std::string defaultPen_;
  SvgOut o_;
  bool inPath_ = false;
  uint32_t pathPen_ = 0;
  size_t segments_ = 0;
};

}  // namespace

std::string WriteSvg(const TDisplayList& list, const TSvgOptions& opt) {
  return Writer(list, opt).Write();
}

bool IsWrittenSvg(std::string_view head) {
  return head.starts_with(kDeclaration) && head.substr(kDeclaration.size()).starts_with(kMark);
}

}  // namespace zumelto
