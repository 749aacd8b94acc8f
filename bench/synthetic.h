// The synthetic drawing of the benchmarks: a version-700 drawing of a given number of
// entities in a fixed mix, about 130 bytes an entity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/jwwbuilder.h"

namespace zumelto::bench {

using test::JwwBuilder;

// One list entry out of a fixed 20-slot pattern: 40% lines, 25% texts, 20% dimensions,
// 15% block insertions. Font names and texts are Japanese, some longer than the
// strings' inline capacity.
inline void SyntheticEntity(JwwBuilder& b, uint32_t i) {
  static const std::u16string kFonts[] = {u"ＭＳ ゴシック", u"ＭＳ 明朝", u"ＭＳ Ｐゴシック",
                                          u"Arial"};
  static const std::u16string kTexts[] = {u"平面図", u"立面図 S=1:100", u"寝室",
                                          u"Ｗ＝９００ 建具表 参照"};
  const double x = double(i % 1000), y = double(i / 1000);
  const uint32_t slot = i % 20;
  if (slot < 8) {
    b.Line(test::MakeLine(x, y, x + 10, y + 5));
  } else if (slot < 13) {
    auto m = test::MakeMoji(kFonts[i % 4], kTexts[(i / 4) % 4]);
    m.start_x = x;
    m.start_y = y;
    b.Moji(m);
  } else if (slot < 17) {
    TEntJwwSunpo dim{};
    dim.att = test::Attr();
    dim.Sen = test::MakeLine(x, y, x + 910, y);
    dim.Moji = test::MakeMoji(kFonts[i % 4], u"910");
    dim.Ho1 = dim.Ho2 = dim.Sen;
    b.Sunpo(dim);
  } else {
    b.Block(test::MakeBlock(i % 4, x, y, 1.0, 0.5));
  }
}

// With shown, every layer group and layer is shown, at 1:1, with the screen's white
// background, as the CAD program's drawings have them (for what draws the drawing); without,
// the header is all zeros, every layer hidden.
inline std::vector<uint8_t> BuildSynthetic(uint32_t entities, bool shown = false) {
  JwwBuilder b(700);
  JwwHeaderTables t;
  SizeHeaderTables(t);
  if (shown) {
    for (TEntJwwLayerGroup& g : t.EntLgrp) {
      g.anGLay = 2;
      g.adScale = 1;
    }
    for (TEntJwwLayer& l : t.EntLay) l.aanLay = 2;
    t.EntCol[0].aPenColor = 0xFFFFFF;
  }
  b.Header(t).Count(entities);
  for (uint32_t i = 0; i < entities; ++i) SyntheticEntity(b, i);
  // Four definitions, numbered by their position as drawings number them; the first
  // inserts the second.
  b.DefCount(4);
  for (uint32_t n = 0; n < 4; ++n) {
    b.Def(n, u"部品" + std::u16string(1, char16_t(u'１' + n)), 20);
    for (uint32_t i = 0; i < 20; ++i) {
      if (n == 0 && i == 19)
        b.Block(test::MakeBlock(1));
      else
        SyntheticEntity(b, i % 17);  // no insertions otherwise
    }
  }
  b.w().i32(0);  // no images
  return std::move(b.bytes());
}

}  // namespace zumelto::bench
