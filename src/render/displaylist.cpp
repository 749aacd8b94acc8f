// Builds the display list of a drawing or figure: walks its own entity list and every
// block tree entry, resolves pens from the drawing's tables (or the usual screen colours
// for a figure), leaves hidden layers out, and keeps the extents.
#include "render/displaylist.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>
#include <unordered_map>

#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

bool Finite(TPoint2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
TPoint2 Plus(TPoint2 a, TPoint2 b) { return {a.x + b.x, a.y + b.y}; }
TPoint2 Times(TPoint2 a, double k) { return {a.x * k, a.y * k}; }

// A Windows COLORREF (0x00BBGGRR) as 0xRRGGBB.
TRgb FromColorRef(uint32_t c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

// A line type: the 32-bit pattern and the dots each bit stands for. A pattern of no bits
// at all (the unused user types of every corpus drawing, 17..32 of EntLtpS) is drawn solid
// rather than not at all.
struct TLineType {
  uint32_t Pattern = 0xFFFFFFFFu;
  uint16_t Pitch = 1;
};
TLineType LineType(int32_t pattern, int32_t pitch) {
  TLineType t;
  if (pattern != 0) t.Pattern = uint32_t(pattern);
  t.Pitch = uint16_t(std::clamp(pitch, 1, 100));
  return t;
}

// Colours, widths and line types, by the numbers entities use, and what the layers show.
struct TPenTables {
  TRgb Background = 0xFFFFFF;
  std::array<TRgb, kColors> Col{};        // colours 1..9 at their number; 0 unused
  std::array<uint16_t, kColors> Width{};  // their screen width in dots
  std::array<TRgb, kColorsEx> ColS{};     // colours 101..356 at number - 100
  std::array<uint16_t, kColorsEx> WidthS{};
  std::array<TLineType, 63> Style{};  // styles 1..62 at their number; solid elsewhere
  // EntLgrp[g].anGLay and EntLay[g * 16 + l].aanLay: 0 hides the group or layer; the corpus
  // holds 0 (hidden), 1 (shown only), 2 (editable) and 3 (the write group or layer). The
  // group the drawing writes to (Enthd.nWriteGLay) and its write layer (anWriteLay) are
  // shown whatever their numbers say, as the CAD program cannot hide where it draws; every
  // corpus drawing holds 3 there anyway.
  std::array<std::array<bool, 16>, 16> Shown{};
};

// A figure stores no tables: Jw_cad's usual screen colours on a white background, the ones
// most drawings of the corpus hold (as COLORREF: FFFFFF, C0C000, 000000, 00C000, 00C0C0,
// C000C0, FF0000, 808000, 8000FF, C0C0C0), every width 1 dot.
constexpr TRgb kFigureColours[kColors] = {0xFFFFFF, 0x00C0C0, 0x000000, 0x00C000, 0xC0C000,
                                          0xC000C0, 0x0000FF, 0x008080, 0xFF0080, 0xC0C0C0};
// Its extended colours 101..116, the SXF colours as every corpus drawing holds them (black,
// red, green, blue, yellow, magenta, cyan, white, deep pink, brown, orange, light green,
// light blue, lavender, light grey, dark grey); 117..132 light grey, the rest black.
constexpr TRgb kFigureColoursS[17] = {0x000000, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                      0xFF00FF, 0x00FFFF, 0xFFFFFF, 0xC00080, 0xC08040, 0xFF8000,
                                      0x80C080, 0x0080FF, 0x8040FF, 0xC0C0C0, 0x808080};
// And the line types 2..9, 16..19 and 31..46 every corpus drawing holds (pattern, pitch).
constexpr TLineType kFigureTypes1[kLineTypes1] = {
    {0x99999999u, 1}, {0xC3C3C3C3u, 1}, {0xE7E7E7E7u, 1}, {0xF99FF99Fu, 1},
    {0xFFF99FFFu, 1}, {0xF24FF24Fu, 1}, {0xFFF24FFFu, 1}, {0x22222222u, 1}};
constexpr TLineType kFigureTypes3[kLineTypes3] = {
    {0xFFF99FFFu, 2}, {0xFFF24FFFu, 2}, {0xFFFE7FFFu, 2}, {0xFFFE7FFFu, 4}};
constexpr uint32_t kFigureTypesS[17] = {
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFE3FFE3Fu, 0xF00FF00Fu, 0xFFFBBFFFu, 0xFFEEEFFFu,
    0xFFBBBBFFu, 0x10101010u, 0xFFFDBFFFu, 0xFFF6DFFFu, 0xFFE083FFu, 0xFC7FF11Fu,
    0xFF8421FFu, 0xF8FF888Fu, 0xFE10843Fu, 0xF9FF249Fu, 0xFFFFFFFFu};

// The extended colours' widths are hundredths of a millimetre (18, the usual SXF 0.18 mm,
// in every corpus drawing, where the standard colours' screen widths are 1 dot): in dots
// at 96 per inch, at least 1.
uint16_t WidthSDots(int32_t w) {
  const double dots = std::round(double(std::clamp(w, 0, 10000)) / 100.0 / 25.4 * 96.0);
  return uint16_t(std::max(1.0, dots));
}

TPenTables FigureTables() {
  TPenTables t;
  for (int i = 1; i < kColors; ++i) {
    t.Col[i] = kFigureColours[i];
    t.Width[i] = 1;
  }
  t.Background = kFigureColours[0];
  for (int i = 0; i < kColorsEx; ++i) {
    t.ColS[i] = i <= 16 ? kFigureColoursS[i] : i <= 32 ? 0xC0C0C0 : 0x000000;
    t.WidthS[i] = 1;
  }
  for (int i = 0; i < kLineTypes1; ++i) t.Style[2 + i] = kFigureTypes1[i];
  for (int i = 0; i < kLineTypes3; ++i) t.Style[16 + i] = kFigureTypes3[i];
  for (int i = 1; i <= 16; ++i) t.Style[30 + i] = {kFigureTypesS[i], 1};
  for (auto& g : t.Shown) g.fill(true);
  return t;
}

// The drawing's tables; where it holds none (a load that failed before them), a figure's.
TPenTables DrawingTables(const TJwwData& d) {
  TPenTables t = FigureTables();
  if (d.EntCol.size() >= size_t(kColors)) {
    t.Background = FromColorRef(uint32_t(d.EntCol[0].aPenColor));
    for (int i = 1; i < kColors; ++i) {
      t.Col[i] = FromColorRef(uint32_t(d.EntCol[i].aPenColor));
      t.Width[i] = uint16_t(std::clamp(d.EntCol[i].anPenWidth, 1, 100));
    }
  }
  for (size_t i = 1; i < d.EntColS.size() && i < size_t(kColorsEx); ++i) {
    t.ColS[i] = FromColorRef(uint32_t(d.EntColS[i].aPenColor));
    t.WidthS[i] = WidthSDots(d.EntColS[i].anPenWidth);
  }
  for (size_t i = 0; i < d.EntLtp1.size() && i < size_t(kLineTypes1); ++i)
    t.Style[2 + i] = LineType(d.EntLtp1[i].alLType, d.EntLtp1[i].anTokushuSenPich);
  for (size_t i = 0; i < d.EntLtp3.size() && i < size_t(kLineTypes3); ++i)
    t.Style[16 + i] = LineType(d.EntLtp3[i].alLType, d.EntLtp3[i].anTokushuSenPich);
  for (size_t i = 1; i < d.EntLtpS.size() && i < size_t(kLineTypesEx); ++i)
    t.Style[30 + i] = LineType(d.EntLtpS[i].alLType, d.EntLtpS[i].anTokushuSenPich);
  if (d.EntLgrp.size() >= size_t(kLayerGroups) && d.EntLay.size() >= size_t(kLayers)) {
    const int wg = d.Enthd.nWriteGLay >= 0 && d.Enthd.nWriteGLay < 16 ? d.Enthd.nWriteGLay : 0;
    for (int g = 0; g < kLayerGroups; ++g)
      for (int l = 0; l < 16; ++l)
        t.Shown[g][l] = (g == wg || d.EntLgrp[g].anGLay != 0) && d.EntLay[g * 16 + l].aanLay != 0;
    const int wl = std::clamp(d.EntLgrp[wg].anWriteLay, 0, 15);
    t.Shown[wg][wl] = true;
  }
  return t;
}

// A bound image's reference: "^@BM", the image's name (after "%temp%" when the CAD program
// keeps the image in its temporary folder), then comma-separated numbers of which the first
// two are the frame's width and height in drawing units, laid from the text's start along
// its angle. The codebase's writer (attrout.cpp) and its tests show the name and the commas;
// the corpus holds no drawing with bound images.
constexpr std::u16string_view kImageMark = u"^@BM";
constexpr std::u16string_view kTempFolder = u"%temp%";

bool IsImageRef(const std::u16string& s) { return s.starts_with(kImageMark); }

// One of the CAD program's own settings that it keeps in the drawing as a text, such as
// "Printer_Orientation = 0" or "View_Direct2d = 1": every one in the corpus (54, six to a
// drawing) stands at (0, -1000) on layer 0 of group 0, with its end point on its start
// point, which no text the program lays out has. The program does not show them, and the
// picture leaves them out (in Hidden): drawn, they would stretch the extents a metre below
// the sheet.
bool IsSettingsText(const TEntJwwMoji& m) {
  if (m.end_x != m.start_x || m.end_y != m.start_y) return false;
  const std::u16string& s = m.str;
  size_t i = 0;
  const auto letter = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  };
  if (s.empty() || !letter(s[0])) return false;
  while (i < s.size() && (letter(s[i]) || (s[i] >= u'0' && s[i] <= u'9') || s[i] == u'_')) ++i;
  return s.compare(i, 3, u" = ") == 0;
}

struct TImageRef {
  std::u16string_view Name;
  double Width = NAN, Height = NAN;
};

TImageRef ParseImageRef(std::u16string_view s) {
  TImageRef r;
  s.remove_prefix(kImageMark.size());
  if (s.starts_with(kTempFolder)) s.remove_prefix(kTempFolder.size());
  const size_t comma = s.find(u',');
  r.Name = s.substr(0, comma);
  double* fields[2] = {&r.Width, &r.Height};
  for (size_t at = comma, k = 0; at != std::u16string_view::npos && k < 2; ++k) {
    const size_t next = s.find(u',', at + 1);
    const std::u16string_view f = s.substr(at + 1, next == s.npos ? s.npos : next - at - 1);
    char buf[64];
    size_t n = 0;
    for (char16_t c : f) {
      if (c == u' ') continue;
      if (c >= 0x80 || n == sizeof buf) {
        n = 0;
        break;
      }
      buf[n++] = char(c);
    }
    double v = NAN;
    if (n > 0 && std::from_chars(buf, buf + n, v).ptr == buf + n) *fields[k] = v;
    at = next;
  }
  return r;
}

// The key a bound image is found by: the name without folder, ASCII and other letters
// folded (the CAD program runs on Windows, whose names ignore case).
std::u16string ImageKey(std::u16string_view name) {
  if (name.starts_with(kTempFolder)) name.remove_prefix(kTempFolder.size());
  std::u16string part = GetFileNamePart(name);
  return LowerStr(part.empty() ? std::u16string(name) : part);
}

// A solid of pen style 101 is a filled circle, arc or ellipse: the corpus's one (in
// 立面/控え材.jws, beside a circle of the same radius) holds its centre in the start point,
// its radius in end_x, its flattening in end_y, its sweep (2π) in DPoint3_x; its tilt and
// start angle, both 0 there, are taken from DPoint2_x and DPoint2_y. It is drawn as a fan
// of triangles from the centre, up to this many for a whole turn.
constexpr int kFanPieces = 64;
constexpr uint8_t kArcSolidStyle = 101;

int FanPieces(const TEntJwwSolid& s) {
  const double sweep = std::fabs(s.DPoint3_x);
  if (!std::isfinite(sweep)) return 1;
  return std::clamp(int(std::ceil(std::min(sweep, 2 * kPi) / (2 * kPi) * kFanPieces)), 1,
                    kFanPieces);
}

// What a list, or one of its records, puts into a display list, kind by kind.
struct TCounts {
  size_t Lines = 0, Arcs = 0, Points = 0, Texts = 0, Images = 0, Solids = 0;
  size_t Total() const { return Lines + Arcs + Points + Texts + Images + Solids; }
  TCounts& operator+=(const TCounts& o) {
    Lines += o.Lines;
    Arcs += o.Arcs;
    Points += o.Points;
    Texts += o.Texts;
    Images += o.Images;
    Solids += o.Solids;
    return *this;
  }
};

// The parts of a list as plain spans: the drawing's own or a definition's.
struct TListView {
  const std::vector<TEntJwwLine>& line;
  const std::vector<TEntJwwEnko>& enko;
  const std::vector<TEntJwwTen>& ten;
  const std::vector<TEntJwwMoji>& moji;
  const std::vector<TEntJwwSunpo>& sunpo;
  const std::vector<TEntJwwSolid>& solid;
};

class Builder {
 public:
  Builder(const JwEntities& d, const TPenTables& tables, const TRenderOptions& opt,
          TDisplayList& out)
      : d_(d), t_(tables), opt_(opt), out_(out) {}

  void Run() {
    out_.Background = t_.Background;
    const TListView own{d_.EntLine, d_.EntEnko, d_.EntTen, d_.EntMoji, d_.EntSunpo, d_.EntSolid};
    defCounts_.reserve(d_.EntBlockDef.size());
    for (const auto& def : d_.EntBlockDef)
      defCounts_.push_back(
          Count({def.mLine, def.mEnko, def.mTen, def.mMoji, def.mSunpo, def.mSolid}));
    Reserve(own);
    for (size_t i = 0; i < d_.BindImage.size(); ++i)
      images_.emplace(ImageKey(d_.BindImage[i].Fname), int32_t(i));

    const TPlace list{TAffine{}, true, false};
    DrawList(own, list);
    DrawInsertions();
  }

 private:
  // Where a list is drawn: its map, whether that is the identity, whether through an
  // insertion.
  struct TPlace {
    TAffine M;
    bool Identity = true;
    bool Block = false;
  };

  // Each count of a record, by kind.
  TCounts CountOf(const TEntJwwLine&) const { return {.Lines = 1}; }
  TCounts CountOf(const TEntJwwEnko&) const { return {.Arcs = 1}; }
  TCounts CountOf(const TEntJwwTen& p) const { return {.Points = ShowPoint(p, false) ? 1u : 0u}; }
  TCounts CountOf(const TEntJwwMoji& m) const {
    if (IsSettingsText(m)) return {};
    return IsImageRef(m.str) ? TCounts{.Images = 1} : TCounts{.Texts = 1};
  }
  TCounts CountOf(const TEntJwwSunpo& s) const {
    TCounts c{.Lines = 1};
    c += CountOf(s.Moji);
    if (s.bSxfMode != 0) {
      c.Lines += 2;
      c.Points += (ShowPoint(s.Te1, false) ? 1 : 0) + (ShowPoint(s.Te2, false) ? 1 : 0) +
                  (opt_.TemporaryPoints ? 2 : 0);
    }
    return c;
  }
  TCounts CountOf(const TEntJwwSolid& s) const {
    return {.Solids = s.att.nPenStyle == kArcSolidStyle ? size_t(FanPieces(s)) : 1u};
  }
  TCounts Count(const TListView& v) const {
    TCounts c;
    c.Lines = v.line.size();
    c.Arcs = v.enko.size();
    for (const auto& p : v.ten) c += CountOf(p);
    for (const auto& m : v.moji) c += CountOf(m);
    for (const auto& s : v.sunpo) c += CountOf(s);
    for (const auto& s : v.solid) c += CountOf(s);
    return c;
  }

  // Reserves for the own list and for the insertions within their budget.
  void Reserve(const TListView& own) {
    TCounts c = Count(own);
    TCounts inserted;
    for (const auto& e : d_.EntBlockTree) {
      if (e.defno < 0 || size_t(e.defno) >= defCounts_.size()) continue;
      inserted += defCounts_[size_t(e.defno)];
      if (inserted.Total() > kMaxInsertedElements) break;
    }
    const size_t cap = c.Total() + kMaxInsertedElements;
    c += inserted;
    out_.Lines.reserve(std::min(c.Lines, cap));
    out_.Arcs.reserve(std::min(c.Arcs, cap));
    out_.Points.reserve(std::min(c.Points, cap));
    out_.Texts.reserve(std::min(c.Texts, cap));
    out_.Images.reserve(std::min(c.Images, cap));
    out_.Solids.reserve(std::min(c.Solids, cap));
  }

  // A layer is shown when its group and itself are; numbers above 15 count as 0.
  bool Shown(const TEntJwwAttr& a) const {
    const int g = a.nGLayer <= 15 ? a.nGLayer : 0, l = a.nLayer <= 15 ? a.nLayer : 0;
    return t_.Shown[g][l];
  }
  // A construction point (仮点) is drawn only when asked for.
  bool ShowPoint(const TEntJwwTen& p, bool temporary) const {
    return opt_.TemporaryPoints || (!temporary && p.bKariten == 0);
  }

  TRgb Colour(uint16_t n) const {
    if (n >= 1 && n <= 9) return t_.Col[n];
    if (n >= 101 && n <= 356) return t_.ColS[n - 100];
    return t_.Col[1];
  }

  // The pen of an attribute block, resolved once per combination of style, colour and width.
  uint32_t Pen(const TEntJwwAttr& a) {
    const uint64_t key =
        (uint64_t(a.nPenStyle) << 32) | (uint64_t(a.nPenColor) << 16) | a.nPenWidth;
    if (key == lastKey_ && !pens_.empty()) return lastPen_;
    auto [it, added] = pens_.try_emplace(key, 0);
    if (added) {
      TPen p;
      p.Color = Colour(a.nPenColor);
      const bool std = a.nPenColor >= 1 && a.nPenColor <= 9;
      const bool ext = a.nPenColor >= 101 && a.nPenColor <= 356;
      p.WidthDots = a.nPenWidth != 0 ? a.nPenWidth
                    : std            ? t_.Width[a.nPenColor]
                    : ext            ? t_.WidthS[a.nPenColor - 100]
                                     : t_.Width[1];
      // 1 solid, 2..9, 16..19 and 31..62 from the tables; 11..15 random lines, drawn
      // solid; anything else solid too.
      const int s = a.nPenStyle;
      if ((s >= 2 && s <= 9) || (s >= 16 && s <= 19) || (s >= 31 && s <= 62)) {
        p.Pattern = t_.Style[size_t(s)].Pattern;
        p.PitchDots = t_.Style[size_t(s)].Pitch;
      }
      it->second = Resolved(p);
    }
    lastKey_ = key;
    lastPen_ = it->second;
    return it->second;
  }
  uint32_t Resolved(const TPen& p) {
    const uint64_t k1 = (uint64_t(p.Color) << 32) | p.Pattern;
    const uint64_t k2 = (uint64_t(p.WidthDots) << 16) | p.PitchDots;
    const uint64_t key = k1 * 0x9E3779B97F4A7C15ull ^ k2;
    auto range = resolved_.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
      if (out_.Pens[it->second] == p) return it->second;
    out_.Pens.push_back(p);
    const uint32_t i = uint32_t(out_.Pens.size() - 1);
    resolved_.emplace(key, i);
    return i;
  }

  uint32_t Font(const std::u16string& name) {
    auto [it, added] = fonts_.try_emplace(std::u16string_view(name), 0);
    if (added) {
      out_.Fonts.push_back(name);
      it->second = uint32_t(out_.Fonts.size() - 1);
    }
    return it->second;
  }

  void Hide(const TCounts& c) { out_.Hidden += c.Total(); }

  // In a block the instance has decided already: its entities are drawn whatever layers
  // they name.
  void DrawList(const TListView& v, const TPlace& at) {
    auto shown = [&](const TEntJwwAttr& a) { return at.Block || Shown(a); };
    for (const auto& e : v.line) {
      if (shown(e.att))
        Line(e, at);
      else
        Hide(CountOf(e));
    }
    for (const auto& e : v.enko) {
      if (shown(e.att))
        Arc(e, at);
      else
        Hide(CountOf(e));
    }
    for (const auto& e : v.ten) {
      if (shown(e.att))
        Point(e, at, false);
      else
        Hide(CountOf(e));
    }
    for (const auto& e : v.solid) {
      if (shown(e.att))
        Solid(e, at);
      else
        Hide(CountOf(e));
    }
    for (const auto& e : v.moji) {
      if (shown(e.att))
        Text(e, at, at.Block ? TSource::Block : TSource::List);
      else
        Hide(CountOf(e));
    }
    for (const auto& e : v.sunpo) {
      if (shown(e.att))
        Dimension(e, at);
      else
        Hide(CountOf(e));
    }
  }

  // Every block tree entry draws its definition's own entities (its insertions are
  // entries of their own) through the entry's map. An instance is shown when the
  // insertion in the drawing's own list that it comes from is on a shown layer and group:
  // the block is one entity of the drawing, on that insertion's layer, whatever layers
  // the definition's entities name. Past kMaxInsertedElements the rest is counted hidden.
  void DrawInsertions() {
    const auto& tree = d_.EntBlockTree;
    std::vector<uint8_t> shown(tree.size());
    size_t inserted = 0;
    for (size_t i = 0; i < tree.size(); ++i) {
      const TEntJwwBlockTree& e = tree[i];
      const bool top = e.parent < 0 || size_t(e.parent) >= i;
      shown[i] = top ? Shown(e.att) : shown[size_t(e.parent)];
      if (e.defno < 0 || size_t(e.defno) >= d_.EntBlockDef.size()) {
        ++out_.Hidden;  // an insertion of a definition the drawing does not hold
        continue;
      }
      const TCounts& c = defCounts_[size_t(e.defno)];
      if (!shown[i] || inserted + c.Total() > kMaxInsertedElements) {
        Hide(c);
        continue;
      }
      inserted += c.Total();
      const TEntJwwBlockDef& def = d_.EntBlockDef[size_t(e.defno)];
      const TPlace at{TAffine{e.r1, e.r2, e.r3, e.r4, e.x, e.y}, false, true};
      DrawList({def.mLine, def.mEnko, def.mTen, def.mMoji, def.mSunpo, def.mSolid}, at);
    }
  }

  void Line(const TEntJwwLine& e, const TPlace& at) {
    const TPoint2 a = at.M.Apply({e.start_x, e.start_y}), b = at.M.Apply({e.end_x, e.end_y});
    if (!Finite(a) || !Finite(b)) {
      ++out_.Hidden;
      return;
    }
    out_.Lines.push_back({a, b, Pen(e.att)});
    out_.Extents.Add(a);
    out_.Extents.Add(b);
  }

  void Arc(const TEntJwwEnko& e, const TPlace& at) {
    TDrawArc a;
    const double r = e.dHankei, f = e.dHenpeiRitsu;
    const double c = std::cos(e.radKatamukiKaku), s = std::sin(e.radKatamukiKaku);
    a.Centre = at.M.Apply({e.start_x, e.start_y});
    a.U = at.M.Linear({r * c, r * s});
    a.V = at.M.Linear({-r * f * s, r * f * c});
    a.Full = e.bZenEnFlg != 0;
    a.Start = e.radKaishiKaku;
    a.Sweep = a.Full ? 2 * kPi : e.radEnkoKaku;
    if (!Finite(a.Centre) || !Finite(a.U) || !Finite(a.V) || !std::isfinite(a.Start) ||
        !std::isfinite(a.Sweep)) {
      ++out_.Hidden;
      return;
    }
    a.pen = Pen(e.att);
    out_.Arcs.push_back(a);
    out_.Extents.Add(ArcExtents(a));
  }

  void Point(const TEntJwwTen& e, const TPlace& at, bool temporary) {
    if (!ShowPoint(e, temporary)) return;
    const TPoint2 p = at.M.Apply({e.start_x, e.start_y});
    if (!Finite(p)) {
      ++out_.Hidden;
      return;
    }
    out_.Points.push_back({p, Pen(e.att), temporary || e.bKariten != 0});
    out_.Extents.Add(p);
  }

  // The corners in the order start, end, DPoint2, DPoint3: the corpus's solids are
  // triangles stored with DPoint3 on the start point, which any order draws alike.
  void Solid(const TEntJwwSolid& e, const TPlace& at) {
    const TRgb colour = e.att.nPenColor == 10 ? FromColorRef(e.Color) : Colour(e.att.nPenColor);
    if (e.att.nPenStyle == kArcSolidStyle) return Fan(e, at, colour);
    TDrawSolid s;
    s.p[0] = at.M.Apply({e.start_x, e.start_y});
    s.p[1] = at.M.Apply({e.end_x, e.end_y});
    s.p[2] = at.M.Apply({e.DPoint2_x, e.DPoint2_y});
    s.p[3] = at.M.Apply({e.DPoint3_x, e.DPoint3_y});
    s.Color = colour;
    AddSolid(s);
  }
  void Fan(const TEntJwwSolid& e, const TPlace& at, TRgb colour) {
    const int n = FanPieces(e);
    const double r = e.end_x, f = e.end_y;
    const double c = std::cos(e.DPoint2_x), s = std::sin(e.DPoint2_x);
    const TPoint2 centre{e.start_x, e.start_y}, u{r * c, r * s}, v{-r * f * s, r * f * c};
    const double start = e.DPoint2_y, sweep = std::clamp(e.DPoint3_x, -2 * kPi, 2 * kPi);
    auto on = [&](int i) {
      const double t = start + sweep * i / n;
      return at.M.Apply(Plus(centre, Plus(Times(u, std::cos(t)), Times(v, std::sin(t)))));
    };
    TDrawSolid piece;
    piece.Color = colour;
    piece.p[0] = at.M.Apply(centre);
    TPoint2 prev = on(0);
    for (int i = 1; i <= n; ++i) {
      const TPoint2 next = on(i);
      piece.p[1] = prev;
      piece.p[2] = piece.p[3] = next;
      AddSolid(piece);
      prev = next;
    }
  }
  void AddSolid(const TDrawSolid& s) {
    for (const TPoint2& p : s.p)
      if (!Finite(p)) {
        ++out_.Hidden;
        return;
      }
    out_.Solids.push_back(s);
    for (const TPoint2& p : s.p) out_.Extents.Add(p);
  }

  // A text at its stored place and sizes, mapped. Coordinates and the sizes dSizeX, dSizeY
  // and dKankaku are millimetres on paper, whatever the layer group's scale (adScale): of
  // the corpus's 1662 texts 1397 store their end point exactly at Start + TextRunLength
  // along degKakudo, in groups of scale 50, 100 and 200 alike, and 54 store no end (end ==
  // start). The rest differ by a few per cent (control sequences such as "^8", spacing
  // around full-width spaces, proportional digits), so the stored end is drawn when there
  // is one, and the run's length only where there is none.
  void Text(const TEntJwwMoji& e, const TPlace& at, TSource source) {
    if (IsSettingsText(e)) {
      ++out_.Hidden;
      return;
    }
    if (IsImageRef(e.str)) return Image(e, at);
    const double a = e.degKakudo * kDeg;
    const TPoint2 dir{std::cos(a), std::sin(a)}, start{e.start_x, e.start_y};
    TPoint2 end{e.end_x, e.end_y};
    if (end == start) end = Plus(start, Times(dir, TextRunLength(e.str, e.dSizeX, e.dKankaku)));
    TDrawText t;
    t.Start = at.M.Apply(start);
    t.End = at.M.Apply(end);
    if (at.Identity) {
      t.SizeX = e.dSizeX;
      t.SizeY = e.dSizeY;
      t.Spacing = e.dKankaku;
      t.AngleDeg = e.degKakudo;
    } else {
      const TPoint2 md = at.M.Linear(dir);
      const double len = std::hypot(md.x, md.y);
      const double det = std::fabs(at.M.r1 * at.M.r4 - at.M.r2 * at.M.r3);
      t.SizeX = e.dSizeX * len;
      t.Spacing = e.dKankaku * len;
      t.SizeY = len > 0 ? e.dSizeY * det / len : NAN;
      t.AngleDeg = std::atan2(md.y, md.x) / kDeg;
    }
    if (!Finite(t.Start) || !Finite(t.End) || !std::isfinite(t.SizeX) || !std::isfinite(t.SizeY) ||
        !std::isfinite(t.Spacing) || !std::isfinite(t.AngleDeg)) {
      ++out_.Hidden;
      return;
    }
    t.font = Font(e.strFontName);
    t.Vertical = !e.strFontName.empty() && e.strFontName[0] == u'@';
    t.Color = Colour(e.att.nPenColor);
    t.Source = source;
    t.Str = e.str;
    TPoint2 box[4];
    t.Box(box);
    for (const TPoint2& p : box) out_.Extents.Add(p);
    out_.Texts.push_back(std::move(t));
  }

  void Image(const TEntJwwMoji& e, const TPlace& at) {
    const TImageRef r = ParseImageRef(e.str);
    const double a = e.degKakudo * kDeg;
    const TPoint2 dir{std::cos(a), std::sin(a)}, up{-dir.y, dir.x}, start{e.start_x, e.start_y};
    TDrawImage im;
    im.p[0] = at.M.Apply(start);
    im.p[1] = at.M.Apply(Plus(start, Times(dir, r.Width)));
    im.p[2] = at.M.Apply(Plus(Plus(start, Times(dir, r.Width)), Times(up, r.Height)));
    im.p[3] = at.M.Apply(Plus(start, Times(up, r.Height)));
    for (const TPoint2& p : im.p)
      if (!Finite(p)) {
        ++out_.Hidden;
        return;
      }
    auto it = images_.find(ImageKey(r.Name));
    im.Image = it == images_.end() ? -1 : it->second;
    im.Name = r.Name;
    for (const TPoint2& p : im.p) out_.Extents.Add(p);
    out_.Images.push_back(std::move(im));
  }

  // The dimension's line and text; in SXF mode also its two extension lines, its two
  // points and its two temporary points (Kt1, Kt2).
  void Dimension(const TEntJwwSunpo& e, const TPlace& at) {
    Line(e.Sen, at);
    Text(e.Moji, at, at.Block ? TSource::BlockDimension : TSource::Dimension);
    if (e.bSxfMode == 0) return;
    Line(e.Ho1, at);
    Line(e.Ho2, at);
    Point(e.Te1, at, false);
    Point(e.Te2, at, false);
    Point(e.Kt1, at, true);
    Point(e.Kt2, at, true);
  }

  // The box of an arc: its end points and the points of the whole ellipse farthest left,
  // right, down and up that the sweep passes.
  static TExtents ArcExtents(const TDrawArc& a) {
    TExtents x;
    auto at = [&](double t) {
      return Plus(a.Centre, Plus(Times(a.U, std::cos(t)), Times(a.V, std::sin(t))));
    };
    double start = a.Start, sweep = a.Sweep;
    if (sweep < 0) {
      start += sweep;
      sweep = -sweep;
    }
    const bool whole = a.Full || sweep >= 2 * kPi;
    if (!whole) {
      x.Add(at(start));
      x.Add(at(start + sweep));
    }
    // x(t) = cx + Ux cos t + Vx sin t is extreme at t = atan2(Vx, Ux) and that + π.
    const double tx = std::atan2(a.V.x, a.U.x), ty = std::atan2(a.V.y, a.U.y);
    for (double t : {tx, tx + kPi, ty, ty + kPi}) {
      double d = std::fmod(t - start, 2 * kPi);
      if (d < 0) d += 2 * kPi;
      if (whole || d <= sweep) x.Add(at(t));
    }
    return x;
  }

  const JwEntities& d_;
  const TPenTables& t_;
  const TRenderOptions& opt_;
  TDisplayList& out_;
  std::vector<TCounts> defCounts_;
  std::unordered_map<uint64_t, uint32_t> pens_;
  std::unordered_multimap<uint64_t, uint32_t> resolved_;
  uint64_t lastKey_ = 0;
  uint32_t lastPen_ = 0;
  // Keys are views of the drawing's own font names, which outlive the build.
  std::unordered_map<std::u16string_view, uint32_t> fonts_;
  std::unordered_map<std::u16string, int32_t> images_;
};

TDisplayList Build(const JwEntities& d, const TPenTables& t, const TRenderOptions& opt) {
  TDisplayList out;
  Builder(d, t, opt, out).Run();
  return out;
}

}  // namespace

