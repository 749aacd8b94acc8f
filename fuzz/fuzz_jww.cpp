// libFuzzer entry point for the archive: drawings and figures through the full load, the
// header read and the file check, and whatever loads through a rewrite and a second load.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "archive/jwsdata.h"
#include "archive/primitives.h"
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

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The drawing list of a and b holds the same number of records of each kind.
bool SameCounts(const zumelto::JwEntities& a, const zumelto::JwEntities& b) {
  return a.EntNo.size() == b.EntNo.size() && a.EntLine.size() == b.EntLine.size() &&
         a.EntEnko.size() == b.EntEnko.size() && a.EntTen.size() == b.EntTen.size() &&
         a.EntMoji.size() == b.EntMoji.size() && a.EntSunpo.size() == b.EntSunpo.size() &&
         a.EntSolid.size() == b.EntSolid.size() && a.EntBlock.size() == b.EntBlock.size() &&
         size_t(a.EntBlockNum) == b.EntBlockDef.size();
}

// Whatever loads must write in its own version, and what was written must load again
// with the same entity counts.
template <class Data>
void RewriteAndReload(Data& d) {
  d.SetFileOutOption(d.MojiEncode ? zumelto::kFileOutUnicode : 0);
  std::vector<uint8_t> out;
  if (!d.SaveBytes(d.Enthd.jwVer, out)) Fail("a loaded file did not write");
  Data back;
  back.BindImageExr = true;
  if (!back.LoadBytes(out)) Fail("a written file did not load");
  if (!SameCounts(d, back)) Fail("entity counts changed through a rewrite");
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
  const std::span<const uint8_t> bytes(data, size);
  if (d.LoadBytes(bytes)) RewriteAndReload(d);
  d.BindImageDeleteGzFile();
  d.BindImageDeleteNonGzFile();
  // Every work file the load wrote must be found again by the clean-up.
  if (!fs::is_empty(g_images)) {
    std::fprintf(stderr, "image work files left behind by the clean-up\n");
    std::abort();
  }

  zumelto::TJwsData f;
  if (f.LoadBytes(bytes)) RewriteAndReload(f);

  if (WriteInput(data, size)) {
    zumelto::TJwwData::FileCheck(g_input);
    d.FileHeaderIn(g_input);
    zumelto::TJwsData::FileCheck(g_input);
    f.FileHeaderIn(g_input);
  }
  return 0;
}
