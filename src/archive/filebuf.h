// Whole-file and file-prefix reads for the archive readers: one system call per file,
// never one per field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace zumelto {

// Reads at most limit bytes from the start of the file (all of it by default). False
// when the file cannot be opened or read; fileSize gets the file's full size.
bool ReadFileBytes(const std::filesystem::path& p, std::vector<uint8_t>& out,
                   uint64_t& fileSize, uint64_t limit = UINT64_MAX);

// A whole file in a buffer that is not cleared before the read fills it.
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  std::span<const uint8_t> span() const { return {data.get(), size}; }
};
// Reads the whole file. False when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& p, FileBytes& out);

}  // namespace zumelto
