// The attribute writer and the writer's text options.
#include "archive/archiveout.h"
#include "archive/header.h"
#include "archive/recordio.h"
#include "util/fileutil.h"

namespace zumelto {

namespace {

// Line and arc pen styles 31..45 as versions before 420 know them.
uint8_t OldPenStyle(uint8_t s) {
  static constexpr uint8_t kMap[15] = {1, 4, 3, 6, 8, 8, 2, 5, 7, 6, 6, 8, 8, 17, 17};
  return kMap[s - 31];
}

// Pen colours 101..116 as versions before 420 know them.
uint16_t OldPenColor(uint16_t c) {
  static constexpr uint8_t kMap[16] = {2, 8, 3, 6, 4, 5, 1, 2, 5, 8, 4, 3, 6, 5, 2, 2};
  return kMap[c - 101];
}

// Writes the fields of a walk in place, at b.
struct RunOut {
  static constexpr bool kReading = false;
  int ver = 0;
  uint8_t* b = nullptr;
  size_t n = 0;
  void u8(uint8_t v) { b[n++] = v; }
  void u16(uint16_t v) {
    b[n++] = uint8_t(v);
    b[n++] = uint8_t(v >> 8);
  }
  void u32(uint32_t v) {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
  }
};

}  // namespace

void WriteEntAttr(ByteWriter& out, int ver, const TEntJwwAttr& attr, int kind) {
  uint8_t s = attr.nPenStyle;
  uint16_t c = attr.nPenColor;
  const bool lineOrArc = kind == kEntLine || kind == kEntEnko;
  if (ver < 420) {
    if (lineOrArc && s >= 31 && s <= 45)
      s = OldPenStyle(s);
    else if (lineOrArc && s >= 46 && s <= 62)
      s = uint8_t(DefaultPenStyle);
    if (kind >= 1 && kind <= 6) {
      if (c >= 101 && c <= 116)
        c = OldPenColor(c);
      else if (c >= 117 && c <= 356)
        c = uint16_t(DefaultPenColor);
    }
  }
  if (lineOrArc) {
    if (!((s >= 1 && s <= 9) || (s >= 11 && s <= 19) || (s >= 31 && s <= 62)))
      s = uint8_t(DefaultPenStyle);
  } else if (kind == kEntTen) {
    if (s != 1 && s != 100) s = 1;
  } else if (kind == kEntMoji) {
    if (s < 1 || s > 9) s = 1;
  }
  const bool colourOk = (c >= 1 && c <= 9) || (c >= 101 && c <= 356);
  if (kind >= 1 && kind <= 5) {
    if (!colourOk) c = uint16_t(DefaultPenColor);
  } else if (kind == kEntSolid) {
    if (!colourOk && c != 10) c = uint16_t(DefaultPenColor);
  }
  TEntJwwAttr a = attr;
  a.nPenStyle = s;
  a.nPenColor = c;
  if (a.nLayer > 15) a.nLayer = 0;
  if (a.nGLayer > 15) a.nGLayer = 0;
  if (a.nPenWidth > 30000) a.nPenWidth = 0;
  RunOut run{ver, out.ahead(AttrBytes(351)), 0};
  AttrFields(run, a);
  out.advance(run.n);
}

std::u16string ApplyImageRefOptions(std::u16string s, int fileOutOpt) {
  if ((fileOutOpt & 0x08) && s.compare(0, 10, u"^@BM%temp%") == 0 && s.size() >= 10)
    s = u"^@BM" + s.substr(10);
  if ((fileOutOpt & 0x01) && s.compare(0, 4, u"^@BM") == 0) {
    size_t comma = s.find(u',');
    if (comma != std::u16string::npos)
      s = u"^@BM" + GetFileNamePart(s.substr(4, comma - 4)) + s.substr(comma);
  }
  return s;
}

void ArchiveOut::textSize(double v, double) { out_.f64(LimitTextSize(v)); }

}  // namespace zumelto
