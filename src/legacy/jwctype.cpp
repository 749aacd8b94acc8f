// Text block parsing shared by the .jwc and .jwk header readers.
#include "legacy/jwctype.h"

#include <cmath>
#include <limits>

#include "util/encoding.h"
#include "util/strutil.h"

namespace zumelto {

void ParaSplit(std::u16string_view text, int count, std::vector<std::u16string>& para) {
  para.assign(count > 0 ? size_t(count) : 0, u"0");
  for (size_t i = 0; i < para.size(); ++i) {
    const size_t comma = text.find(u',');
    if (comma == std::u16string_view::npos) {
      para[i] = text;
      return;
    }
    para[i] = text.substr(0, comma);
    text.remove_prefix(comma + 1);
    if (text.empty()) return;
  }
}

int32_t PaperLengthMm(int32_t psize) {
  switch (psize) {
    case 0:
      return 1189;
    case 1:
      return 841;
    case 2:
      return 594;
    case 3:
      return 420;
    case 4:
      return 297;
    case 8:
      return 1682;
    case 9:
      return 2378;
    case 10:
      return 3364;
    case 11:
      return 4756;
    case 12:
      return 10000;
    case 13:
      return 50000;
    case 14:
      return 100000;
    default:
      return 0;
  }
}

float DataUnitOf(int32_t psize, int32_t drawWidth) {
  const int32_t length = PaperLengthMm(psize);
  if (length == 0 || drawWidth == 0) return 1.0f;
  return float(length) / float(drawWidth);
}

namespace legacy {

bool IdMatches(std::span<const uint8_t> head, std::u16string_view id) {
  return AnsiBytesToStr(head.first(std::min<size_t>(head.size(), 20))) == id;
}

void ReadCommentBlock(std::span<const uint8_t> block, std::u16string& jwID,
                      std::u16string& comment1, std::u16string& comment2) {
  // Pieces past the end of a short block read as empty text.
  auto piece = [&](size_t from, size_t to) {
    if (from >= block.size()) return std::u16string();
    return AnsiBytesToStr(block.subspan(from, std::min(to, block.size()) - from));
  };
  jwID = piece(0, 40);
  comment1 = piece(40, 72);
  comment2 = piece(72, 104);
}

bool BlockText(std::span<const uint8_t> data, size_t n, std::u16string& text) {
  const size_t from = n * kLegacyBlockBytes;
  if (from >= data.size()) return false;
  text = AnsiBytesToStr(data.subspan(from, std::min(kLegacyBlockBytes, data.size() - from)));
  return true;
}

int32_t IntField(const std::u16string& s) { return StrToIntZero(s); }

float SingleField(const std::u16string& s) {
  const double v = StrToFloatZero(s);
  // A value a single cannot hold does not convert.
  if (std::isfinite(v) && std::fabs(v) > double(std::numeric_limits<float>::max())) return 0.0f;
  return float(v);
}

int32_t SegOfsField(const std::u16string& s) {
  const int32_t segment = StrToIntZero(u"$" + SubStr(s, 0, 4));
  const int32_t offset = StrToIntZero(u"$" + SubStr(s, 5, 4));
  return segment * 16 + offset;
}

}  // namespace legacy

}  // namespace zumelto
