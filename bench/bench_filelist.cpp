// Benchmark of listing a folder of 10,000 drawings: the scan plus the header-only version
// and memo of every file, as the file list fills its rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "convert/filelist.h"
#include "support/jwwbuilder.h"

namespace fs = std::filesystem;
using namespace zumelto;

namespace {

constexpr int kDrawings = 10'000;

// A folder of small version-600 drawings with a two-line memo and a few hundred bytes of
// entity data after the header; removed at exit.
class DrawingFolder {
 public:
  DrawingFolder() {
    path_ = fs::temp_directory_path() / ("zumelto-bench-list-" + std::to_string(::getpid()));
    fs::create_directories(path_);
    JwwHeaderTables t;
    SizeHeaderTables(t);
    t.Enthd.strMemo = u"平面図 1階\r\n縮尺 1/100";
    test::JwwBuilder b(600);
    b.Header(t).Count(0).DefCount(0);
    std::vector<uint8_t> bytes = b.bytes();
    bytes.resize(bytes.size() + 512, 0);
    for (int i = 0; i < kDrawings; ++i) {
      std::ofstream f(path_ / ("plan" + std::to_string(i) + ".jww"), std::ios::binary);
      f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    header_bytes_ = bytes.size();
  }
  ~DrawingFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  size_t file_bytes() const { return header_bytes_; }

 private:
  fs::path path_;
  size_t header_bytes_ = 0;
};

void BM_ListFolder10k(benchmark::State& state) {
  static DrawingFolder folder;
  for (auto _ : state) {
    std::vector<TFileRow> rows = ListFolder(folder.path(), 2);
    if (rows.size() != size_t(kDrawings) || rows[0].Version != u"600") {
      state.SkipWithError("unexpected listing");
      break;
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["files"] = kDrawings;
  state.counters["file_bytes"] = double(folder.file_bytes());
}
BENCHMARK(BM_ListFolder10k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
