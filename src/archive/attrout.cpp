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

}  // namespace

void OldVersionPen(PenRules pen, uint8_t& s, uint16_t& c) {
  const bool lineStyles = pen.styles == PenStyles::Line;
  if (lineStyles && s >= 31 && s <= 45)
    s = OldPenStyle(s);
  else if (lineStyles && s >= 46 && s <= 62)
    s = uint8_t(DefaultPenStyle);
  if (pen.colours != PenColours::Any) {
    if (c >= 101 && c <= 116)
      c = OldPenColor(c);
    else if (c >= 117 && c <= 356)
      c = uint16_t(DefaultPenColor);
  }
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

}  // namespace zumelto
