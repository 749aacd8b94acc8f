// The SVG writer on display lists made by hand: a well-formed document a browser shows the
// right way up, its fonts listed, hostile names escaped, arcs exact and changed texts outlined.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "render/svg.h"
#include "support/xmlcheck.h"

namespace zumelto {
namespace {

using test::ReadXml;
using test::XmlDocument;
using test::XmlElement;

// The numbers in an attribute value, in order ("M1 -2L3e2 4" gives 1, -2, 300, 4).
std::vector<double> Numbers(const std::string& s) {
  std::vector<double> out;
  const char* p = s.c_str();
  while (*p) {
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
      char* end = nullptr;
      out.push_back(std::strtod(p, &end));
      p = end;
    } else {
      ++p;
    }
  }
  return out;
}

XmlDocument Read(const std::string& svg) {
  XmlDocument doc = ReadXml(svg);
  EXPECT_TRUE(doc.Ok()) << doc.Problem << "\n" << svg;
  return doc;
}

std::string Attr(const XmlElement* e, const std::string& name) {
  if (!e) return "(no element)";
  const auto it = e->Attributes.find(name);
  return it == e->Attributes.end() ? "(none)" : it->second;
}

TDrawText Text(const std::u16string& str, uint32_t font, TPoint2 start, double angle = 0) {
  TDrawText t;
  t.Start = start;
  const double a = angle * std::numbers::pi / 180;
  t.End = {start.x + 4 * std::cos(a), start.y + 4 * std::sin(a)};
  t.SizeX = t.SizeY = 2;
  t.AngleDeg = angle;
  t.font = font;
  t.Str = str;
  return t;
}

// 100 × 50 mm: a solid line and a dashed one, a point, a solid, an image and three texts
// in two of the three fonts.
TDisplayList Sample() {
  TDisplayList l;
  l.Pens = {{0x000000, 1, 0xFFFFFFFFu, 1}, {0xFF0000, 3, 0xFF00FF00u, 2}};
  l.Fonts = {u"ＭＳ ゴシック", u"Unused", u"@ＭＳ 明朝"};
  l.Background = 0x102030;
  l.Lines = {{{0, 0}, {100, 50}, 0}, {{0, 50}, {100, 0}, 1}};
  l.Points = {{{50, 25}, 0, false}};
  TDrawSolid s;
  s.p[0] = {0, 0}, s.p[1] = {10, 0}, s.p[2] = {10, 10}, s.p[3] = {0, 10};
  s.Color = 0x00FF00;
  l.Solids = {s};
  TDrawImage im;
  im.p[0] = {20, 20}, im.p[1] = {30, 20}, im.p[2] = {30, 30}, im.p[3] = {20, 30};
  im.Name = u"site.jpg";
  l.Images = {im};
  l.Texts = {Text(u"平面図", 0, {10, 40}), Text(u"寝室", 0, {60, 10}, 30),
             Text(u"縦書き", 2, {90, 45}, -90)};
  l.Texts[2].Vertical = true;
  l.Extents = {0, 0, 100, 50, false};
  return l;
}

TEST(XmlCheck, RefusesWhatIsNotWellFormed) {
  EXPECT_TRUE(
      ReadXml("<?xml version=\"1.0\"?>\n<!-- c --><a x=\"1\" y='&amp;&#x41;'><b/>t</a>\n").Ok());
  const char* bad[] = {
      "<a><b></a></b>",
      "<a x=1/>",
      "<a x=\"1\" x=\"2\"/>",
      "<a>&nbsp;</a>",
      "<a>&</a>",
      "<a>x < y</a>",
      "<a/><b/>",
      "<a>\x01</a>",
      "<a>&#1;</a>",
      "<a>\xEF\xBF\xBE</a>",
      "<a>\xED\xA0\x80</a>",
      "<a><!-- x -- y --></a>",
      "<a x=\"<\"/>",
      "<a>",
      "text<a/>",
      "<a><![CDATA[x]]></a>",
  };
  for (const char* doc : bad) EXPECT_FALSE(ReadXml(doc).Ok()) << doc;
}

TEST(SvgWriter, IsOneWellFormedDocumentOfEveryKindOfElement) {
  const TDisplayList list = Sample();
  TSvgOptions opt;
  opt.WidthPx = 800;
  opt.Title = u"plan.jww";
  const std::string svg = WriteSvg(list, opt);
  EXPECT_TRUE(IsWrittenSvg(svg));
  EXPECT_TRUE(IsWrittenSvg(svg.substr(0, kSvgHeadBytes)));
  const XmlDocument doc = Read(svg);
  ASSERT_FALSE(doc.Elements.empty());
  const XmlElement& root = doc.Elements[0];
  EXPECT_EQ(root.Name, "svg");
  EXPECT_EQ(Attr(&root, "xmlns"), "http://www.w3.org/2000/svg");
  EXPECT_EQ(Attr(&root, "width"), "800");
  // 100 × 50 and a margin of 2 mm all round: 104 × 54.
  EXPECT_EQ(Attr(&root, "height"), "415");
  EXPECT_EQ(Numbers(Attr(&root, "viewBox")), (std::vector<double>{-2, -52, 104, 54}));
  EXPECT_EQ(doc.All("title").at(0)->Text, "plan.jww");
  EXPECT_EQ(Attr(doc.All("rect").at(0), "fill"), "#102030");

  // Lines of one pen share a path, a new pen starts another.
  const auto paths = doc.All("path");
  ASSERT_EQ(paths.size(), 3u);  // two lines and the point
  EXPECT_EQ(Numbers(Attr(paths[0], "d")), (std::vector<double>{0, 0, 100, -50}));
  EXPECT_EQ(Attr(paths[0], "stroke"), "#000000");
  EXPECT_EQ(Attr(paths[0], "stroke-dasharray"), "(none)");
  EXPECT_EQ(Attr(paths[1], "stroke"), "#ff0000");
  EXPECT_EQ(Attr(paths[1], "stroke-width"), "3");
  EXPECT_EQ(Attr(paths[1], "stroke-dasharray"), "16 16 16 16");
  for (const XmlElement* p : paths) EXPECT_EQ(Attr(p, "vector-effect"), "non-scaling-stroke");
  EXPECT_EQ(Attr(paths[2], "stroke-linecap"), "round");

  const auto polygons = doc.All("polygon");
  ASSERT_EQ(polygons.size(), 2u);  // the solid and the image's frame
  EXPECT_EQ(Numbers(Attr(polygons[0], "points")),
            (std::vector<double>{0, 0, 10, 0, 10, -10, 0, -10}));
  EXPECT_EQ(Attr(&doc.Elements[polygons[0]->Parent], "fill"), "#00ff00");
  EXPECT_EQ(doc.All("title").at(1)->Text, "site.jpg");
  EXPECT_EQ(doc.Elements[doc.All("title").at(1)->Parent].Name, "polygon");
  EXPECT_EQ(doc.All("text").size(), 3u);
}

TEST(SvgWriter, DashesFollowThePatternFromItsFirstBit) {
  struct Case {
    uint32_t pattern;
    uint16_t pitch;
    std::string dashes;  // "(none)": a solid line
  };
  std::string alternate = "1";
  for (int i = 1; i < 32; ++i) alternate += " 1";
  const Case cases[] = {
      {0xFFFFFFFFu, 1, "(none)"},
      {0xF0000000u, 1, "4 28"},
      {0x0FFFFFFFu, 3, "0 12 84 0"},  // starts left out, ends drawn
      {0xAAAAAAAAu, 0, alternate},    // a pitch of 0 taken as 1
  };
  for (const Case& c : cases) {
    TDisplayList l;
    l.Pens = {{0, 1, c.pattern, c.pitch}};
    l.Lines = {{{0, 0}, {1, 1}, 0}};
    l.Extents = {0, 0, 1, 1, false};
    const XmlDocument doc = Read(WriteSvg(l));
    EXPECT_EQ(Attr(doc.All("path").at(0), "stroke-dasharray"), c.dashes) << std::hex << c.pattern;
  }
  TDisplayList l;  // a pattern of no bit draws nothing
  l.Pens = {{0, 1, 0, 1}};
  l.Lines = {{{0, 0}, {1, 1}, 0}};
  EXPECT_EQ(Attr(Read(WriteSvg(l)).All("path").at(0), "stroke"), "none");
}

TEST(SvgWriter, ListsTheFontsOfTheTextsAndShowsEachTextInItsFamily) {
  const XmlDocument doc = Read(WriteSvg(Sample()));
  std::vector<std::string> listed;
  for (const XmlElement* f : doc.All("font")) {
    EXPECT_EQ(doc.Elements[doc.Elements[f->Parent].Parent].Name, "metadata");
    listed.push_back(f->Text);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"ＭＳ ゴシック", "@ＭＳ 明朝"}));

  const auto texts = doc.All("text");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->Text, "平面図");
  EXPECT_EQ(Attr(texts[0], "font-family"), "'ＭＳ ゴシック'");
  EXPECT_EQ(Attr(texts[0], "font-size"), "2");
  EXPECT_EQ(Attr(texts[0], "textLength"), "4");
  EXPECT_EQ(Attr(texts[0], "lengthAdjust"), "spacingAndGlyphs");
  EXPECT_EQ(Attr(texts[0], "writing-mode"), "(none)");
  // A vertical font: the family without "@", the characters down the run.
  EXPECT_EQ(Attr(texts[2], "font-family"), "'ＭＳ 明朝'");
  EXPECT_EQ(Attr(texts[2], "writing-mode"), "tb-rl");
}

