// TJwkData: a DOS-era JW_CAD figure (.jwk). Only the comments of its header are read;
// they give the file list its memo.
#pragma once

#include <cstdint>
#include <span>

#include "legacy/jwctype.h"

namespace zumelto {

class TJwkData {
 public:
  TJwkData() { DataInit(); }
  virtual ~TJwkData() = default;

  TEntJwkHeader Enthd;

  // Puts the comments back to empty.
  void DataInit() { Enthd = TEntJwkHeader{}; }

  // DataInit, then the comments from the file's first bytes. True when the bytes reach
  // the last of the header's two 200-byte blocks (more than 200 bytes); the comments stay
  // read either way.
  bool HeaderFromBytes(std::span<const uint8_t> bytes);
};

}  // namespace zumelto
