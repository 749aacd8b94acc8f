// Whole files as the tests write and read them, through plain streams: a test never
// depends on the file code it checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zumelto::test {

using Bytes = std::vector<uint8_t>;

// The bytes of s, as a file holds them.
inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// What p holds; empty when it cannot be read.
inline Bytes ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Writes p with these bytes, making its folder first.
inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline void WriteText(const std::filesystem::path& p, const std::string& text) {
  WriteBytes(p, Text(text));
}

}  // namespace zumelto::test
