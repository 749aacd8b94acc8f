// The painter of display lists: hand-made lists painted into images, looked at pixel by pixel
// where each shape must (and must not) leave ink.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cmath>
#include <numbers>
#include <thread>

#include "app/drawingpainter.h"

using namespace zumelto;

namespace {

constexpr int kW = 200, kH = 120;
constexpr TRgb kRed = 0xFF0000, kBlue = 0x0000FF;

// Drawing units are device pixels here, y up: drawing (x, y) is pixel (x, kH - y).
QTransform PixelsUp() { return QTransform(1, 0, 0, -1, 0, kH); }

QImage Paint(const TDisplayList& list, const TPaintOptions& opt = {},
             const QTransform& toDevice = PixelsUp()) {
  QImage image(kW, kH, QImage::Format_ARGB32);
  image.fill(QColor(10, 200, 10));  // neither the background nor any ink
  QPainter painter(&image);
  PaintDisplayList(painter, list, toDevice, opt);
  painter.end();
  return image;
}

// Pixel (x, y) of the drawing, y up.
QColor At(const QImage& image, double x, double y) {
  return image.pixelColor(int(std::floor(x)), int(std::floor(kH - y)));
}

// Mostly the colour rgb (antialiased edges give some of the background).
bool Inked(const QImage& image, double x, double y, TRgb rgb) {
  const QColor c = At(image, x, y), want(QRgb(0xFF000000u | rgb));
  return std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
             std::abs(c.blue() - want.blue()) <
         200;
}

bool White(const QImage& image, double x, double y) { return At(image, x, y) == Qt::white; }

// A line of rgb passes within a pixel of (x, y): antialiased, a thin line between pixel
// centres gives two pixels half of it each.
bool InkNear(const QImage& image, double x, double y, TRgb rgb) {
  const QColor want(QRgb(0xFF000000u | rgb));
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      const QColor c = At(image, x + dx, y + dy);
      // At least half of the ink over white.
      const int off = std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                      std::abs(c.blue() - want.blue());
      const int ink =
          std::abs(255 - want.red()) + std::abs(255 - want.green()) + std::abs(255 - want.blue());
      if (2 * off <= ink + 10) return true;
    }
  return false;
}

// The bounds of the pixels inside area (device pixels) that differ from white by more than a
// faint antialiased edge; empty when there are none.
QRect InkIn(const QImage& image, const QRect& area) {
  QRect ink;
  for (int y = std::max(0, area.top()); y <= std::min(kH - 1, area.bottom()); ++y)
    for (int x = std::max(0, area.left()); x <= std::min(kW - 1, area.right()); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (765 - c.red() - c.green() - c.blue() > 120) ink |= QRect(x, y, 1, 1);
    }
  return ink;
}

// A text of the drawing's own list as the display list gives it.
TDrawText Text(TDisplayList& list, std::u16string str, TPoint2 start, double angleDeg, double size,
               const std::u16string& font = u"ＭＳ ゴシック") {
  TDrawText t;
  t.Str = std::move(str);
  t.Start = start;
  t.SizeX = t.SizeY = size;
  t.AngleDeg = angleDeg;
  const double run = TextRunLength(t.Str, t.SizeX, 0);
  const double a = angleDeg * std::numbers::pi / 180;
  t.End = {start.x + run * std::cos(a), start.y + run * std::sin(a)};
  t.font = list.FontIndex(font);
  t.Vertical = !font.empty() && font[0] == u'@';
  return t;
}

TDisplayList WithPen(TPen pen) {
  TDisplayList list;
  list.Pens.push_back(pen);
  return list;
}

}  // namespace

class TestDrawingPainter : public QObject {
  Q_OBJECT

