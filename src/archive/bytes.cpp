// Out-of-line part of the bounded byte reader: moving a streaming reader's window.
#include "archive/bytes.h"

namespace zumelto {

bool ByteReader::fetch(size_t n) {
  if (!src_ || !ok_ || n > size_ - pos()) return false;
  const size_t at = pos();
  std::span<const uint8_t> w = src_->Window(at, n);
  if (w.size() < n) return false;
  base_ = at;
  begin_ = cur_ = w.data();
  end_ = w.data() + w.size();
  return true;
}

}  // namespace zumelto
