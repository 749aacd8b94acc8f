// Benchmark of the file list's thumbnails: one 256 px thumbnail (the file read and its
// display list built, then painted) of each drawing of the corpus and of the synthetic
// 130 MB drawing; 2,000 drawings (copies of the corpus's, cycled) made in the background by
// N workers, into an empty disk cache and again from it; and the longest time the window's
// thread spends on one frame while the grid scrolls through those 2,000 as they come.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/filelistmodel.h"
#include "app/qtstr.h"
#include "app/thumbnail.h"
#include "app/thumbnailloader.h"
#include "app/thumbnailview.h"
#include "convert/filelist.h"
#include "convert/preview.h"
#include "synthetic.h"

namespace fs = std::filesystem;
using namespace zumelto;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFolderDrawings = 2000;
constexpr uint32_t kSyntheticEntities = 1'000'000;

std::vector<fs::path> CorpusDrawings() {
  std::vector<fs::path> drawings;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(ZUMELTO_CORPUS_DIR), ec), end; !ec && it != end;
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".jww") drawings.push_back(it->path());
  std::sort(drawings.begin(), drawings.end());
  return drawings;
}

// A folder of the process's own under the temporary folder, removed at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& what) {
    path_ =
        fs::temp_directory_path() / ("zumelto-bench-" + what + "-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The 2,000 drawings, made once.
class DrawingFolder {
 public:
  DrawingFolder() : folder_("thumbnails") {
    const std::vector<fs::path> drawings = CorpusDrawings();
    if (drawings.empty()) return;
    for (int i = 0; i < kFolderDrawings; ++i) {
      const fs::path& from = drawings[size_t(i) % drawings.size()];
      const QString name = QStringLiteral("d%1.jww").arg(i, 4, 10, QChar(u'0'));
      fs::copy_file(from, folder_.path() / PathOf(name));
      bytes_ += fs::file_size(from);
      names_ << name;
    }
  }
  const fs::path& path() const { return folder_.path(); }
  const QStringList& names() const { return names_; }
  uint64_t bytes() const { return bytes_; }

 private:
  TempFolder folder_;
  QStringList names_;
  uint64_t bytes_ = 0;
};

DrawingFolder& Drawings() {
  static DrawingFolder folder;
  return folder;
}

// One thumbnail of file per iteration, with the two steps' shares as counters.
void BM_Thumbnail(benchmark::State& state, const fs::path& file) {
  double readSeconds = 0, paintSeconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const TPreview preview = PreviewFile(file);
    const auto read = Clock::now();
    const Thumbnail t = PaintThumbnail(preview, kThumbnailSide);
    const auto painted = Clock::now();
    if (!t.Ok()) {
      state.SkipWithError(t.Reason.toStdString().c_str());
      break;
    }
    benchmark::DoNotOptimize(t.Image.constBits());
    readSeconds += std::chrono::duration<double>(read - start).count();
    paintSeconds += std::chrono::duration<double>(painted - read).count();
  }
  const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["read_ms"] = readSeconds / n * 1e3;
  state.counters["paint_ms"] = paintSeconds / n * 1e3;
  state.counters["file_kb"] = double(fs::file_size(file)) / 1024;
}

void BM_ThumbnailSynthetic(benchmark::State& state) {
  static TempFolder folder("synthetic");
  const fs::path file = folder.path() / "synthetic.jww";
  if (!fs::exists(file)) {
    const std::vector<uint8_t> bytes = bench::BuildSynthetic(kSyntheticEntities);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  BM_Thumbnail(state, file);
}
BENCHMARK(BM_ThumbnailSynthetic)->Unit(benchmark::kMillisecond)->Iterations(3);

// Waits in an event loop, as the window does, until loader has handed over count
// thumbnails.
bool WaitFor(ThumbnailLoader& loader, const int& handed, int count) {
  QEventLoop loop;
  bool done = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (handed < count || !loader.idle()) return;
    done = true;
    loop.quit();
  });
  poll.start(2);
  QTimer::singleShot(600'000, &loop, &QEventLoop::quit);
  loop.exec();
  return done;
}

// Fills cache with the thumbnails of every drawing of folder; false when they did not come.
bool FillCache(const fs::path& cache, DrawingFolder& folder) {
  ThumbnailLoader fill(cache);
  int handed = 0;
  QObject::connect(&fill, &ThumbnailLoader::ready, [&] { ++handed; });
  fill.setFolder(QPath(folder.path()));
  for (const QString& name : folder.names()) fill.request(name, false);
  return WaitFor(fill, handed, kFolderDrawings);
}

