// The synthetic drawing of the benchmarks: a version-700 drawing of a given number of
// entities in a fixed mix, about 130 bytes an entity, on layers that are all shown.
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

inline std::vector<uint8_t> BuildSynthetic(uint32_t entities) {
  JwwBuilder b(700);
  // Every layer group and layer shown and editable, as in a drawing at work, so that a
  // display list draws it all.
  JwwHeaderTables t;
  SizeHeaderTables(t);
  for (auto& g : t.EntLgrp) g.anGLay = 2;
  for (auto& l : t.EntLay) l.aanLay = 2;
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
