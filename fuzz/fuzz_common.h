// Shared pieces of the fuzz targets: a per-process work folder for inputs that have to be
// files, and the failure report.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "convert/settings.h"

namespace zumelto::fuzz {

// The folder /tmp/zumelto-fuzz-<pid>, created on first use and removed at exit.
inline const std::filesystem::path& WorkArea() {
  static const std::filesystem::path dir = [] {
    auto d =
        std::filesystem::temp_directory_path() / ("zumelto-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(WorkArea(), ec);
    });
    return d;
  }();
  return dir;
}

// Writes the input to a file of the work folder; false when the write fails.
inline bool WriteInput(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Whether the rule lists still have their fixed sizes, as every reader must leave them.
inline bool RuleListsSized(const TConvSettings& c) {
  return c.FontGLay.size() == size_t(kFontGLayN) && c.FontLay.size() == size_t(kFontLayN) &&
         c.FontCol.size() == size_t(kFontColN);
}

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace zumelto::fuzz
