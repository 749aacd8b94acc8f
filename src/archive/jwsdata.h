// TJwsData: the in-memory JWS figure. Its entity and block-definition lists are those of
// a drawing; only the short header differs, and it carries no bound images.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "archive/bytes.h"
#include "archive/header.h"
#include "archive/jwdata.h"

namespace zumelto {

inline constexpr int kJwsMinVersion = 230;
inline constexpr int kJwsMaxVersion = 700;
inline constexpr size_t kJwsHeaderBytes = 452;
// A figure starts with the signature, then filler up to the version at offset 200.
inline constexpr char16_t kJwsSignature[] = u"JwsData";
inline constexpr size_t kJwsSignatureBytes = 7;
inline constexpr size_t kJwsFillerBytes = 193;
inline constexpr size_t kJwsHeadBytes = kJwsSignatureBytes + kJwsFillerBytes + 4;

// The version of a figure that starts with head: the signature, the filler, then a
// version kJwsMinVersion..kJwsMaxVersion. 0 for anything else, a short head included.
int JwsHeadVersion(std::span<const uint8_t> head);

struct TEntJwsHeader {
  std::u16string jwID;
  int32_t jwVer = 0;
  double BasePoint_x = 0, BasePoint_y = 0;
  int32_t dmy01 = 0, dmy02 = 0, dmy03 = 0, dmy04 = 0, dmy05 = 0, dmy06 = 0;
  double dmy11 = 0, dmy12 = 0, dmy13 = 0, dmy14 = 0, dmy15 = 0, dmy16 = 0;
  double Mx1 = 0, My1 = 0, Mx2 = 0, My2 = 0;
  int32_t n1 = 0, n2 = 0;  // entity and definition counts of the file, not in the header
};

class TJwsData : public JwEntities {
 public:
  TJwsData() { DataInit(); }
  ~TJwsData() override { DataFree(); }

  TEntJwsHeader Enthd;
  std::vector<TEntJwwLayerGroup> EntLgrp;  // 16 groups; a figure stores only their scales
  std::vector<TEntJwwMojiType> EntMoj;     // not stored in figures: empty

  void DataInit();
  void DataFree();

  // True when the file starts with "JwsData" and holds a version 230..700 at offset 200.
  // error as for TJwwData::FileCheck.
  static bool FileCheck(const std::filesystem::path& fname, std::error_code* error = nullptr);
  // DataInit, then the whole figure, then the block tree (also after a failure past the
  // header). False on any damage, with LastFault telling why; never throws.
  bool FileIn(const std::filesystem::path& fname);
  bool LoadBytes(std::span<const uint8_t> bytes);
  // FileIn on a reader, over memory or a file.
  bool LoadFrom(ByteReader& in);
  // Writes the figure in version ver (230 and below become 230, 300 becomes 351), through
  // a temporary file renamed into place only when complete; every block definition goes
  // out, renumbered as the drawing writer does. False with LastFault on failure.
  bool FileOut(const std::filesystem::path& fname, int ver);
  // The bytes FileOut writes, into out (its storage reused; undefined after a failure).
  bool SaveBytes(int ver, std::vector<uint8_t>& out);
  // The same bytes sent to sink through window, as TJwwData::SaveTo.
  bool SaveTo(int ver, ByteSink& sink, std::vector<uint8_t>& window);

  // The version FileOut writes for a requested one.
  static int NormaliseVersion(int ver) { return ver <= 230 ? 230 : ver == 300 ? 351 : ver; }

  size_t ConsumedBytes = 0;

 private:
  // Writes into buf, or through buf as a window into sink when one is given.
  bool WriteTo(int ver, std::vector<uint8_t>& buf, ByteSink* sink);
};

}  // namespace zumelto