// The drawing's y axis points up, SVG's down: coordinates are turned, but a text keeps
// its characters upright and reading forwards (no mirroring scale anywhere), and turns
// the way the drawing turns it.
TEST(SvgWriter, TurnsTheYAxisWithoutMirroringTheTexts) {
  const std::string svg = WriteSvg(Sample());
  EXPECT_EQ(svg.find("scale("), std::string::npos);
  EXPECT_EQ(svg.find("matrix("), std::string::npos);
  const XmlDocument doc = Read(svg);
  const auto texts = doc.All("text");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(Attr(texts[0], "transform"), "translate(10 -40) rotate(0)");
  // 30° counter-clockwise in the drawing is 30° counter-clockwise on the screen.
  EXPECT_EQ(Attr(texts[1], "transform"), "translate(60 -10) rotate(-30)");
  // The baseline a little above the box's bottom, inside the box.
  const double y = Numbers(Attr(texts[0], "y")).at(0);
  EXPECT_LT(y, 0);
  EXPECT_GT(y, -1);
  // A vertical text running down the page stands in an upright frame.
  EXPECT_EQ(Attr(texts[2], "transform"), "translate(90 -45) rotate(0)");
}

// An ellipse is exact: the arc's ends are the points of the list's parametrisation, and
// its radii and tilt those of the ellipse with conjugate half-axes U and V: for any U, V
// the radii give the same area (|det[U V]|) and the same sum of squares (|U|² + |V|²).
TEST(SvgWriter, ArcsAreExactEllipticalArcs) {
  struct Case {
    TPoint2 u, v;
    double start, sweep;
    bool full;
    int arcs, large, positive;
  } cases[] = {
      {{5, 0}, {0, 5}, 0, std::numbers::pi / 2, false, 1, 0, 0},  // quarter circle
      {{4 * std::cos(0.5), 4 * std::sin(0.5)},
       {-2 * std::sin(0.5), 2 * std::cos(0.5)},
       1,
       4,
       false,
       1,
       1,
       0},                                                        // tilted, flattened, large
      {{3, 1}, {1, 2}, 0.3, -1, false, 1, 0, 1},                  // sheared, clockwise
      {{3, 0}, {0, -3}, 0, 2 * std::numbers::pi, true, 2, 0, 1},  // mirrored by its block
  };
  for (const Case& c : cases) {
    TDisplayList l;
    TDrawArc a;
    a.Centre = {10, 20};
    a.U = c.u;
    a.V = c.v;
    a.Start = c.start;
    a.Sweep = c.sweep;
    a.Full = c.full;
    l.Arcs = {a};
    l.Extents = {0, 0, 20, 30, false};
    const std::vector<double> d = Numbers(Attr(Read(WriteSvg(l)).All("path").at(0), "d"));
    ASSERT_EQ(d.size(), 2u + 7u * size_t(c.arcs)) << c.start;
    auto at = [&](double t) {
      return TPoint2{10 + c.u.x * std::cos(t) + c.v.x * std::sin(t),
                     -(20 + c.u.y * std::cos(t) + c.v.y * std::sin(t))};
    };
    EXPECT_NEAR(d[0], at(c.start).x, 1e-6);
    EXPECT_NEAR(d[1], at(c.start).y, 1e-6);
    const TPoint2 end = at(c.start + c.sweep);
    EXPECT_NEAR(d.end()[-2], end.x, 1e-6);
    EXPECT_NEAR(d.end()[-1], end.y, 1e-6);
    const double rx = d[2], ry = d[3];
    EXPECT_NEAR(rx * ry, std::abs(c.u.x * c.v.y - c.u.y * c.v.x), 1e-6);
    EXPECT_NEAR(rx * rx + ry * ry, c.u.x * c.u.x + c.u.y * c.u.y + c.v.x * c.v.x + c.v.y * c.v.y,
                1e-6);
    EXPECT_EQ(d[5], c.large);
    EXPECT_EQ(d[6], c.positive);
  }
}

