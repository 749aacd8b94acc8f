// Whole-file and file-prefix reads for the archive readers: one system call per file,
// never one per field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zumelto {

// Reads at most limit bytes from the start of the file (all of it by default). False
// when the file cannot be opened or read; fileSize gets the file's full size.
bool ReadFileBytes(const std::filesystem::path& p, std::vector<uint8_t>& out,
                   uint64_t& fileSize, uint64_t limit = UINT64_MAX);

}  // namespace zumelto
