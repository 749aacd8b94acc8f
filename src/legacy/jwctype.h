// Header records of the DOS-era JW_CAD drawings (.jwc) and figures (.jwk), and the text
// block parsing both header readers share.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zumelto {

// Header of a .jwc drawing. Every field starts at the value DataInit gives it.
struct TEntJwcHeader {
  std::u16string jwID, comment1, comment2;
  bool scaleF = true;  // character 23 of jwID is "f"
  int32_t lineCount = 0, arcCount = 0, mojiCount = 0, tenCount = 0, vtenCount = 0;
  int32_t curFno = 1, curMfno = 1, curMlcol = 1, curMpcol = 1;
  float wLayScale = 1.0f;
  int32_t wLayNo = 0;
  int32_t psize = 3;
  int32_t lcol = 2;
  int32_t ltyp = 1;
  float plotOrgX = 0, plotOrgY = 0;
  float lpitch1 = 5.0f, lpitch2 = 10.0f;
  int32_t drawtime = 0;
  std::array<int32_t, 6> penWidth{};
  float gridX = 5.0f, gridY = 5.0f;
  float gridOrgX = 0, gridOrgY = 0, gridScale = 0;
  int32_t drawWidth = 518;
  int32_t flgPthin = 0;
  float mvDist = 0, mtDist = 0;
  float arLen = 3.0f, arAng = 15.0f;
  int32_t locMR = 0, flgMconma = 0, flgMzeros = 0, typLside = 0, mvUnit = 0;
  int32_t mvKeta = 1;
  float sOfsetXL = 0, sOfsetXM = 0, sOfsetXR = 0, sOfsetYD = 0, sOfsetYM = 0, sOfsetYT = 0;
  int32_t s1len = 0, sOrgXm = 0, sOrgYm = 0;
  float dlinDistB = 100.0f;
  std::array<float, 5> dlinDist{100.0f, 100.0f, 100.0f, 100.0f, 100.0f};
  float svScrnOX = 0, svScrnOY = 0;
  float svScrnScl = 1.0f;
  int32_t sBufAdr1 = 0x60000, sBufAdr2 = 0x60000;  // segment * 16 + offset
  float subZm0X = 0, subZm0Y = 0, subZm0S = 0, subZm1X = 0, subZm1Y = 0, subZm1S = 0;
  float subZm2X = 0, subZm2Y = 0, subZm2S = 0, subZm3X = 0, subZm3Y = 0, subZm3S = 0;
  float subZm4X = 0, subZm4Y = 0, subZm4S = 0;
  float hiIdo = 0, hiHi = 0, hiTaka = 0;
  int32_t flgHok = 0, flg25Dm = 0;
  std::vector<std::u16string> para;  // fields of the block being read
  float dataUnit = 1.0f;             // paper length / drawWidth, see PaperLengthMm
};

// Header of a .jwk figure.
struct TEntJwkHeader {
  std::u16string jwID, comment1, comment2;
  int32_t lineCount = 0, arcCount = 0, tenCount = 0, mojiCount = 0;
  float org_x = 0, org_y = 0;
  float dispScale = 1.0f;
  int32_t strSpace = 0;
  float scale = 1.0f;
  std::vector<std::u16string> para;
};

inline constexpr char16_t kJwcID[] = u"jw_cad(c)data.......";
inline constexpr char16_t kJwkID[] = u"jw_cad(c)sym........";
inline constexpr size_t kLegacyBlockBytes = 200;
inline constexpr size_t kJwcHeaderBytes = 4 * kLegacyBlockBytes;
inline constexpr size_t kJwkHeaderBytes = 2 * kLegacyBlockBytes;

// Sets para to count entries "0", then fills them from the comma-separated fields of
// text; text after the count-th comma is ignored.
void ParaSplit(std::u16string_view text, int count, std::vector<std::u16string>& para);

// Paper width in millimetres for a psize code; 0 for a code without a paper size.
int32_t PaperLengthMm(int32_t psize);
// dataUnit of a drawing: paper length / drawWidth, or 1.0 for an unknown psize.
float DataUnitOf(int32_t psize, int32_t drawWidth);

namespace legacy {

// True when the first 20 bytes decode to id exactly.
bool IdMatches(std::span<const uint8_t> head, std::u16string_view id);
// Block 1: identification and the two comments.
void ReadCommentBlock(std::span<const uint8_t> block, std::u16string& jwID,
                      std::u16string& comment1, std::u16string& comment2);
// Block n (0-based) of a header as text, or false when the data holds no byte of it.
bool BlockText(std::span<const uint8_t> data, size_t n, std::u16string& text);
// Field conversions: a field that does not convert gives 0.
int32_t IntField(const std::u16string& s);
float SingleField(const std::u16string& s);
// "ssss:oooo" (hexadecimal segment and offset, any one character between) to
// segment * 16 + offset.
int32_t SegOfsField(const std::u16string& s);

}  // namespace legacy

}  // namespace zumelto
