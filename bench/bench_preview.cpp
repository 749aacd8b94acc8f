// Benchmark of the confirmation before a conversion: the dry run over 500 ordinary
// drawings (copies of the real drawings of the corpus, cycled), read completely with the
// rules tried on every text, as the window does before it asks. It should take well under
// a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "convert/convertcmd.h"
#include "util/encoding.h"

namespace fs = std::filesystem;
using namespace zumelto;

namespace {

constexpr int kDrawings = 500;

class CorpusCopies {
 public:
  CorpusCopies() {
    path_ = fs::temp_directory_path() / ("zumelto-bench-preview-" + std::to_string(::getpid()));
    fs::create_directories(path_ / "out");
    std::vector<fs::path> drawings;
    for (const auto& e : fs::directory_iterator(fs::path(ZUMELTO_CORPUS_DIR)))
      if (e.is_regular_file() && e.path().extension() == ".jww") drawings.push_back(e.path());
    std::sort(drawings.begin(), drawings.end());
    if (drawings.empty()) return;
    for (int i = 0; i < kDrawings; ++i) {
      const fs::path& from = drawings[size_t(i) % drawings.size()];
      std::string name = std::to_string(i);
      name.insert(name.begin(), 'd');
      name += ".jww";
      fs::copy_file(from, path_ / name);
      bytes_ += fs::file_size(from);
      names_.push_back(std::u16string(name.begin(), name.end()));
    }
  }
  ~CorpusCopies() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  const std::vector<std::u16string>& names() const { return names_; }
  size_t bytes() const { return bytes_; }

 private:
  fs::path path_;
  std::vector<std::u16string> names_;
  size_t bytes_ = 0;
};

std::u16string U16(const fs::path& p) {
  const std::u8string s = p.u8string();
  return FromUtf8(std::string_view(reinterpret_cast<const char*>(s.data()), s.size()));
}

void BM_Preview500Drawings(benchmark::State& state) {
  static CorpusCopies folder;
  if (folder.names().empty()) {
    state.SkipWithError("no drawings in the corpus");
    return;
  }
  const size_t threads = std::max(1u, std::thread::hardware_concurrency());
  TConvSettings settings;  // the default rules: every text not named goes to ＭＳ ゴシック
  for (auto _ : state) {
    TConvertCommand command(U16(folder.path()), U16(folder.path() / "out"), folder.names(),
                            settings);
    if (command.Open()) {
      state.SkipWithError("destination refused");
      break;
    }
    const TConvertPreview preview = command.Preview(threads);
    if (preview.Files != size_t(kDrawings) || !preview.Failed.empty()) {
      state.SkipWithError("unexpected preview");
      break;
    }
    benchmark::DoNotOptimize(preview.KeptTexts);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(folder.bytes()));
  state.counters["threads"] = double(threads);
}
BENCHMARK(BM_Preview500Drawings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
