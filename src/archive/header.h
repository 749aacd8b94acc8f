// The JWW drawing header: its record, its tables, and the single field walk that the
// reader and the writer share, so that no version threshold can differ between them.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "util/strutil.h"

namespace zumelto {

inline constexpr int kJwwMinVersion = 220;
inline constexpr int kJwwMaxVersion = 700;

struct TEntJwwHeader {
  std::u16string jwID;
  int32_t jwVer = 0;
  std::u16string strMemo;
  int32_t nZumen = 0, nWriteGLay = 0;
  int32_t lnSunpou1 = 0, lnSunpou2 = 0, lnSunpou3 = 0, lnSunpou4 = 0, lnSunpou5 = 0;
  int32_t nMaxDrawWid = 0;
  bool bSenHaba100 = false;    // derived from nMaxDrawWid
  int32_t nMaxDrawWidBak = 0;  // derived from nMaxDrawWid
  double DPPrtGenten_x = 0, DPPrtGenten_y = 0;
  double dPrtBairitsu = 1.0;
  int32_t nPrtSet = 0, nMemoriMode = 0;
  double dMemoriHyoujiMin = 1.0, dMemoriX = 1.0, dMemoriY = 1.0;
  double DpMemoriKjTen_x = 0, DpMemoriKjTen_y = 0;
  double dKageLevel = 0, dKageIdo = 0;
  int32_t nKage9_15JiFlg = 0;
  double dKabeKageLevel = 0, dTenkuuZuLevel = 0, dTenkuuZuEnkoR = 0;
  int32_t nMMTani3D = 0;
  double dBairitsu = 1.0, DPGenten_x = 0, DPGenten_y = 0;
  double dHanniBairitsu = 1.0, DPHanniGenten_x = 0, DPHanniGenten_y = 0;
  // Zoom jumps 1..8 are stored at index 0..7.
  std::array<double, 8> dZoomJumpBairitsu{1, 1, 1, 1, 1, 1, 1, 1};
  std::array<double, 8> DPZoomJumpGenten_x{}, DPZoomJumpGenten_y{};
  std::array<int32_t, 8> nZoomJumpGLay{-1, -1, -1, -1, -1, -1, -1, -1};
  double dDm11 = 0, dDm12 = 0, dDm13 = 0;
  int32_t lnDm1 = 0;
  double dDm21 = 0, dDm22 = 0, dMojiBG = 0;
  int32_t nMojiBG = 0;
  std::array<double, 10> adFukusenSuuchi{};
  double dRyougawaFukusenTomeDe = 0;
  int32_t nDrawGamenTen = 0, nDrawPrtTen = 0, nBitMapFirstDraw = 0, nGyakuDraw = 0,
          nGyakuSearch = 0, nColorPrint = 0, nLayJunPrint = 0, nColJunPrint = 0, nPrtRenzoku = 0,
          nPrtKyoutsuuGray = 0;
  int32_t nPrtDispOnlyNonDraw = 0;  // stored value mod 10
  int32_t nPrtDpi = 0;              // stored value / 10
  int32_t lnDrawTime = 0, nEyeInit = 0;
  int32_t dEye_H_Ichi_1 = 0, dEye_H_Ichi_2 = 0, dEye_H_Ichi_3 = 0;
  double dEye_Z_Ichi_1 = 0, dEye_Y_Ichi_1 = 0, dEye_Z_Ichi_2 = 0, dEye_Y_Ichi_2 = 0,
         dEye_V_Ichi_3 = 0;
  double dSenNagasaSnpou = 0, dBoxSunpouX = 0, dBoxSunpouY = 0, dEnHankeiSnpou = 0;
  int32_t nSolidNinniColor = 0, SolidColor = 0;
  double dMojiSizeX = 0, dMojiSizeY = 0, dMojiKankaku = 0;
  int32_t nMojiColor = 0, nMojiShu = 0;
  double dMojiSeiriGyouKan = 0, dMojiSeiriSuu = 0;
  int32_t nMojiKijunZureOn = 0;
  double adMojiKijunZureX0 = 0, adMojiKijunZureX1 = 0, adMojiKijunZureX2 = 0;
  double adMojiKijunZureY0 = 0, adMojiKijunZureY1 = 0, adMojiKijunZureY2 = 0;
  // Not in the header: entity count and block-definition count of the file.
  int32_t n1 = 0, n2 = 0;
};

struct TEntJwwLayerGroup {
  int32_t anGLay = 0, anWriteLay = 0;
  double adScale = 0;
  int32_t anGLayProtect = 0;
  std::u16string aStrGLayName;
};

struct TEntJwwLayer {
  int32_t aanLay = 0, aanLayProtect = 0;
  std::u16string aStrLayName;
};

struct TEntJwwColorNo {
  int32_t aPenColor = 0, anPenWidth = 0, aPrtPenColor = 0, anPrtPenWidth = 0;
  double adPrtTenHankei = 0;
};

struct TEntJwwLineTypeNo {
  int32_t alLType = 0, anTokushuSenUintDot = 0, anTokushuSenPich = 0, anPrtTokushuSenPich = 0;
};

struct TEntJwwRandomLineNo {
  int32_t alLType = 0, anRandSenWide = 0, anTokushuSenPich = 0, anPrtRandSenWide = 0,
          anPrtTokushuSenPich = 0;
};

struct TEntJwwColorExNo {
  int32_t aPenColor = 0, anPenWidth = 0;
  std::u16string astrUDColorName;
  int32_t aPrtPenColor = 0, anPrtPenWidth = 0;
  double adPrtTenHankei = 0;
};

struct TEntJwwLineTypeExNo {
  int32_t alLType = 0, anTokushuSenUintDot = 0, anTokushuSenPich = 0, anPrtTokushuSenPich = 0;
  std::u16string astrUDLTypeName;
  int32_t anUDLTypeSegment = 0;
  std::array<double, 10> aadUDLTypePitch{};  // pitches 1..10 at index 0..9
};

struct TEntJwwMojiType {
  double adMojiX = 0, adMojiY = 0, adMojiD = 0;
  int32_t anMojiCol = 0;
};

inline constexpr int kLayerGroups = 16, kLayers = 256, kColors = 10, kLineTypes1 = 8,
                     kLineTypes2 = 5, kLineTypes3 = 4, kColorsEx = 257, kLineTypesEx = 33,
                     kMojiTypes = 10;

// The header record and its tables, as kept by the drawing.
struct JwwHeaderTables {
  TEntJwwHeader Enthd;
  std::vector<TEntJwwLayerGroup> EntLgrp;
  std::vector<TEntJwwLayer> EntLay;
  std::vector<TEntJwwColorNo> EntCol;
  std::vector<TEntJwwLineTypeNo> EntLtp1;
  std::vector<TEntJwwRandomLineNo> EntLtp2;
  std::vector<TEntJwwLineTypeNo> EntLtp3;
  std::vector<TEntJwwColorExNo> EntColS;
  std::vector<TEntJwwLineTypeExNo> EntLtpS;
  std::vector<TEntJwwMojiType> EntMoj;
};

// Derived line-width fields from nMaxDrawWid.
inline void DeriveMaxDrawWid(TEntJwwHeader& h) {
  int32_t w = h.nMaxDrawWid;
  h.bSenHaba100 = w <= -101;
  h.nMaxDrawWidBak = w;
  if (!h.bSenHaba100) return;
  if (w >= -500 && w <= -401) {
    h.nMaxDrawWidBak = -(-w - 400);
  } else if (w >= -300 && w <= -201) {
    h.nMaxDrawWidBak = -w - 200;
  } else {
    h.nMaxDrawWidBak = -100;
  }
}

// Absolute value limited to 1e-10 .. 1e10; NaN passes unchanged.
inline double LimitTextSize(double v) {
  v = std::fabs(v);
  if (v < 1e-10) return 1e-10;
  if (v > 1e10) return 1e10;
  return v;
}

// Walks every header field in file order for version io.ver. The IO object decides
// whether fields are read or written; the optional lambdas are what the writer puts in
// place of the stored value. Tables must already be sized.
template <class IO>
void HeaderFields(IO& io, JwwHeaderTables& d) {
  TEntJwwHeader& h = d.Enthd;
  io.signature(h.jwID);
  io.version(h.jwVer);
  if (!io.ok()) return;
  const int ver = io.ver;
  io.memo(h.strMemo);
  io.i32(h.nZumen);
  io.i32(h.nWriteGLay);
  for (int g = 0; g < kLayerGroups; ++g) {
    TEntJwwLayerGroup& lg = d.EntLgrp[g];
    io.i32(lg.anGLay);
    io.i32(lg.anWriteLay);
    io.f64(lg.adScale);
    io.i32(lg.anGLayProtect);
    for (int l = 0; l < 16; ++l) {
      io.i32(d.EntLay[g * 16 + l].aanLay);
      io.i32(d.EntLay[g * 16 + l].aanLayProtect);
    }
  }
  io.reserved(56, 0x20);
  io.i32(h.lnSunpou1);
  io.i32(h.lnSunpou2);
  io.i32(h.lnSunpou3);
  io.i32(h.lnSunpou4);
  io.i32(h.lnSunpou5);
  io.reserved(4, 0x00);
  io.i32(h.nMaxDrawWid, [&](int32_t v) { return ver <= 420 && v < -101 ? -101 : v; });
  if constexpr (IO::kReading) DeriveMaxDrawWid(h);
  io.f64(h.DPPrtGenten_x);
  io.f64(h.DPPrtGenten_y);
  io.f64(h.dPrtBairitsu);
  io.i32(h.nPrtSet);
  io.i32(h.nMemoriMode);
  io.f64(h.dMemoriHyoujiMin);
  io.f64(h.dMemoriX);
  io.f64(h.dMemoriY);
  io.f64(h.DpMemoriKjTen_x);
  io.f64(h.DpMemoriKjTen_y);
  for (auto& lay : d.EntLay) io.name(lay.aStrLayName);
  for (auto& lg : d.EntLgrp) io.name(lg.aStrGLayName);
  io.f64(h.dKageLevel);
  io.f64(h.dKageIdo);
  io.i32(h.nKage9_15JiFlg);
  io.f64(h.dKabeKageLevel);
  if (ver >= 300) {
    io.f64(h.dTenkuuZuLevel);
    io.f64(h.dTenkuuZuEnkoR);
  }
  io.i32(h.nMMTani3D);
  io.f64(h.dBairitsu);
  io.f64(h.DPGenten_x);
  io.f64(h.DPGenten_y);
  io.f64(h.dHanniBairitsu);
  io.f64(h.DPHanniGenten_x);
  io.f64(h.DPHanniGenten_y);
  if (ver >= 231) {
    for (int i = 0; i < 8; ++i) {
      io.f64(h.dZoomJumpBairitsu[i]);
      io.f64(h.DPZoomJumpGenten_x[i]);
      io.f64(h.DPZoomJumpGenten_y[i]);
      io.i32(h.nZoomJumpGLay[i]);
    }
    io.f64(h.dDm11);
    io.f64(h.dDm12);
    io.f64(h.dDm13);
    io.i32(h.lnDm1);
    io.f64(h.dDm21);
    io.f64(h.dDm22);
    io.f64(h.dMojiBG);
    io.i32(h.nMojiBG);
  } else {
    for (int i = 0; i < 4; ++i) {
      io.f64(h.dZoomJumpBairitsu[i]);
      io.f64(h.DPZoomJumpGenten_x[i]);
      io.f64(h.DPZoomJumpGenten_y[i]);
    }
  }
  for (double& f : h.adFukusenSuuchi) io.f64(f);
  io.f64(h.dRyougawaFukusenTomeDe);
  auto color24 = [](int32_t v) { return v < 0 || v > 0xFFFFFF ? 0 : v; };
  for (auto& c : d.EntCol) {
    io.i32(c.aPenColor, color24);
    io.i32(c.anPenWidth, [](int32_t v) { return v < 1 ? 1 : v > 16 ? 16 : v; });
  }
  for (int i = 0; i < kColors; ++i) {
    TEntJwwColorNo& c = d.EntCol[i];
    io.i32(c.aPrtPenColor, [&](int32_t v) { return i == 0 ? 0xFFFFFF : color24(v); });
    io.i32(c.anPrtPenWidth, [](int32_t v) { return v < 1 ? 1 : v > 500 ? 500 : v; });
    io.f64(c.adPrtTenHankei, [](double v) { return v < 0.1 ? 0.1 : v > 10.0 ? 10.0 : v; });
  }
  auto lineType = [&](TEntJwwLineTypeNo& t) {
    io.i32(t.alLType);
    io.i32(t.anTokushuSenUintDot);
    io.i32(t.anTokushuSenPich);
    io.i32(t.anPrtTokushuSenPich);
  };
  for (auto& t : d.EntLtp1) lineType(t);
  for (auto& t : d.EntLtp2) {
    io.i32(t.alLType);
    io.i32(t.anRandSenWide);
    io.i32(t.anTokushuSenPich);
    io.i32(t.anPrtRandSenWide);
    io.i32(t.anPrtTokushuSenPich);
  }
  for (auto& t : d.EntLtp3) lineType(t);
  io.i32(h.nDrawGamenTen);
  io.i32(h.nDrawPrtTen);
  io.i32(h.nBitMapFirstDraw);
  io.i32(h.nGyakuDraw);
  io.i32(h.nGyakuSearch);
  io.i32(h.nColorPrint);
  io.i32(h.nLayJunPrint);
  io.i32(h.nColJunPrint);
  io.i32(h.nPrtRenzoku);
  io.i32(h.nPrtKyoutsuuGray);
  if constexpr (IO::kReading) {
    int32_t v = 0;
    io.i32(v);
    h.nPrtDpi = v / 10;
    h.nPrtDispOnlyNonDraw = v % 10;
  } else {
    int32_t v = h.nPrtDispOnlyNonDraw;
    if (ver >= 600) v += h.nPrtDpi > 0 ? 10 * h.nPrtDpi : 10;
    io.i32(v);
  }
  if (ver >= 223) {
    io.i32(h.lnDrawTime);
    io.i32(h.nEyeInit);
    io.i32(h.dEye_H_Ichi_1);
    io.i32(h.dEye_H_Ichi_2);
    io.i32(h.dEye_H_Ichi_3);
    io.f64(h.dEye_Z_Ichi_1);
    io.f64(h.dEye_Y_Ichi_1);
    io.f64(h.dEye_Z_Ichi_2);
    io.f64(h.dEye_Y_Ichi_2);
    io.f64(h.dEye_V_Ichi_3);
  }
  if (ver >= 225) {
    io.f64(h.dSenNagasaSnpou);
    io.f64(h.dBoxSunpouX);
    io.f64(h.dBoxSunpouY);
    io.f64(h.dEnHankeiSnpou);
  }
  if (ver >= 230) {
    io.i32(h.nSolidNinniColor);
    io.i32(h.SolidColor);
  }
  if (ver >= 420) {
    for (auto& c : d.EntColS) {
      io.i32(c.aPenColor);
      io.i32(c.anPenWidth);
    }
    for (int i = 0; i < kColorsEx; ++i) {
      TEntJwwColorExNo& c = d.EntColS[i];
      io.name(c.astrUDColorName, [&](std::u16string s) {
        return DelSpaces(s).empty() ? u"Color_" + IntToText(i) : s;
      });
      io.i32(c.aPrtPenColor, [&](int32_t v) { return i <= 16 ? v : c.aPenColor; });
      io.i32(c.anPrtPenWidth);
      io.f64(c.adPrtTenHankei);
    }
    // Extended line types 17..32 need a segment count of 2, 4, 6 or 8.
    auto badUserType = [&](const TEntJwwLineTypeExNo& t, int i) {
      int s = t.anUDLTypeSegment;
      return i >= 17 && s != 2 && s != 4 && s != 6 && s != 8;
    };
    for (int i = 0; i < kLineTypesEx; ++i) {
      TEntJwwLineTypeExNo& t = d.EntLtpS[i];
      bool bad = badUserType(t, i);
      io.i32(t.alLType, [&](int32_t v) { return bad ? int32_t(0xC3C3C3C3) : v == 0 ? -1 : v; });
      io.i32(t.anTokushuSenUintDot, [&](int32_t v) { return bad ? 8 : v; });
      io.i32(t.anTokushuSenPich, [&](int32_t v) { return bad ? 1 : v; });
      io.i32(t.anPrtTokushuSenPich, [&](int32_t v) { return bad ? 8 : v; });
    }
    for (int i = 0; i < kLineTypesEx; ++i) {
      TEntJwwLineTypeExNo& t = d.EntLtpS[i];
      bool bad = badUserType(t, i);
      io.name(t.astrUDLTypeName, [&](std::u16string s) {
        return bad || DelSpaces(s).empty() ? u"LType_" + IntToText(i) : s;
      });
      io.i32(t.anUDLTypeSegment, [&](int32_t v) { return bad ? 2 : v; });
      for (int k = 0; k < 10; ++k)
        io.f64(t.aadUDLTypePitch[k], [&](double v) { return bad ? (k < 2 ? 1.0 : 0.0) : v; });
    }
  }
  for (auto& m : d.EntMoj) {
    io.textSize(m.adMojiX, 3.0);
    io.textSize(m.adMojiY, 3.0);
    io.finite(m.adMojiD, 0.0);
    io.i32(m.anMojiCol);
  }
  io.textSize(h.dMojiSizeX, 3.0);
  io.textSize(h.dMojiSizeY, 3.0);
  io.finite(h.dMojiKankaku, 0.0);
  io.i32(h.nMojiColor);
  io.i32(h.nMojiShu);
  io.f64(h.dMojiSeiriGyouKan);
  io.f64(h.dMojiSeiriSuu);
  io.i32(h.nMojiKijunZureOn);
  io.f64(h.adMojiKijunZureX0);
  io.f64(h.adMojiKijunZureX1);
  io.f64(h.adMojiKijunZureX2);
  io.f64(h.adMojiKijunZureY0);
  io.f64(h.adMojiKijunZureY1);
  io.f64(h.adMojiKijunZureY2);
}

// Sizes the tables to their fixed entry counts, all entries zero or empty.
void SizeHeaderTables(JwwHeaderTables& d);

}  // namespace zumelto
