// libFuzzer entry point for the JWW reader: full load, header read and file check.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "archive/jwwdata.h"

namespace fs = std::filesystem;

namespace {

// Per-process work area: the input file and the image extraction folder.
fs::path g_dir;
fs::path g_input;
fs::path g_images;

void RemoveWorkArea() {
  std::error_code ec;
  fs::remove_all(g_dir, ec);
}

bool WriteInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_input.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fs::temp_directory_path() / ("zumelto-fuzz-" + std::to_string(::getpid()));
  g_input = g_dir / "input.jww";
  g_images = g_dir / "images";
  fs::create_directories(g_images);
  std::atexit(RemoveWorkArea);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zumelto::TJwwData d;
  d.BindImageExr = true;
  d.BindImageExp = true;
  d.BindImageFolder = g_images;
  d.LoadBytes(std::span<const uint8_t>(data, size));
  d.BindImageDeleteGzFile();
  d.BindImageDeleteNonGzFile();
  // Every work file the load wrote must be found again by the clean-up.
  if (!fs::is_empty(g_images)) {
    std::fprintf(stderr, "image work files left behind by the clean-up\n");
    std::abort();
  }

  if (WriteInput(data, size)) {
    zumelto::TJwwData::FileCheck(g_input);
    d.FileHeaderIn(g_input);
  }
  return 0;
}
