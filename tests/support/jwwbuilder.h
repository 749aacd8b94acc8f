// Builds small JWW and JWS byte images in memory for tests: a drawing's header of any
// version or a figure's, entity lists with class tags, block definitions and an image
// section.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archiveout.h"
#include "archive/bytes.h"
#include "archive/entitykinds.h"
#include "archive/header.h"
#include "archive/primitives.h"
#include "archive/recordio.h"

namespace zumelto::test {

// What a figure's header holds after its signature, filler and version: the base point,
// the scales of the 16 layer groups, then six integers and ten doubles (dmy01 to dmy06,
// dmy11 to dmy16, Mx1, My1, Mx2 and My2).
struct FigureFields {
  double baseX = 0, baseY = 0;
  std::array<double, 16> scales = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::array<int32_t, 6> ints{};
  std::array<double, 10> doubles{};
};

class JwwBuilder {
 public:
  explicit JwwBuilder(int ver, int opt = 0) : ver_(ver), opt_(opt), io_(w_, ver, opt) {}

  int ver() const { return ver_; }
  ByteWriter& w() { return w_; }
  ArchiveOut& io() { return io_; }
  std::vector<uint8_t>& bytes() { return w_.buffer(); }

  // A header with default values, or with the given record and tables.
  JwwBuilder& Header() {
    JwwHeaderTables t;
    SizeHeaderTables(t);
    return Header(t);
  }
  JwwBuilder& Header(JwwHeaderTables& t) {
    HeaderFields(io_, t);
    return *this;
  }
  // A figure's header instead, its 452 bytes written one by one.
  JwwBuilder& FigureHeader(const FigureFields& f = {}) {
    w_.bytes(std::vector<uint8_t>{'J', 'w', 's', 'D', 'a', 't', 'a'});
    w_.fill(0x2E, 193);
    w_.i32(ver_);
    w_.f64(f.baseX);
    w_.f64(f.baseY);
    for (double s : f.scales) w_.f64(s);
    for (int32_t v : f.ints) w_.i32(v);
    for (double v : f.doubles) w_.f64(v);
    return *this;
  }

  JwwBuilder& Count(uint32_t n) {
    WriteArchiveCount(w_, n);
    return *this;
  }
  // Block-definition count as the definition list stores it.
  JwwBuilder& DefCount(uint32_t n) {
    if (n >= 0xFFFF) {
      w_.u16(0xFFFF);
      w_.u32(n);
    } else {
      w_.u16(uint16_t(n));
    }
    return *this;
  }

  // Class tag for an object of kind: a new class the first time, a reference after.
  JwwBuilder& Tag(int kind) {
    if (classIndex_[kind] == 0) {
      WriteNewClassTag(w_, uint16_t(ver_), ClassName(kind));
      classIndex_[kind] = mapIndex_++;
    } else {
      WriteClassRef(w_, classIndex_[kind]);
    }
    return *this;
  }
  uint32_t mapIndex() const { return mapIndex_; }

  JwwBuilder& Line(TEntJwwLine e) {
    return Obj(kEntLine, [&] { LineFields(io_, e); });
  }
  JwwBuilder& Enko(TEntJwwEnko e) {
    return Obj(kEntEnko, [&] { EnkoFields(io_, e); });
  }
  JwwBuilder& Ten(TEntJwwTen e) {
    return Obj(kEntTen, [&] { TenFields(io_, e, 0.0); });
  }
  JwwBuilder& Moji(TEntJwwMoji e) {
    return Obj(kEntMoji, [&] { MojiFields(io_, e, true); });
  }
  // A text whose strings are stored in Unicode form, whatever the builder's options.
  JwwBuilder& UnicodeMoji(TEntJwwMoji e) {
    return Obj(kEntMoji, [&] {
      ArchiveOut unicode(w_, ver_, opt_ | kFileOutUnicode);
      MojiFields(unicode, e, true);
    });
  }
  JwwBuilder& Sunpo(TEntJwwSunpo e) {
    return Obj(kEntSunpo, [&] { SunpoFields(io_, e); });
  }
  JwwBuilder& Solid(TEntJwwSolid e) {
    return Obj(kEntSolid, [&] { SolidFields(io_, e); });
  }
  JwwBuilder& Block(TEntJwwBlock e) {
    return Obj(kEntBlock, [&] { BlockFields(io_, e); });
  }

  // Block definition header: tag, fixed part, name and the entity count; the n entities
  // follow with the record calls above.
  JwwBuilder& Def(uint32_t number, const std::u16string& name, uint32_t n, uint32_t dtime = 0) {
    Tag(8);
    TEntJwwAttr a{};
    io_.attr(a, 8);
    w_.u32(number);
    w_.u32(0);  // bRefferd
    w_.u32(dtime);
    if (dtime >= 0x80000000u) w_.fill(0xEE, 8);
    WriteArchiveString(w_, name, opt_);
    WriteArchiveCount(w_, n);
    ++mapIndex_;
    return *this;
  }