TEST(SvgWriter, EscapesHostileNamesAndDropsWhatXmlCannotHold) {
  const std::u16string hostile = u"</text><script>alert(\"x&y\")</script>'\x01\x1F\uFFFE\uFFFF";
  std::u16string lone = u"a";
  lone += char16_t(0xD800);
  lone += u"b\U0001F600c";
  lone += char16_t(0xDC00);
  TDisplayList l;
  l.Fonts = {hostile + u"\\", lone};
  l.Texts = {Text(hostile + u"\t\n\r", 0, {0, 0}), Text(lone, 1, {0, 5})};
  TDrawImage im;
  im.Name = hostile;
  l.Images = {im};
  l.Extents = {0, 0, 10, 10, false};
  TSvgOptions opt;
  opt.Title = hostile;
  const std::string svg = WriteSvg(l, opt);
  const XmlDocument doc = Read(svg);
  EXPECT_EQ(doc.All("script").size(), 0u);
  const std::string kept = "</text><script>alert(\"x&y\")</script>'";
  const auto texts = doc.All("text");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->Text, kept + "\t\n\r");
  EXPECT_EQ(texts[1]->Text, "ab😀c");
  // The name as a CSS string: the quote and the backslash escaped there too.
  EXPECT_EQ(Attr(texts[0], "font-family"), "'</text><script>alert(\"x&y\")</script>\\'\\\\'");
  EXPECT_EQ(doc.All("title").at(0)->Text, kept);
  EXPECT_EQ(doc.All("title").at(1)->Text, kept);
  EXPECT_EQ(doc.All("font").at(0)->Text, kept + "\\");
  EXPECT_EQ(doc.All("font").at(1)->Text, "ab😀c");
}

