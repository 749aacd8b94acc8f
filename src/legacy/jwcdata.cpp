// The .jwc header reader.
#include "legacy/jwcdata.h"

#include <algorithm>

namespace zumelto {

using namespace legacy;

void TJwcData::DataInit() {
  lineN = arcN = mojiN = tenN = 0;
  Enthd = TEntJwcHeader{};
}

bool TJwcData::HeaderFromBytes(std::span<const uint8_t> bytes) {
  DataInit();
  TEntJwcHeader& h = Enthd;
  if (bytes.empty()) return false;
  ReadCommentBlock(bytes.first(std::min(bytes.size(), kLegacyBlockBytes)), h.jwID, h.comment1,
                   h.comment2);
  h.scaleF = h.jwID.size() > 22 && h.jwID[22] == u'f';

  std::u16string text;
  // Block 2: counts, current settings, pens, grid and drawing width.
  if (!BlockText(bytes, 1, text)) return false;
  ParaSplit(text, 32);
  {
    const auto& p = h.para;
    int32_t* ints1[] = {&h.lineCount, &h.arcCount, &h.mojiCount, &h.tenCount, &h.vtenCount,
                        &h.curFno,    &h.curMfno,  &h.curMlcol,  &h.curMpcol};
    for (size_t i = 0; i < std::size(ints1); ++i) *ints1[i] = IntField(p[i]);
    h.wLayScale = SingleField(p[9]);
    h.wLayNo = IntField(p[10]);
    h.psize = IntField(p[11]);
    h.lcol = IntField(p[12]);
    h.ltyp = IntField(p[13]);
    h.plotOrgX = SingleField(p[14]);
    h.plotOrgY = SingleField(p[15]);
    h.lpitch1 = SingleField(p[16]);
    h.lpitch2 = SingleField(p[17]);
    h.drawtime = IntField(p[18]);
    for (size_t i = 0; i < h.penWidth.size(); ++i) h.penWidth[i] = IntField(p[19 + i]);
    h.gridX = SingleField(p[25]);
    h.gridY = SingleField(p[26]);
    h.gridOrgX = SingleField(p[27]);
    h.gridOrgY = SingleField(p[28]);
    h.gridScale = SingleField(p[29]);
    h.drawWidth = IntField(p[30]);
    h.flgPthin = IntField(p[31]);
  }
  h.para.clear();

  // Block 3: move, arrow, dimension and screen settings.
  if (!BlockText(bytes, 2, text)) return false;
  ParaSplit(text, 28);
  {
    const auto& p = h.para;
    h.mvDist = SingleField(p[0]);
    h.mtDist = SingleField(p[1]);
    h.arLen = SingleField(p[2]);
    h.arAng = SingleField(p[3]);
    int32_t* ints[] = {&h.locMR, &h.flgMconma, &h.flgMzeros, &h.typLside, &h.mvUnit, &h.mvKeta};
    for (size_t i = 0; i < std::size(ints); ++i) *ints[i] = IntField(p[4 + i]);
    float* offsets[] = {&h.sOfsetXL, &h.sOfsetXM, &h.sOfsetXR,
                        &h.sOfsetYD, &h.sOfsetYM, &h.sOfsetYT};
    for (size_t i = 0; i < std::size(offsets); ++i) *offsets[i] = SingleField(p[10 + i]);
    h.s1len = IntField(p[16]);
    h.sOrgXm = IntField(p[17]);
    h.sOrgYm = IntField(p[18]);
    h.dlinDistB = SingleField(p[19]);
    for (size_t i = 0; i < h.dlinDist.size(); ++i) h.dlinDist[i] = SingleField(p[20 + i]);
    h.svScrnOX = SingleField(p[25]);
    h.svScrnOY = SingleField(p[26]);
    h.svScrnScl = SingleField(p[27]);
  }
  h.para.clear();

  // Block 4: buffer addresses, sub-zooms, height settings.
  if (!BlockText(bytes, 3, text)) return false;
  ParaSplit(text, 22);
  {
    const auto& p = h.para;
    h.sBufAdr1 = SegOfsField(p[0]);
    h.sBufAdr2 = SegOfsField(p[1]);
    float* zooms[] = {&h.subZm0X, &h.subZm0Y, &h.subZm0S, &h.subZm1X, &h.subZm1Y,
                      &h.subZm1S, &h.subZm2X, &h.subZm2Y, &h.subZm2S, &h.subZm3X,
                      &h.subZm3Y, &h.subZm3S, &h.subZm4X, &h.subZm4Y, &h.subZm4S};
    for (size_t i = 0; i < std::size(zooms); ++i) *zooms[i] = SingleField(p[2 + i]);
    h.hiIdo = SingleField(p[17]);
    h.hiHi = SingleField(p[18]);
    h.hiTaka = SingleField(p[19]);
    h.flgHok = IntField(p[20]);
    h.flg25Dm = IntField(p[21]);
  }
  h.para.clear();

  if (h.drawWidth == 0) h.drawWidth = 518;
  h.dataUnit = DataUnitOf(h.psize, h.drawWidth);
  return true;
}

}  // namespace zumelto