void TDrawText::Box(TPoint2 out[4]) const {
  const double a = AngleDeg * kDeg;
  const TPoint2 up{-std::sin(a) * SizeY, std::cos(a) * SizeY};
  out[0] = Start;
  out[1] = End;
  out[2] = Plus(End, up);
  out[3] = Plus(Start, up);
}

void TExtents::Add(TPoint2 p) {
  if (!Finite(p)) return;
  if (Empty) {
    MinX = MaxX = p.x;
    MinY = MaxY = p.y;
    Empty = false;
    return;
  }
  MinX = std::min(MinX, p.x);
  MaxX = std::max(MaxX, p.x);
  MinY = std::min(MinY, p.y);
  MaxY = std::max(MaxY, p.y);
}

void TExtents::Add(const TExtents& e) {
  if (e.Empty) return;
  Add(TPoint2{e.MinX, e.MinY});
  Add(TPoint2{e.MaxX, e.MaxY});
}

bool TExtents::Contains(TPoint2 p, double tolerance) const {
  return !Empty && p.x >= MinX - tolerance && p.x <= MaxX + tolerance && p.y >= MinY - tolerance &&
         p.y <= MaxY + tolerance;
}

uint32_t TDisplayList::FontIndex(const std::u16string& name) {
  auto it = std::find(Fonts.begin(), Fonts.end(), name);
  if (it != Fonts.end()) return uint32_t(it - Fonts.begin());
  Fonts.push_back(name);
  return uint32_t(Fonts.size() - 1);
}

