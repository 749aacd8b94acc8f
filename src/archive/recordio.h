// Field walks of the entity records, in file order with their version conditions,
// shared by the reader and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "archive/records.h"

namespace zumelto {

// Attribute-block and class codes: the entity kinds, and the one after them for a block
// definition.
inline constexpr int kAttrBlockDef = kEntKindCount + 1;

// Bytes of the attribute block in version ver: the pen width is stored from 351.
constexpr size_t AttrBytes(int ver) { return ver >= 351 ? 15 : 13; }

// One field of a run of fixed size, by its type.
template <class IO, class T>
void Field(IO& io, T& v) {
  if constexpr (std::is_same_v<T, double>)
    io.f64(v);
  else if constexpr (std::is_same_v<T, uint32_t>)
    io.u32(v);
  else
    io.u16(v);
}

// Fields stored one after another. A walker with fields() takes them as one run (the
// reader checks the run once, the writer makes room once); another walks them in turn.
template <class IO, class... T>
void Fields(IO& io, T&... v) {
  static_assert(((std::is_same_v<T, double> || std::is_same_v<T, uint32_t> ||
                  std::is_same_v<T, uint16_t>)&&...));
  if constexpr (requires { io.fields(v...); })
    io.fields(v...);
  else
    (Field(io, v), ...);
}

// The attribute block that starts every record. The reader decodes it from one checked
// run and the writer composes it in place (ArchiveIn::attr, WriteEntAttr); both walk this.
template <class IO>
void AttrFields(IO& io, TEntJwwAttr& a) {
  io.u32(a.lGroup);
  io.u8(a.nPenStyle);
  io.u16(a.nPenColor);
  if (io.ver >= 351) {
    io.u16(a.nPenWidth);
  } else if constexpr (IO::kReading) {
    a.nPenWidth = 0;
  }
  io.u16(a.nLayer);
  io.u16(a.nGLayer);
  io.u16(a.sFlg);
}

template <class IO>
void LineFields(IO& io, TEntJwwLine& e) {
  io.attr(e.att, kEntLine);
  Fields(io, e.start_x, e.start_y, e.end_x, e.end_y);
}

template <class IO>
void EnkoFields(IO& io, TEntJwwEnko& e) {
  io.attr(e.att, kEntEnko);
  Fields(io, e.start_x, e.start_y, e.dHankei, e.radKaishiKaku, e.radEnkoKaku, e.radKatamukiKaku,
         e.dHenpeiRitsu, e.bZenEnFlg);
}

// defaultScale: dBairitsu of a point whose optional fields are not stored (1.0 for a
// point of the drawing, 0 inside a block definition or a dimension).
template <class IO>
void TenFields(IO& io, TEntJwwTen& e, double defaultScale) {
  io.attr(e.att, kEntTen);
  Fields(io, e.start_x, e.start_y, e.bKariten);
  if (e.att.nPenStyle == 100) {
    Fields(io, e.nCode, e.radKaitenKaku, e.dBairitsu);
  } else if constexpr (IO::kReading) {
    e.nCode = 0;
    e.radKaitenKaku = 0;
    e.dBairitsu = defaultScale;
  }
}

// entityText: a text entity (its str takes the writer's image-reference options),
// as opposed to the text of a dimension.
template <class IO>
void MojiFields(IO& io, TEntJwwMoji& e, bool entityText) {
  io.attr(e.att, kEntMoji);
  Fields(io, e.start_x, e.start_y, e.end_x, e.end_y, e.nMojiShu);
  io.textSize(e.dSizeX, 3.0);
  io.textSize(e.dSizeY, 3.0);
  io.finite(e.dKankaku, 0.0);
  io.f64(e.degKakudo);
  io.str(e.strFontName);
  io.mojiStr(e.str, entityText);
}

// Inlined whole: a dimension holds eight records' walks, and their calls made a good part
// of its cost.
template <class IO>
[[gnu::flatten]] void SunpoFields(IO& io, TEntJwwSunpo& e) {
  io.attr(e.att, kEntSunpo);
  LineFields(io, e.Sen);
  MojiFields(io, e.Moji, false);
  if (io.ver >= 420) {
    io.u16(e.bSxfMode);
    LineFields(io, e.Ho1);
    LineFields(io, e.Ho2);
    TenFields(io, e.Te1, 0.0);
    TenFields(io, e.Te2, 0.0);
    TenFields(io, e.Kt1, 0.0);
    TenFields(io, e.Kt2, 0.0);
  } else if constexpr (IO::kReading) {
    // Older files have no extension: it is made from the dimension's own attributes.
    e.bSxfMode = 0;
    e.Ho1 = TEntJwwLine{};
    e.Ho1.att = e.att;
    e.Ho2 = e.Ho1;
    TEntJwwTen t{};
    t.att = e.att;
    t.att.nPenStyle = 0;
    e.Te1 = e.Te2 = e.Kt1 = e.Kt2 = t;
  }
}

template <class IO>
void SolidFields(IO& io, TEntJwwSolid& e) {
  io.attr(e.att, kEntSolid);
  Fields(io, e.start_x, e.start_y, e.end_x, e.end_y, e.DPoint2_x, e.DPoint2_y, e.DPoint3_x,
         e.DPoint3_y);
  if (e.att.nPenColor == 10) {
    io.u32(e.Color);
  } else if constexpr (IO::kReading) {
    e.Color = 0;
  }
}

template <class IO>
void BlockFields(IO& io, TEntJwwBlock& e) {
  io.attr(e.att, kEntBlock);
  Fields(io, e.DPKijunTen_x, e.DPKijunTen_y, e.dBairitsuX, e.dBairitsuY, e.radKaitenKaku);
  io.blockNo(e.nNumber);
}

// The fixed part and the name of a block definition; index is its place in the list
// (0 for the first). The writer numbers a definition by its place. A dtime of 0x80000000
// or more is followed by 8 bytes that the reader skips; it then becomes index + 1.
template <class IO>
void DefHeaderFields(IO& io, TEntJwwBlockDef& d, uint32_t index) {
  io.attr(d.att, kAttrBlockDef);
  io.defNumber(d.nNumber, index);
  io.u32(d.bRefferd);
  io.u32(d.dtime);
  if constexpr (IO::kReading) {
    if (d.dtime >= 0x80000000u) {
      io.reserved(8, 0);
      d.dtime = index + 1;
    }
  }
  io.str(d.strName);
}

}  // namespace zumelto
