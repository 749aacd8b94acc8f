// Entity records of Jw_cad drawings and figures, as plain values shared by the
// drawing and figure models, the reader and the writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zumelto {

// Entity kinds as stored in TEntJwwNo::EntType; each has its row in kEntityKinds
// (entitykinds.h).
enum EntKind : int32_t {
  kEntNone = 0,
  kEntLine = 1,
  kEntEnko = 2,
  kEntTen = 3,
  kEntMoji = 4,
  kEntSunpo = 5,
  kEntSolid = 6,
  kEntBlock = 7,
};
inline constexpr int kEntKindCount = 7;

// Common attribute block that starts every record. 15 bytes from version 351,
// 13 bytes (no pen width) before.
struct TEntJwwAttr {
  uint32_t lGroup = 0;
  uint8_t nPenStyle = 0;
  uint16_t nPenColor = 0;
  uint16_t nPenWidth = 0;
  uint16_t nLayer = 0;
  uint16_t nGLayer = 0;
  uint16_t sFlg = 0;
  bool operator==(const TEntJwwAttr&) const = default;
};

struct TEntJwwLine {
  TEntJwwAttr att;
  double start_x = 0, start_y = 0, end_x = 0, end_y = 0;
};

struct TEntJwwEnko {
  TEntJwwAttr att;
  double start_x = 0, start_y = 0;  // centre
  double dHankei = 0;               // radius
  double radKaishiKaku = 0;         // start angle
  double radEnkoKaku = 0;           // arc angle
  double radKatamukiKaku = 0;       // tilt
  double dHenpeiRitsu = 0;          // flattening ratio
  uint32_t bZenEnFlg = 0;           // full circle
};

struct TEntJwwTen {
  TEntJwwAttr att;
  double start_x = 0, start_y = 0;
  uint32_t bKariten = 0;
  // Stored only when att.nPenStyle is 100.
  uint32_t nCode = 0;
  double radKaitenKaku = 0;
  double dBairitsu = 0;
};

struct TEntJwwMoji {
  TEntJwwAttr att;
  double start_x = 0, start_y = 0, end_x = 0, end_y = 0;
  uint32_t nMojiShu = 0;
  double dSizeX = 0, dSizeY = 0;
  double dKankaku = 0;
  double degKakudo = 0;
  std::u16string strFontName;
  std::u16string str;
};

struct TEntJwwSunpo {
  TEntJwwAttr att;
  TEntJwwLine Sen;
  TEntJwwMoji Moji;
  // Stored from version 420; filled from att when read from an older file.
  uint16_t bSxfMode = 0;
  TEntJwwLine Ho1, Ho2;
  TEntJwwTen Te1, Te2, Kt1, Kt2;
};

struct TEntJwwSolid {
  TEntJwwAttr att;
  double start_x = 0, start_y = 0, end_x = 0, end_y = 0;
  double DPoint2_x = 0, DPoint2_y = 0, DPoint3_x = 0, DPoint3_y = 0;
  uint32_t Color = 0;  // stored only when att.nPenColor is 10
};

struct TEntJwwBlock {
  TEntJwwAttr att;
  double DPKijunTen_x = 0, DPKijunTen_y = 0;  // insertion point
  double dBairitsuX = 0, dBairitsuY = 0;      // scale
  double radKaitenKaku = 0;                   // rotation
  uint32_t nNumber = 0;                       // number of the definition inserted
};

// One entry of an entity order list: kind and index into that kind's array.
struct TEntJwwNo {
  int32_t EntType = kEntNone;
  int32_t EntNo = 0;
  bool operator==(const TEntJwwNo&) const = default;
};

// A block definition with its own entity lists. The per-kind counts of the file format
// are the sizes of the vectors.
struct TEntJwwBlockDef {
  TEntJwwAttr att;
  uint32_t nNumber = 0;
  uint32_t bRefferd = 0;
  uint32_t dtime = 0;
  std::u16string strName;
  int32_t N = 0;  // number of entities announced by the file
  std::vector<TEntJwwNo> mNo;
  std::vector<TEntJwwLine> mLine;
  std::vector<TEntJwwEnko> mEnko;
  std::vector<TEntJwwTen> mTen;
  std::vector<TEntJwwMoji> mMoji;
  std::vector<TEntJwwSunpo> mSunpo;
  std::vector<TEntJwwSolid> mSolid;
  std::vector<TEntJwwBlock> mBlock;
  bool ref_flag = false;  // some insertion reachable from the drawing uses it
  int32_t ref_no = -1;    // position among the used definitions, -1 when unused
};

// One entry per block insertion, nested insertions included.
struct TEntJwwBlockTree {
  TEntJwwAttr att;
  int32_t level = 0;
  int32_t parent = -1;
  uint32_t no = 0;
  int32_t defno = -1;
  std::u16string name;
  double x = 0, y = 0;
  double r1 = 0, r2 = 0, r3 = 0, r4 = 0;
};

// One image bound into a drawing (version 700 and later), as the file stores it.
struct TBindImageType {
  std::u16string Fname;
  int32_t Fsize = 0;          // size as stored
  std::vector<uint8_t> Data;  // the image's bytes when the drawing was read with them
  // Whether the file stores data bytes for the entry: Fsize of them.
  bool HasData() const { return !Fname.empty() && Fsize > 0; }
};

}  // namespace zumelto