  // Image section: count, then per image name, size and data.
  struct Image {
    std::u16string name;
    int32_t size;
    std::vector<uint8_t> data;
  };
  JwwBuilder& Images(const std::vector<Image>& images) {
    w_.i32(int32_t(images.size()));
    for (const auto& im : images) {
      WriteArchiveString(w_, im.name, opt_);
      w_.i32(im.size);
      w_.bytes(im.data);
    }
    return *this;
  }

  // The image count of a drawing of version 700 and later: none.
  JwwBuilder& NoImages() {
    if (ver_ >= 700) w_.i32(0);
    return *this;
  }

  // An empty but complete drawing: header, no entities, no definitions, no images.
  static std::vector<uint8_t> Empty(int ver) {
    JwwBuilder b(ver);
    b.Header().Count(0).DefCount(0).NoImages();
    return b.bytes();
  }

 private:
  template <class F>
  JwwBuilder& Obj(int kind, F body) {
    Tag(kind);
    body();
    ++mapIndex_;
    return *this;
  }

  int ver_;
  int opt_;
  ByteWriter w_;
  ArchiveOut io_;
  std::array<uint32_t, 9> classIndex_{};
  uint32_t mapIndex_ = 1;
};

// A few ready-made records.
inline TEntJwwAttr Attr(uint8_t style = 1, uint16_t color = 1, uint16_t layer = 0,
                        uint16_t group = 0) {
  TEntJwwAttr a{};
  a.nPenStyle = style;
  a.nPenColor = color;
  a.nLayer = layer;
  a.nGLayer = group;
  return a;
}
inline TEntJwwLine MakeLine(double x1, double y1, double x2, double y2) {
  TEntJwwLine e{};
  e.att = Attr();
  e.start_x = x1;
  e.start_y = y1;
  e.end_x = x2;
  e.end_y = y2;
  return e;
}
inline TEntJwwMoji MakeMoji(const std::u16string& font, const std::u16string& text) {
  TEntJwwMoji e{};
  e.att = Attr();
  e.dSizeX = e.dSizeY = 3.0;
  e.strFontName = font;
  e.str = text;
  return e;
}
inline TEntJwwBlock MakeBlock(uint32_t number, double x = 0, double y = 0, double scale = 1,
                              double rot = 0) {
  TEntJwwBlock e{};
  e.att = Attr();
  e.nNumber = number;
  e.DPKijunTen_x = x;
  e.DPKijunTen_y = y;
  e.dBairitsuX = e.dBairitsuY = scale;
  e.radKaitenKaku = rot;
  return e;
}

// A drawing of version ver with one text "x" per font given, all on layer group 0, pen 1,
// its memo and strings (opt: kFileOutUnicode) as given.
inline std::vector<uint8_t> TextDrawing(int ver, const std::vector<std::u16string>& fonts,
                                        const std::u16string& memo = u"", int opt = 0) {
  JwwBuilder b(ver, opt);
  JwwHeaderTables t;
  SizeHeaderTables(t);
  t.Enthd.strMemo = memo;
  b.Header(t).Count(uint32_t(fonts.size()));
  for (const auto& f : fonts) b.Moji(MakeMoji(f, u"x"));
  b.DefCount(0).NoImages();
  return b.bytes();
}

// A figure of version ver holding one text "y" in font.
inline std::vector<uint8_t> TextFigure(int ver, const std::u16string& font) {
  JwwBuilder b(ver);
  b.FigureHeader().Count(1).Moji(MakeMoji(font, u"y")).DefCount(0);
  return b.bytes();
}

// A version-700 drawing of n entities, several windows long for n = 30000: insertions
// of definitions numbered 9, 5 and 7 (written 0, 1, 2; one of number 8, which no
// definition has) among texts and dimensions in four fonts, from the first window to the
// last; the definitions insert each other and hold a text; one image.
inline std::vector<uint8_t> DrawingWithDefsOutOfPlace(uint32_t n) {
  const std::u16string fonts[] = {u"Arial", u"ＭＳ 明朝", u"ＭＳ ゴシック", u"Tahoma"};
  JwwBuilder b(700);
  b.Header().Count(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (i % 7 == 0) {
      b.Block(MakeBlock(i % 3 == 0 ? 9 : i % 3 == 1 ? 5 : 8, i, 1));
    } else if (i % 7 == 3) {
      TEntJwwSunpo dim{};
      dim.att = Attr();
      dim.Sen = dim.Ho1 = dim.Ho2 = MakeLine(i, 0, i + 910, 0);
      dim.Moji = MakeMoji(fonts[(i / 7) % 4], u"910");
      b.Sunpo(dim);
    } else {
      b.Moji(MakeMoji(fonts[i % 4], u"平面図 " + std::u16string(20, u'x')));
    }
  }
  b.DefCount(3);
  for (uint32_t number : {9u, 5u, 7u}) {
    b.Def(number, u"部品", 2);
    b.Block(MakeBlock(number == 9 ? 7 : 5)).Moji(MakeMoji(u"Tahoma", u"中"));
  }
  b.Images({{u"site.jpg.gz", 3, {1, 2, 3}}});
  return std::move(b.bytes());
}

}  // namespace zumelto::test
