// A sink that keeps what a streaming writer sends in memory, for the tests and the fuzz
// targets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "util/bytesource.h"

namespace zumelto::test {

// Collects the bytes; refuses every piece that would pass limit. Goes back like a file.
class MemorySink : public ByteSink {
 public:
  explicit MemorySink(size_t limit = SIZE_MAX) : limit_(limit) {}
  bool Put(std::span<const uint8_t> b) override {
    if (b.size() > limit_ - bytes.size()) return false;
    bytes.insert(bytes.end(), b.begin(), b.end());
    return true;
  }
  bool PatchAt(uint64_t at, std::span<const uint8_t> b) override {
    if (at > bytes.size() || b.size() > bytes.size() - at) return false;
    std::copy(b.begin(), b.end(), bytes.begin() + std::ptrdiff_t(at));
    return true;
  }
  bool ReadBack(uint64_t at, std::span<uint8_t> out) override {
    if (at > bytes.size() || out.size() > bytes.size() - at) return false;
    std::copy_n(bytes.begin() + std::ptrdiff_t(at), out.size(), out.begin());
    return true;
  }
  std::vector<uint8_t> bytes;

 private:
  size_t limit_;
};

}  // namespace zumelto::test