// All 2,000 thumbnails by state.range(0) workers: drawn into an empty cache (range(1) 0),
// taken from the cache a first round filled (1), or drawn without a cache (2).
void BM_Fill2000(benchmark::State& state) {
  DrawingFolder& folder = Drawings();
  if (folder.names().isEmpty()) {
    state.SkipWithError("no drawings in the corpus");
    return;
  }
  const int workers = int(state.range(0));
  const bool fromCache = state.range(1) == 1, noCache = state.range(1) == 2;
  TempFolder cache("thumbnail-cache");
  if (fromCache && !FillCache(cache.path(), folder))
    state.SkipWithError("the cache was not filled");
  for (auto _ : state) {
    if (!fromCache) {
      state.PauseTiming();
      fs::remove_all(cache.path());
      state.ResumeTiming();
    }
    ThumbnailLoader loader(noCache ? fs::path() : cache.path());
    loader.setWorkers(workers);
    int handed = 0;
    QObject::connect(&loader, &ThumbnailLoader::ready, [&] { ++handed; });
    loader.setFolder(QPath(folder.path()));
    for (const QString& name : folder.names()) loader.request(name, false);
    if (!WaitFor(loader, handed, kFolderDrawings)) {
      state.SkipWithError("the thumbnails did not come");
      break;
    }
    if (loader.rendered() != (fromCache ? 0 : kFolderDrawings)) {
      state.SkipWithError("unexpected renders");
      break;
    }
  }
  state.counters["drawings_per_s"] =
      benchmark::Counter(double(kFolderDrawings), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["per_worker_per_s"] = benchmark::Counter(
      double(kFolderDrawings) / workers, benchmark::Counter::kIsIterationInvariantRate);
}

// The grid of the 2,000 drawings in a 1280 × 800 window, scrolled a row of thumbnails a
// frame at 60 frames a second from top to bottom while the workers fill it (from an empty
// cache with range(0) 0, from a full one with 1): the time the window's thread spends per
// frame (handing over the thumbnails ready, painting what is in view).
void BM_ScrollFrames(benchmark::State& state) {
  DrawingFolder& folder = Drawings();
  if (folder.names().isEmpty()) {
    state.SkipWithError("no drawings in the corpus");
    return;
  }
  const bool fromCache = state.range(0) != 0;
  TempFolder cache("scroll-cache");
  if (fromCache) FillCache(cache.path(), folder);
  const std::vector<TFileRow> rows = ListFolder(folder.path(), 0);
  double longest = 0, total = 0;
  int frames = 0;
  for (auto _ : state) {
    FileListModel model;
    model.setRows(rows);
    QItemSelectionModel selection(&model);
    ThumbnailView grid(cache.path());
    grid.setFileModel(&model, &selection);
    grid.resize(1280, 800);
    grid.show();
    grid.setFolder(QPath(folder.path()));
    QCoreApplication::processEvents();
    QScrollBar* bar = grid.verticalScrollBar();
    const int step = grid.gridSize().height();
    for (int at = 0;; at += step) {
      const auto start = Clock::now();
      bar->setValue(std::min(at, bar->maximum()));
      QCoreApplication::processEvents();
      const auto end = Clock::now();
      const double seconds = std::chrono::duration<double>(end - start).count();
      longest = std::max(longest, seconds);
      total += seconds;
      ++frames;
      if (at >= bar->maximum()) break;
      std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    }
    grid.hide();
  }
  state.counters["frames"] = frames;
  state.counters["longest_frame_ms"] = longest * 1e3;
  state.counters["mean_frame_ms"] = frames ? total / frames * 1e3 : 0;
}

void RegisterAll() {
  for (const fs::path& file : CorpusDrawings())
    benchmark::RegisterBenchmark(("BM_Thumbnail/" + file.filename().string()).c_str(),
                                 [file](benchmark::State& s) { BM_Thumbnail(s, file); })
        ->Unit(benchmark::kMillisecond);
  const int ideal = std::max(1, QThread::idealThreadCount());
  std::vector<int> workers = {1, 2, 4};
  if (ideal > 4) workers.push_back(ideal);
  auto* fill = benchmark::RegisterBenchmark("BM_Fill2000", BM_Fill2000);
  fill->ArgNames({"workers", "cached"})->Unit(benchmark::kMillisecond)->Iterations(1);
  fill->UseRealTime();
  for (int n : workers) fill->Args({n, 0});
  fill->Args({ideal, 1});
  fill->Args({ideal, 2});
  benchmark::RegisterBenchmark("BM_ScrollFrames", BM_ScrollFrames)
      ->ArgName("cached")
      ->Arg(0)
      ->Arg(1)
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
