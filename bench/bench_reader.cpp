// Benchmarks of the JWW reader and writer: throughput and peak memory of a load, speed of
// a write, and load + write against a plain file copy.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/jwwdata.h"
#include "procstatus.h"
#include "synthetic.h"
#include "util/memory.h"

namespace fs = std::filesystem;
using namespace zumelto;
using zumelto::bench::BuildSynthetic;

namespace {

constexpr uint32_t kSyntheticEntities = 1'000'000;

// The largest .jww of the corpus folder, empty when there is none.
fs::path LargestCorpusDrawing() {
  fs::path best;
  uintmax_t bestSize = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(ZUMELTO_CORPUS_DIR, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (!e.is_regular_file() || ext != ".jww") continue;
    if (e.file_size() > bestSize) {
      bestSize = e.file_size();
      best = e.path();
    }
  }
  return best;
}

// The synthetic drawing, written to a per-process temp file on first use and removed at
// exit; its bytes stay in memory for LoadBytes.
struct Synthetic {
  fs::path path;
  std::vector<uint8_t> bytes;

  static Synthetic& Get() {
    static Synthetic s;
    return s;
  }
  Synthetic() {
    bytes = BuildSynthetic(kSyntheticEntities);
    path = fs::temp_directory_path() / ("zumelto-bench-" + std::to_string(::getpid()) + ".jww");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  ~Synthetic() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

// Reads a "Name:   N kB" line of /proc/self/status, in bytes.

// Peak resident memory added by one call of load, run in a forked child so that nothing
// the benchmark process already touched counts; the child first gives the free heap
// back, so that it starts like a fresh process. 0 when it cannot be measured.
template <class F>
uint64_t PeakRssDelta(F load) {
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // peak := current
    uint64_t before = zumelto::bench::ProcStatusBytes("VmRSS");
    bool ok = load();
    uint64_t peak = zumelto::bench::ProcStatusBytes("VmHWM");
    uint64_t delta = ok && peak > before ? peak - before : 0;
    ssize_t w = ::write(fds[1], &delta, sizeof delta);
    ::_exit(w == sizeof delta ? 0 : 1);
  }
  ::close(fds[1]);
  uint64_t delta = 0;
  if (pid < 0 || ::read(fds[0], &delta, sizeof delta) != sizeof delta) delta = 0;
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return delta;
}

void FileInLoop(benchmark::State& state, const fs::path& p, uint64_t size) {
  for (auto _ : state) {
    TJwwData d;  // fresh each time: allocation and release are part of a load
    if (!d.FileIn(p)) state.SkipWithError("FileIn failed");
    benchmark::DoNotOptimize(d.EntNo.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * size));
}

void BM_FileInLargestCorpusDrawing(benchmark::State& state) {
  static const fs::path p = LargestCorpusDrawing();
  if (p.empty()) {
    state.SkipWithError("no .jww in the corpus folder");
    return;
  }
  state.SetLabel(p.filename().string());
  FileInLoop(state, p, fs::file_size(p));
}
BENCHMARK(BM_FileInLargestCorpusDrawing)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LoadBytesSynthetic(benchmark::State& state) {
  const auto& s = Synthetic::Get();
  for (auto _ : state) {
    TJwwData d;
    if (!d.LoadBytes(s.bytes)) state.SkipWithError("LoadBytes failed");
    benchmark::DoNotOptimize(d.EntNo.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * s.bytes.size()));
}
BENCHMARK(BM_LoadBytesSynthetic)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileInSynthetic(benchmark::State& state) {
  const auto& s = Synthetic::Get();
  FileInLoop(state, s.path, s.bytes.size());
}
BENCHMARK(BM_FileInSynthetic)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak memory of one load of the synthetic drawing as a multiple of its file size:
// FileIn counts its file buffer, LoadBytes only what it builds from bytes already there.
void BM_PeakMemorySynthetic(benchmark::State& state) {
  const auto& s = Synthetic::Get();
  uint64_t fileIn = 0, loadBytes = 0;
  for (auto _ : state) {
    fileIn = PeakRssDelta([&] {
      TJwwData d;
      return d.FileIn(s.path);
    });
    loadBytes = PeakRssDelta([&] {
      TJwwData d;
      return d.LoadBytes(s.bytes);
    });
  }
  if (fileIn == 0 || loadBytes == 0) state.SkipWithError("peak memory not measurable");
  const double mb = 1024.0 * 1024.0, size = double(s.bytes.size());
  state.counters["file_MB"] = size / mb;
  state.counters["FileIn_peak_MB"] = double(fileIn) / mb;
  state.counters["FileIn_ratio"] = double(fileIn) / size;
  state.counters["LoadBytes_peak_MB"] = double(loadBytes) / mb;
  state.counters["LoadBytes_ratio"] = double(loadBytes) / size;
  std::printf(
      "synthetic drawing: %u entities, %.1f MB; peak memory of one load: FileIn %.1f MB "
      "(%.2fx file size), LoadBytes %.1f MB (%.2fx)\n",
      kSyntheticEntities, size / mb, double(fileIn) / mb, double(fileIn) / size,
      double(loadBytes) / mb, double(loadBytes) / size);
}
BENCHMARK(BM_PeakMemorySynthetic)->Iterations(1)->Unit(benchmark::kMillisecond);

// The writer alone: the drawing already loaded, written to memory and to a file.
void BM_SaveBytesSynthetic(benchmark::State& state) {
  const auto& s = Synthetic::Get();
  TJwwData d;
  if (!d.LoadBytes(s.bytes)) state.SkipWithError("load failed");
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (!d.SaveBytes(d.Enthd.jwVer, out)) state.SkipWithError("SaveBytes failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * out.size()));
}
BENCHMARK(BM_SaveBytesSynthetic)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileOutSynthetic(benchmark::State& state) {
  const auto& s = Synthetic::Get();
  TJwwData d;
  if (!d.LoadBytes(s.bytes)) state.SkipWithError("load failed");
  fs::path out = s.path;
  out += ".out";
  for (auto _ : state)
    if (!d.FileOut(out, d.Enthd.jwVer)) state.SkipWithError("FileOut failed");
  state.SetBytesProcessed(int64_t(state.iterations() * fs::file_size(out)));
  fs::remove(out);
}
BENCHMARK(BM_FileOutSynthetic)->Unit(benchmark::kMillisecond)->UseRealTime();

// Load and write back, as one file of a conversion does; compare with the copy below.
void LoadWriteLoop(benchmark::State& state, const fs::path& p) {
  fs::path out = p;
  out += ".out";
  for (auto _ : state) {
    TJwwData d;
    if (!d.FileIn(p) || !d.FileOut(out, d.Enthd.jwVer)) state.SkipWithError("load + write failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * fs::file_size(p)));
  fs::remove(out);
}

// A plain copy of the same file, flushed to disk as FileOut flushes its output.
void CopyLoop(benchmark::State& state, const fs::path& p) {
  fs::path out = p;
  out += ".copy";
  for (auto _ : state) {
    fs::copy_file(p, out, fs::copy_options::overwrite_existing);
    int fd = ::open(out.c_str(), O_RDONLY);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * fs::file_size(p)));
  fs::remove(out);
}

void BM_LoadWriteSynthetic(benchmark::State& state) { LoadWriteLoop(state, Synthetic::Get().path); }
BENCHMARK(BM_LoadWriteSynthetic)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_CopySynthetic(benchmark::State& state) { CopyLoop(state, Synthetic::Get().path); }
BENCHMARK(BM_CopySynthetic)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest corpus drawing, copied to a temporary folder so no output lands in the corpus.
const fs::path& LargestCorpusCopy() {
  static const fs::path p = [] {
    fs::path src = LargestCorpusDrawing();
    if (src.empty()) return src;
    fs::path dst = fs::temp_directory_path() /
                   ("zumelto-bench-largest-" + std::to_string(::getpid()) + ".jww");
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
    std::atexit([] {
      std::error_code ec;
      fs::remove(fs::temp_directory_path() /
                     ("zumelto-bench-largest-" + std::to_string(::getpid()) + ".jww"),
                 ec);
    });
    return dst;
  }();
  return p;
}
void BM_LoadWriteLargestCorpusDrawing(benchmark::State& state) {
  if (LargestCorpusCopy().empty()) return state.SkipWithError("no .jww in the corpus folder");
  LoadWriteLoop(state, LargestCorpusCopy());
}
BENCHMARK(BM_LoadWriteLargestCorpusDrawing)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_CopyLargestCorpusDrawing(benchmark::State& state) {
  if (LargestCorpusCopy().empty()) return state.SkipWithError("no .jww in the corpus folder");
  CopyLoop(state, LargestCorpusCopy());
}
BENCHMARK(BM_CopyLargestCorpusDrawing)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// The allocator set up as zumelto and zumelto-cli set it up, so that a load is measured as
// the programs do it: with the default one, each load's large arrays were new memory, and
// on a machine without huge pages to spare every 4 KB of them a page fault.
int main(int argc, char** argv) {
  zumelto::KeepFreedMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
