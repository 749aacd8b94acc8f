// Benchmarks of the display list: the time to build it for the synthetic drawing of a
// million entities (already loaded), and the memory it takes against the loaded drawing's.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "archive/jwwdata.h"
#include "procstatus.h"
#include "render/displaylist.h"
#include "synthetic.h"

using namespace zumelto;

namespace {

constexpr uint32_t kEntities = 1'000'000;

// The function-local static is filled on the first call and then shared, so both benchmarks work
// on the same bytes and generation is paid for once.
const std::vector<uint8_t>& SyntheticBytes() {
  static const std::vector<uint8_t> bytes = zumelto::bench::BuildSynthetic(kEntities);
  return bytes;
}

void BM_BuildDisplayListSynthetic(benchmark::State& state) {
  TJwwData d;
  if (!d.LoadBytes(SyntheticBytes())) {
    state.SkipWithError("LoadBytes failed");
    return;
  }
  size_t elements = 0, hidden = 0;
  // Loading happened before this loop, so only building the list, and releasing it at the end of
  // each pass, is timed.
  for (auto _ : state) {
    const TDisplayList l = BuildDisplayList(d);
    elements = l.Elements();
    hidden = l.Hidden;
    benchmark::DoNotOptimize(l.Lines.data());
  }
  state.counters["elements"] = double(elements);
  state.counters["hidden"] = double(hidden);
}
BENCHMARK(BM_BuildDisplayListSynthetic)->Unit(benchmark::kMillisecond)->UseRealTime();

// In a forked child: the resident memory the loaded drawing takes, then the peak the
// display list adds to it, and their ratio.
void BM_DisplayListMemorySynthetic(benchmark::State& state) {
  // Fetched before the fork, so the child inherits the finished bytes and generating them adds
  // nothing to its own figures.
  const auto& bytes = SyntheticBytes();
  uint64_t result[2] = {0, 0};
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) break;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      ::malloc_trim(0);
      // Stays zero when the load fails; the parent takes a zero first figure as not measurable.
      uint64_t r[2] = {0, 0};
      const uint64_t start = zumelto::bench::ProcStatusBytes("VmRSS");
      TJwwData d;
      if (d.LoadBytes(bytes)) {
        const uint64_t loaded = zumelto::bench::ProcStatusBytes("VmRSS");
        // Writing 5 resets the peak to the current resident size; otherwise a higher peak reached
        // during LoadBytes would be charged to the list.
        std::ofstream("/proc/self/clear_refs") << "5";
        TDisplayList l = BuildDisplayList(d);
        benchmark::DoNotOptimize(l.Lines.data());
        // With start at 200 MB, loaded at 500 MB and a peak of 620 MB, the figures are 300 MB and
        // 120 MB, a ratio of 0.40.
        r[0] = loaded - start;
        r[1] = zumelto::bench::ProcStatusBytes("VmHWM") - loaded;
      }
      const ssize_t w = ::write(fds[1], r, sizeof r);
      ::_exit(w == sizeof r ? 0 : 1);
    }
    ::close(fds[1]);
    // Blocks until the child writes. The parent's write end is already closed, so a child that
    // dies early gives end of file, not a hang.
    if (pid < 0 || ::read(fds[0], result, sizeof result) != sizeof result) result[0] = 0;
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
  if (result[0] == 0) {
    state.SkipWithError("memory not measurable");
    return;
  }
  const double mb = 1024.0 * 1024.0;
  state.counters["drawing_MB"] = double(result[0]) / mb;
  state.counters["list_MB"] = double(result[1]) / mb;
  state.counters["ratio"] = double(result[1]) / double(result[0]);
  std::printf("display list of %u entities: drawing %.1f MB, list %.1f MB (%.2fx)\n", kEntities,
              double(result[0]) / mb, double(result[1]) / mb,
              double(result[1]) / double(result[0]));
}
BENCHMARK(BM_DisplayListMemorySynthetic)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
