// The display list: what a drawing or figure shows, as plain shapes in drawing coordinates
// (millimetres on paper, y upwards), with block insertions expanded, hidden layers left out
// and every pen resolved to a colour, a width and a dash pattern from the drawing's own
// tables. The painters (the SVG writer here, the window's painter) draw it without knowing
// the file format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/jwdata.h"
#include "archive/jwsdata.h"
#include "archive/jwwdata.h"

namespace zumelto {

struct TPoint2 {
  double x = 0, y = 0;
  bool operator==(const TPoint2&) const = default;
};

// An affine map of definition coordinates to drawing coordinates: p' = M·p + (x, y) with
// M = [[r1, r2], [r3, r4]], as a block tree entry holds it.
struct TAffine {
  double r1 = 1, r2 = 0, r3 = 0, r4 = 1, x = 0, y = 0;
  TPoint2 Apply(TPoint2 p) const { return {r1 * p.x + r2 * p.y + x, r3 * p.x + r4 * p.y + y}; }
  // The matrix alone, for directions.
  TPoint2 Linear(TPoint2 v) const { return {r1 * v.x + r2 * v.y, r3 * v.x + r4 * v.y}; }
  bool operator==(const TAffine&) const = default;
};

// A colour as 0xRRGGBB.
using TRgb = uint32_t;

// A resolved pen: colour, width in dots (screen pixels at 1:1; 0 is the thinnest line) and
// the dash pattern: Pattern's 32 bits, most significant first, each drawn (1) or left out
// (0) for PitchDots dots; 0xFFFFFFFF is a solid line.
struct TPen {
  TRgb Color = 0;
  uint16_t WidthDots = 1;
  uint32_t Pattern = 0xFFFFFFFFu;
  uint16_t PitchDots = 1;
  bool operator==(const TPen&) const = default;
};

// Where an element came from, for marking and for counts.
enum class TSource : uint8_t {
  List,       // the drawing's own entity list
  Dimension,  // part of a dimension of the list
  Block,      // reached through a block insertion
  BlockDimension,
};

struct TDrawLine {
  TPoint2 a, b;
  uint32_t pen = 0;  // index into TDisplayList::Pens
};

// An arc of an ellipse: the points Centre + U·cos t + V·sin t for t from Start to Start +
// Sweep (radians; Sweep 2π for a whole one). U and V are the conjugate half-axes after the
// insertions' transforms: for a circle of radius r, tilt τ and flattening f in the list,
// U = r·(cos τ, sin τ) and V = r·f·(−sin τ, cos τ).
struct TDrawArc {
  TPoint2 Centre, U, V;
  double Start = 0, Sweep = 0;
  bool Full = false;
  uint32_t pen = 0;
};

struct TDrawPoint {
  TPoint2 p;
  uint32_t pen = 0;
  bool Temporary = false;  // a construction point (仮点): the CAD program does not print it
};

// A filled quadrilateral (a triangle when two corners coincide), in its own colour.
struct TDrawSolid {
  TPoint2 p[4];
  TRgb Color = 0;
};

// A text as the CAD program lays it out: the run from Start to End (the stored end point,
// or the one its characters give when the file stores none) at Angle, characters SizeX
// wide (a full-width one; half-width ones take half) and SizeY high with Spacing between
// them, all in drawing units after the insertions' transforms.
struct TDrawText {
  TPoint2 Start, End;
  double SizeX = 0, SizeY = 0, Spacing = 0;
  double AngleDeg = 0;
  uint32_t font = 0;      // index into TDisplayList::Fonts: the name as stored, "@" included
  bool Vertical = false;  // the font is named with a leading "@": characters stand upright
                          // down the run
  TRgb Color = 0;
  TSource Source = TSource::List;
  std::u16string Str;
  // The corners of the text's box, counter-clockwise from Start: Start, End, End + up,
  // Start + up, with up SizeY long at right angles to the run.
  void Box(TPoint2 out[4]) const;
};

// A bound image's frame; Image is its index in the drawing's BindImage (-1 when the
// drawing holds none of that name), Name the name the text refers to.
struct TDrawImage {
  TPoint2 p[4];  // bottom left, bottom right, top right, top left
  int32_t Image = -1;
  std::u16string Name;
};

struct TExtents {
  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  bool Empty = true;
  void Add(TPoint2 p);
  void Add(const TExtents& e);
  bool Contains(TPoint2 p, double tolerance = 0) const;
  double Width() const { return Empty ? 0 : MaxX - MinX; }
  double Height() const { return Empty ? 0 : MaxY - MinY; }
};

struct TDisplayList {
  std::vector<TPen> Pens;
  std::vector<std::u16string> Fonts;  // each name once, in the order first met
  TRgb Background = 0xFFFFFF;
  std::vector<TDrawSolid> Solids;  // drawn first, under the rest
  std::vector<TDrawImage> Images;
  std::vector<TDrawLine> Lines;
  std::vector<TDrawArc> Arcs;
  std::vector<TDrawPoint> Points;
  // In a fixed order: the list's texts (EntMoji), its dimensions' texts (EntSunpo), then per
  // block tree entry its definition's texts and dimensions' texts; hidden texts, texts that
  // cannot be drawn and image references (in Images) are left out.
  std::vector<TDrawText> Texts;
  TExtents Extents;  // of everything drawn
  // Elements left out: on hidden layers or groups, not drawable (no finite coordinates,
  // an insertion of a definition the drawing lacks), or past kMaxInsertedElements.
  size_t Hidden = 0;

  size_t Elements() const {
    return Solids.size() + Images.size() + Lines.size() + Arcs.size() + Points.size() +
           Texts.size();
  }
  // The index of font name in Fonts, added when new.
  uint32_t FontIndex(const std::u16string& name);
};

// At most this many elements come from block insertions; the instances past it are
// counted in Hidden, so that a small file inserting a large definition many times cannot
// take unbounded memory.
inline constexpr size_t kMaxInsertedElements = 2'000'000;

struct TRenderOptions {
  bool TemporaryPoints = false;  // draw construction points as the screen does
};

// The display list of a loaded drawing or figure (the block tree built, as a load leaves
// it). Never fails: what the drawing holds that cannot be drawn is counted in Hidden.
TDisplayList BuildDisplayList(const TJwwData& d, const TRenderOptions& opt = {});
TDisplayList BuildDisplayList(const TJwsData& d, const TRenderOptions& opt = {});

// Where a text's characters would end when laid out from start with the stored sizes: the
// run's length is the sum of the characters' widths (SizeX for a full-width character,
// half of it for a half-width one) and Spacing between each two.
double TextRunLength(const std::u16string& str, double sizeX, double spacing);

}  // namespace zumelto