TEST(SvgWriter, OutlinesTheMarkedTextsAlone) {
  const TDisplayList list = Sample();
  const std::vector<uint8_t> marked = {0, 1, 0};
  TSvgOptions opt;
  opt.Marked = &marked;
  const XmlDocument doc = Read(WriteSvg(list, opt));
  std::vector<const XmlElement*> outlines;
  for (const XmlElement* p : doc.All("polygon"))
    if (Attr(p, "class") == "changed") outlines.push_back(p);
  ASSERT_EQ(outlines.size(), 1u);
  TPoint2 box[4];
  list.Texts[1].Box(box);
  std::vector<double> expected;
  for (const TPoint2& p : box) expected.insert(expected.end(), {p.x, -p.y});
  const std::vector<double> points = Numbers(Attr(outlines[0], "points"));
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(points[i], expected[i], 1e-6);
  const XmlElement& group = doc.Elements[outlines[0]->Parent];
  EXPECT_NE(Attr(&group, "stroke"), "(none)");
  EXPECT_EQ(Attr(&group, "fill"), "none");

  // Without marks, or with fewer marks than texts, nothing more is outlined.
  for (const std::vector<uint8_t>& m : {std::vector<uint8_t>{}, std::vector<uint8_t>{0}}) {
    opt.Marked = &m;
    EXPECT_EQ(WriteSvg(list, opt).find("changed"), std::string::npos);
  }
}

// Coordinates that are not finite leave their element out; an empty list still makes a
// picture.
TEST(SvgWriter, LeavesOutWhatCannotBeDrawn) {
  TDisplayList l;
  const double nan = std::nan(""), inf = INFINITY;
  l.Lines = {{{nan, 0}, {1, 1}, 0}, {{0, 0}, {1, 1}, 7}};  // pen 7: none such, a thin black one
  l.Texts = {Text(u"x", 0, {inf, 0}), Text(u"", 0, {0, 0})};
  l.Extents = {nan, 0, 1, 1, false};
  const XmlDocument doc = Read(WriteSvg(l));
  ASSERT_EQ(doc.All("path").size(), 1u);
  EXPECT_EQ(Numbers(Attr(doc.All("path")[0], "d")), (std::vector<double>{0, 0, 1, -1}));
  EXPECT_EQ(Attr(doc.All("path")[0], "stroke"), "#000000");
  EXPECT_TRUE(doc.All("text").empty());
  EXPECT_EQ(Attr(&doc.Elements[0], "viewBox"), "-1 -1 2 2");

  const XmlDocument empty = Read(WriteSvg(TDisplayList{}, TSvgOptions{0, nullptr, {}}));
  EXPECT_EQ(Attr(&empty.Elements[0], "width"), "1");
  EXPECT_EQ(Attr(&empty.Elements[0], "height"), "1");
}

}  // namespace
}  // namespace zumelto