 private slots:
  void FitTransform_data() {
    QTest::addColumn<double>("minX");
    QTest::addColumn<double>("minY");
    QTest::addColumn<double>("maxX");
    QTest::addColumn<double>("maxY");
    QTest::addColumn<bool>("widthBound");  // the width fills the room (else the height)
    QTest::newRow("wide") << 0.0 << 0.0 << 420.0 << 100.0 << true;
    QTest::newRow("tall") << -50.0 << 10.0 << 50.0 << 300.0 << false;
    QTest::newRow("a horizontal line") << 5.0 << 7.0 << 15.0 << 7.0 << true;
    QTest::newRow("a vertical line") << 3.0 << -1e5 << 3.0 << 1e5 << false;
  }
  void FitTransform() {
    QFETCH(double, minX);
    QFETCH(double, minY);
    QFETCH(double, maxX);
    QFETCH(double, maxY);
    QFETCH(bool, widthBound);
    TExtents e;
    e.MinX = minX, e.MinY = minY, e.MaxX = maxX, e.MaxY = maxY, e.Empty = false;
    const QRectF target(10, 20, 300, 200);
    const QTransform t = zumelto::FitTransform(e, target, 8);
    const QRectF room = target.adjusted(8, 8, -8, -8);
    const QPointF bottomLeft = t.map(QPointF(minX, minY)), topRight = t.map(QPointF(maxX, maxY));
    // y upwards becomes y downwards; the extents centred in the room and inside it.
    QVERIFY(bottomLeft.y() >= topRight.y());
    const QPointF centre = t.map(QPointF((minX + maxX) / 2, (minY + maxY) / 2));
    QVERIFY(QLineF(centre, target.center()).length() < 1e-6);
    const QRectF fitted = QRectF(bottomLeft, topRight).normalized();
    const QRectF loose = room.adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
    QVERIFY(loose.contains(fitted.topLeft()) && loose.contains(fitted.bottomRight()));
    if (widthBound)
      QCOMPARE(fitted.width(), room.width());
    else
      QCOMPARE(fitted.height(), room.height());
    QCOMPARE(t.m11(), -t.m22());  // the same scale both ways
  }

  // Nothing to fit: the drawing's origin at the target's centre, one unit a pixel.
  void FitTransformOfNothing() {
    const QRectF target(0, 0, 100, 50);
    TExtents nan;
    nan.Empty = false;
    nan.MaxX = std::nan("");
    for (const TExtents& e : {TExtents{}, nan}) {
      const QTransform t = zumelto::FitTransform(e, target);
      QCOMPARE(t.map(QPointF(0, 0)), QPointF(50, 25));
      QCOMPARE(t.map(QPointF(1, 1)), QPointF(51, 24));
    }
  }

  void BackgroundFillsTheDevice() {
    TDisplayList list;
    list.Background = 0x000080;
    const QImage filled = Paint(list);
    QCOMPARE(filled.pixelColor(0, 0), QColor(0, 0, 128));
    QCOMPARE(filled.pixelColor(kW - 1, kH - 1), QColor(0, 0, 128));
    TPaintOptions none;
    none.Background = false;
    QCOMPARE(Paint(list, none).pixelColor(5, 5), QColor(10, 200, 10));
  }

  // A line is as wide as its pen in pixels whatever the zoom, and at least one pixel.
  void LineWidths_data() {
    QTest::addColumn<int>("widthDots");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("pixels");
    QTest::newRow("thinnest") << 0 << 1.0 << 1;
    QTest::newRow("one") << 1 << 1.0 << 1;
    QTest::newRow("three") << 3 << 1.0 << 3;
    QTest::newRow("three zoomed in") << 3 << 4.0 << 3;
    QTest::newRow("three zoomed out") << 3 << 0.25 << 3;
  }
  void LineWidths() {
    QFETCH(int, widthDots);
    QFETCH(double, zoom);
    QFETCH(int, pixels);
    TDisplayList list = WithPen({kRed, uint16_t(widthDots)});
    // Across the image at pixel row 60 whatever the zoom about the image's centre.
    const QTransform toDevice = QTransform::fromTranslate(-kW / 2.0, -kH / 2.0) *
                                QTransform::fromScale(zoom, zoom) *
                                QTransform::fromTranslate(kW / 2.0, kH / 2.0);
    const double y = (60.5 - kH / 2.0) / zoom + kH / 2.0;
    const double x0 = kW / 2.0 - kW / zoom, x1 = kW / 2.0 + kW / zoom;
    list.Lines.push_back({{x0, kH - y}, {x1, kH - y}, 0});
    const QImage image = Paint(list, {}, PixelsUp() * toDevice);
    int inked = 0;
    for (int row = 0; row < kH; ++row)
      if (Inked(image, 100, kH - row - 0.5, kRed)) ++inked;
    QCOMPARE(inked, pixels);
  }