TDisplayList BuildDisplayList(const TJwwData& d, const TRenderOptions& opt) {
  return Build(d, DrawingTables(d), opt);
}

TDisplayList BuildDisplayList(const TJwsData& d, const TRenderOptions& opt) {
  return Build(d, FigureTables(), opt);
}

// Full-width characters are SizeX wide, half-width ones (U+0000..U+007F and the
// half-width katakana U+FF61..U+FF9F) half of it, with Spacing between each two. The
// sizes are the text's own, in millimetres on paper like the coordinates (see Text above:
// the corpus's stored end points fit this rule without the layer group's scale).
double TextRunLength(const std::u16string& str, double sizeX, double spacing) {
  size_t full = 0, half = 0;
  for (size_t i = 0; i < str.size(); ++i) {
    const char16_t c = str[i];
    if (c <= 0x7F || (c >= 0xFF61 && c <= 0xFF9F)) {
      ++half;
      continue;
    }
    ++full;  // a surrogate pair is one character
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < str.size() && str[i + 1] >= 0xDC00 &&
        str[i + 1] <= 0xDFFF)
      ++i;
  }
  const size_t n = full + half;
  if (n == 0) return 0;
  return sizeX * double(full) + sizeX / 2 * double(half) + spacing * double(n - 1);
}

}  // namespace zumelto
