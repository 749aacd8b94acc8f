// Benchmarks of what a picture of a drawing costs: building its display list from the loaded
// drawing, and writing that list as SVG, for each drawing of the corpus and for the
// synthetic drawing of a million entities.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/jwwdata.h"
#include "render/displaylist.h"
#include "render/svg.h"
#include "synthetic.h"
#include "util/encoding.h"
#include "util/fileutil.h"

namespace fs = std::filesystem;
using namespace zumelto;

namespace {

constexpr uint32_t kSyntheticEntities = 1'000'000;

// A drawing loaded once, and its display list built once, on first use.
struct Loaded {
  std::string name;
  uint64_t bytes = 0;
  TJwwData drawing;
  TDisplayList list;
  bool ok = false;
};

// The drawing of path, loaded when first asked for and kept for the run; an empty path
// is the synthetic drawing.
const Loaded& Get(const fs::path& path) {
  static std::map<fs::path, std::unique_ptr<Loaded>> loaded;
  std::unique_ptr<Loaded>& d = loaded[path];
  if (d) return *d;
  d = std::make_unique<Loaded>();
  if (path.empty()) {
    const std::vector<uint8_t> bytes = bench::BuildSynthetic(kSyntheticEntities);
    d->bytes = bytes.size();
    d->ok = d->drawing.LoadBytes(bytes);
  } else {
    std::error_code ec;
    d->bytes = fs::file_size(path, ec);
    d->drawing.BindImageExr = true;
    d->ok = d->drawing.FileIn(path);
  }
  if (d->ok) d->list = BuildDisplayList(d->drawing);
  return *d;
}

void ListLoop(benchmark::State& state, const fs::path& path) {
  const Loaded& d = Get(path);
  if (!d.ok) return state.SkipWithError("the drawing cannot be read");
  size_t elements = 0;
  for (auto _ : state) {
    TDisplayList list = BuildDisplayList(d.drawing);
    elements = list.Elements();
    benchmark::DoNotOptimize(list.Lines.data());
  }
  state.counters["elements"] = double(elements);
  state.counters["file_MB"] = double(d.bytes) / 1e6;
  state.SetItemsProcessed(int64_t(state.iterations() * elements));
}

void SvgLoop(benchmark::State& state, const fs::path& path) {
  const Loaded& d = Get(path);
  if (!d.ok) return state.SkipWithError("the drawing cannot be read");
  size_t size = 0;
  for (auto _ : state) {
    const std::string svg = WriteSvg(d.list);
    size = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  state.counters["elements"] = double(d.list.Elements());
  state.counters["svg_MB"] = double(size) / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations() * size));
}

// Each drawing of the corpus as its own pair of benchmarks, named after the file.
bool RegisterCorpus() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(ZUMELTO_CORPUS_DIR, ec))
    if (e.is_regular_file() && GetLowerExt(FromPath(e.path().filename())) == u".jww")
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    const std::string name = PathUtf8(p.filename());
    benchmark::RegisterBenchmark(("BM_DisplayList/" + name).c_str(),
                                 [p](benchmark::State& s) { ListLoop(s, p); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_WriteSvg/" + name).c_str(),
                                 [p](benchmark::State& s) { SvgLoop(s, p); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
  return true;
}
const bool kCorpusRegistered = RegisterCorpus();

void BM_DisplayListSynthetic(benchmark::State& state) { ListLoop(state, {}); }
BENCHMARK(BM_DisplayListSynthetic)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteSvgSynthetic(benchmark::State& state) { SvgLoop(state, {}); }
BENCHMARK(BM_WriteSvgSynthetic)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
