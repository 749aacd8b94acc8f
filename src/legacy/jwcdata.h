// TJwcData: a DOS-era JW_CAD drawing (.jwc). Only its identification and text header are
// read; they give the file list its memo.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "legacy/jwctype.h"

namespace zumelto {

class TJwcData {
 public:
  TJwcData() { DataInit(); }
  virtual ~TJwcData() = default;

  int32_t lineN = 0, arcN = 0, mojiN = 0, tenN = 0;
  TEntJwcHeader Enthd;

  // Zeroes the counts and puts every header field at its default.
  void DataInit();
  void DataFree() { DataInit(); }

  // True when the file's first 20 bytes are "jw_cad(c)data.......". False when it cannot
  // be opened or is shorter.
  static bool FileCheck(const std::filesystem::path& fname);
  // DataInit, then the four 200-byte header blocks. False when the file cannot be opened
  // or ends before a block begins (600 bytes or less); the fields read so far stay.
  bool FileHeaderIn(const std::filesystem::path& fname);
  // FileHeaderIn on the file's first bytes already in memory (at most 800 are used).
  bool HeaderFromBytes(std::span<const uint8_t> bytes);

  // Fills Enthd.para with count fields of text.
  void ParaSplit(std::u16string_view text, int count) {
    zumelto::ParaSplit(text, count, Enthd.para);
  }
};

}  // namespace zumelto
