// TJwcData: a DOS-era JW_CAD drawing (.jwc). Only the comments of its header are read;
// they give the file list its memo.
#pragma once

#include <cstdint>
#include <span>

#include "legacy/jwctype.h"

namespace zumelto {

class TJwcData {
 public:
  TJwcData() { DataInit(); }
  virtual ~TJwcData() = default;

  TEntJwcHeader Enthd;

  // Puts the comments back to empty.
  void DataInit() { Enthd = TEntJwcHeader{}; }

  // DataInit, then the comments from the file's first bytes. True when the bytes reach
  // the last of the header's four 200-byte blocks (more than 600 bytes); the comments stay
  // read either way.
  bool HeaderFromBytes(std::span<const uint8_t> bytes);
};

}  // namespace zumelto