  // The 32 bits of the pattern, most significant first, each PitchDots long.
  void DashPatterns_data() {
    QTest::addColumn<uint32_t>("pattern");
    QTest::addColumn<int>("pitch");
    QTest::newRow("half on, half off") << 0xFFFF0000u << 1;
    QTest::newRow("starting with a gap") << 0x0000FFFFu << 1;
    QTest::newRow("dots, pitch 2") << 0xCCCCCCCCu << 2;
    QTest::newRow("dash dot") << 0xFFF0F0F0u << 3;
  }
  void DashPatterns() {
    QFETCH(uint32_t, pattern);
    QFETCH(int, pitch);
    TDisplayList list = WithPen({kBlue, 1, pattern, uint16_t(pitch)});
    list.Lines.push_back({{0, 40.5}, {kW, 40.5}, 0});
    const QImage image = Paint(list);
    for (int x = 0; x < kW; ++x) {
      const int bit = (x / pitch) % 32;
      const bool drawn = (pattern >> (31 - bit)) & 1u;
      QVERIFY2(Inked(image, x + 0.5, 40.5, kBlue) == drawn, qPrintable(QString::number(x)));
    }
  }

  void NothingDrawnPattern() {
    TDisplayList list = WithPen({kBlue, 1, 0, 1});
    list.Lines.push_back({{0, 40.5}, {kW, 40.5}, 0});
    const QImage image = Paint(list);
    for (int x = 0; x < kW; x += 7) QVERIFY(White(image, x + 0.5, 40.5));
  }

  // Circles, arcs and ellipses through their conjugate half-axes, on the curve exactly.
  void Arcs() {
    TDisplayList list = WithPen({kRed, 1});
    const TPoint2 c{100, 60};
    // A whole circle of radius 40.
    list.Arcs.push_back({c, {40, 0}, {0, 40}, 0, 2 * std::numbers::pi, true, 0});
    const QImage circle = Paint(list);
    for (int deg = 0; deg < 360; deg += 15) {
      const double t = deg * std::numbers::pi / 180;
      QVERIFY2(InkNear(circle, c.x + 40 * std::cos(t), c.y + 40 * std::sin(t), kRed),
               qPrintable(QString::number(deg)));
      QVERIFY(White(circle, c.x + 35 * std::cos(t), c.y + 35 * std::sin(t)));
      QVERIFY(White(circle, c.x + 45 * std::cos(t), c.y + 45 * std::sin(t)));
    }
    // The upper half only (y up: counter-clockwise from the right).
    list.Arcs = {{c, {40, 0}, {0, 40}, 0, std::numbers::pi, false, 0}};
    const QImage upper = Paint(list);
    QVERIFY(InkNear(upper, c.x, c.y + 40, kRed));
    QVERIFY(White(upper, c.x, c.y - 40));
    // A negative sweep goes the other way.
    list.Arcs = {{c, {40, 0}, {0, 40}, 0, -std::numbers::pi / 2, false, 0}};
    const QImage quarter = Paint(list);
    QVERIFY(InkNear(quarter, c.x + 40 * std::cos(-0.7), c.y + 40 * std::sin(-0.7), kRed));
    QVERIFY(White(quarter, c.x, c.y + 40));
    // A slanted ellipse: U and V at 45 degrees to each other, both ends on the curve.
    list.Arcs = {{c, {50, 0}, {20, 30}, 0, 2 * std::numbers::pi, true, 0}};
    const QImage slanted = Paint(list);
    for (const TPoint2 p : {TPoint2{150, 60}, TPoint2{120, 90}, TPoint2{50, 60}, TPoint2{80, 30}})
      QVERIFY(InkNear(slanted, p.x, p.y, kRed));
    QVERIFY(White(slanted, 100, 90));
  }

  void SolidsPointsAndImages() {
    TDisplayList list = WithPen({kBlue, 1});
    list.Solids.push_back({{{10, 10}, {60, 10}, {60, 50}, {10, 50}}, kRed});
    // A triangle: two corners the same.
    list.Solids.push_back({{{100, 10}, {160, 10}, {100, 70}, {100, 70}}, kBlue});
    list.Points.push_back({{180.5, 100.5}, 0});
    list.Images.push_back({{{10, 70}, {60, 70}, {60, 110}, {10, 110}}, -1, u""});
    const QImage image = Paint(list);
    QVERIFY(Inked(image, 35, 30, kRed));
    QVERIFY(Inked(image, 110, 20, kBlue));
    QVERIFY(White(image, 150, 60));  // beyond the triangle's long side
    QVERIFY(Inked(image, 180.5, 100.5, kBlue));
    QVERIFY(White(image, 185.5, 100.5));
    // The frame of the image, crossed, empty between.
    QVERIFY(!White(image, 10.5, 90));
    QVERIFY(!White(image, 35, 90));
    QVERIFY(White(image, 45, 85));
  }

