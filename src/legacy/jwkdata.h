// TJwkData: a DOS-era JW_CAD figure (.jwk). Only its identification and text header are
// read; they give the file list its memo.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "legacy/jwctype.h"

namespace zumelto {

class TJwkData {
 public:
  TJwkData() { DataInit(); }
  virtual ~TJwkData() = default;

  int32_t lineN = 0, arcN = 0, tenN = 0, mojiN = 0;
  TEntJwkHeader Enthd;

  // Zeroes the counts and puts every header field at its default.
  void DataInit();
  void DataFree() { DataInit(); }

  // DataInit, then the two 200-byte header blocks from the file's first bytes (at most 400
  // are used). False when they hold 200 bytes or less; the fields read so far stay.
  bool HeaderFromBytes(std::span<const uint8_t> bytes);

  // Fills Enthd.para with count fields of text.
  void ParaSplit(std::u16string_view text, int count) {
    zumelto::ParaSplit(text, count, Enthd.para);
  }
};

}  // namespace zumelto