  // A bound image that Qt decodes is drawn into its frame, the right way up: its top left
  // at the frame's top left (drawing y goes up, the picture's down). One it cannot decode,
  // a gzip-packed one as Jw_cad keeps most, shows the crossed frame.
  void PicturesOfBoundImagesFillTheirFrames() {
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) picture.setPixelColor(x, y, QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    TBindImageType packed{u"site.jpg.gz", 5, {0x1F, 0x8B, 8, 0, 0}};
    TBindImageType plain{u"plan.png", int32_t(png.size()), {png.begin(), png.end()}};
    TBindImageType junk{u"junk.bmp", 3, {1, 2, 3}};
    const std::vector<QImage> pictures = DecodeBoundImages({packed, plain, junk, {}});
    QCOMPARE(pictures.size(), size_t(4));
    QVERIFY(pictures[0].isNull() && pictures[2].isNull() && pictures[3].isNull());
    QCOMPARE(pictures[1].size(), QSize(40, 20));

    TDisplayList list;
    list.Images.push_back({{{20, 20}, {100, 20}, {100, 60}, {20, 60}}, 1, u"plan.png"});
    list.Images.push_back({{{120, 20}, {180, 20}, {180, 60}, {120, 60}}, 0, u"site.jpg.gz"});
    TPaintOptions opt;
    opt.Pictures = &pictures;
    const QImage image = Paint(list, opt);
    QVERIFY(Inked(image, 30, 55, kBlue));  // top left
    QVERIFY(Inked(image, 90, 55, kRed));   // top right
    QVERIFY(Inked(image, 30, 25, kRed));   // bottom left
    QVERIFY(White(image, 150, 52));        // crossed, empty between
    QVERIFY(!White(image, 150, 40));
  }

  // A text fills its box from Start to End, in its angle: stretched to the run, never
  // beyond the box.
  void TextsFillTheirBoxes_data() {
    QTest::addColumn<double>("angle");
    QTest::addColumn<QRect>("box");  // device pixels
    // Four full-width characters 20 high from (20, 30): 80 long.
    QTest::newRow("horizontal") << 0.0 << QRect(20, kH - 50, 80, 20);
    QTest::newRow("upwards") << 90.0 << QRect(0, kH - 110, 20, 80);
  }
  void TextsFillTheirBoxes() {
    QFETCH(double, angle);
    QFETCH(QRect, box);
    TDisplayList list;
    list.Texts.push_back(Text(list, u"平面詳細", {20, 30}, angle, 20));
    if (angle != 0) list.Texts.back().Start = {20, 30}, list.Texts.back().End = {20, 110};
    const QImage image = Paint(list);
    const QRect ink = InkIn(image, image.rect());
    QVERIFY(!ink.isEmpty());
    // Along the run within two pixels; across it within a quarter of the height, as far as
    // the fonts of one system and another place their glyphs differently in the line.
    const int slackX = std::abs(angle) < 1 ? 2 : 5, slackY = std::abs(angle) < 1 ? 5 : 2;
    QVERIFY2(box.adjusted(-slackX, -slackY, slackX, slackY).contains(ink),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height())));
    // The characters cover most of the run.
    const bool across = angle == 0;
    QVERIFY((across ? ink.width() : ink.height()) > 0.85 * (across ? box.width() : box.height()));
    // Stretched to a run twice as long, the ink goes twice as far.
    if (across) {
      list.Texts.back().End = {180, 30};
      const QRect wide = InkIn(Paint(list), QRect(0, 0, kW, kH));
      QVERIFY(wide.right() > 165 && wide.right() <= 182);
    }
  }

  // "@" fonts: characters upright one below the other down the run. A run of "一" shows
  // three flat strokes in a column, not one long stroke along the run.
  void VerticalTextsStandUpright() {
    TDisplayList list;
    TDrawText t = Text(list, u"一一一", {90, 110}, -90, 24, u"@ＭＳ 明朝");
    QVERIFY(t.Vertical);
    list.Texts.push_back(t);
    const QImage image = Paint(list);
    const QRect ink = InkIn(image, image.rect());
    // Down from Start, in the column to its right that the box spans.
    QVERIFY(ink.top() >= kH - 110 - 2 && ink.bottom() <= kH - 110 + 72 + 2);
    QVERIFY(ink.left() >= 90 - 2 && ink.right() <= 90 + 24 + 2);
    int strokes = 0;
    bool inStroke = false;
    for (int y = ink.top(); y <= ink.bottom() + 1; ++y) {
      const bool inked = !InkIn(image, QRect(ink.left(), y, ink.width(), 1)).isEmpty();
      if (inked && !inStroke) ++strokes;
      inStroke = inked;
    }
    QCOMPARE(strokes, 3);
    const QRect first = InkIn(image, QRect(0, 0, kW, kH - 110 + 24));
    QVERIFY(first.width() > 3 * first.height());
  }

  // Texts smaller than TextBoxBelowPx are their boxes; marked texts are outlined in
  // MarkColor, the others not.
  void SmallTextsAsBoxesAndMarks() {
    TDisplayList list;
    list.Texts.push_back(Text(list, u"ab", {20, 20}, 0, 20));
    list.Texts.push_back(Text(list, u"cd", {120, 20}, 0, 20));
    for (TDrawText& t : list.Texts) t.Color = kBlue;
    TPaintOptions boxes;
    boxes.TextBoxBelowPx = 30;
    const QImage small = Paint(list, boxes);
    QVERIFY(InkNear(small, 30, 20.5, kBlue));  // the bottom edge
    QVERIFY(InkNear(small, 20.5, 30, kBlue));  // the left edge
    QVERIFY(White(small, 30, 30));             // nothing inside
    const std::vector<uint8_t> marks{0, 1};
    TPaintOptions marked;
    marked.Marked = &marks;
    marked.MarkColor = QColor(0xFF, 0, 0);
    const QImage image = Paint(list, marked);
    auto redAround = [&](int left) {
      int red = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = left; x < left + 60; ++x) {
          const QColor c = image.pixelColor(x, y);
          red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
      return red;
    };
    QCOMPARE(redAround(5), 0);
    QVERIFY(redAround(105) > 2 * (20 + 20));  // all round the box
  }

  // Nothing in the list is trusted: pens and fonts beyond the tables, coordinates that are
  // no numbers, sweeps of many turns, marks shorter than the texts.
  void HostileListsPaint() {
    TDisplayList list;
    const double nan = std::nan(""), inf = INFINITY;
    list.Lines.push_back({{0, 0}, {100, 100}, 7});
    list.Lines.push_back({{nan, 0}, {100, 100}, 0});
    list.Lines.push_back({{-inf, 0}, {inf, 0}, 0});
    list.Lines.push_back({{-1e300, 60}, {1e300, 60}, 0});
    list.Arcs.push_back({{100, 60}, {1e200, 0}, {0, 1e200}, 0, 1e30, false, 3});
    list.Arcs.push_back({{100, 60}, {20, 0}, {0, 20}, nan, 1, false, 0});
    list.Arcs.push_back({{100, 60}, {0, 0}, {0, 0}, 0, 1, true, 0});
    list.Solids.push_back({{{0, 0}, {inf, 0}, {0, nan}, {1, 1}}, kBlue});
    list.Solids.push_back({{{120, 80}, {1e300, 80}, {1e300, 1e300}, {120, 1e300}}, kRed});
    list.Points.push_back({{nan, nan}, 9});
    TDrawText t;
    t.Start = {10, 10};
    t.End = {nan, 10};
    t.SizeX = t.SizeY = 1e300;
    t.font = 42;
    t.Str = u"字";
    list.Texts.push_back(t);
    t.End = {10, 10};
    t.SizeY = 20;
    t.Vertical = true;
    list.Texts.push_back(t);
    const std::vector<uint8_t> marks{1};
    TPaintOptions opt;
    opt.Marked = &marks;
    const QImage image = Paint(list, opt);
    QVERIFY(InkNear(image, 50.5, 50.5, 0));     // the line of a pen beyond the table: black
    QVERIFY(InkNear(image, 10.5, 60.5, 0));     // the line from far away, clipped
    QVERIFY(Inked(image, 150.5, 100.5, kRed));  // the solid from far away, clipped
  }

  // Painted on a thread of its own into an image, as the thumbnails and the preview paint.
  void PaintsOffTheWindowsThread() {
    TDisplayList list = WithPen({kRed, 2, 0xF0F0F0F0u, 2});
    for (int i = 0; i < 40; ++i) {
      list.Lines.push_back({{double(i * 5), 0}, {double(kW - i * 5), double(kH)}, 0});
      list.Arcs.push_back({{100, 60}, {double(i), 0}, {0, double(i)}, 0, 2, false, 0});
    }
    const QImage here = Paint(list);
    QImage there[4];
    std::vector<std::thread> threads;
    for (QImage& image : there) threads.emplace_back([&] { image = Paint(list); });
    for (std::thread& t : threads) t.join();
    for (const QImage& image : there) QCOMPARE(image, here);
  }
};

QTEST_MAIN(TestDrawingPainter)
#include "test_drawingpainter.moc"
