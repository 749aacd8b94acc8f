// Benchmarks of the code-page 932 conversions: the texts of a drawing decoded and encoded
// in a process that has converted before, every character of the code page, and the
// first texts a process converts.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "util/encoding.h"

extern char** environ;

using namespace zumelto;

namespace {

// Texts as drawings hold them: font names, room names, dimensions and notes; kanji,
// kana, half-width katakana, full-width letters and digits, the NEC and IBM extensions.
std::vector<std::u16string> DrawingTexts() {
  static const char16_t* const kParts[] = {
      u"ＭＳ ゴシック", u"ＭＳ 明朝", u"平面図",     u"立面図 S=1:100",
      u"寝室",          u"910",       u"Ｗ＝９００", u"建具表 参照",
      u"ｶﾞﾗｽ",          u"①",         u"髙橋邸",     u"1/100",
      u"洋室（６帖）",  u"ﾎﾟｰﾁ",      u"Arial",      u"玄関ホール",
  };
  std::vector<std::u16string> texts;
  uint32_t seed = 932;
  for (int i = 0; i < 4000; ++i) {
    std::u16string t;
    for (int k = 0; k < 1 + i % 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      t += kParts[(seed >> 16) % std::size(kParts)];
    }
    texts.push_back(std::move(t));
  }
  return texts;
}

std::vector<Bytes> Encoded(const std::vector<std::u16string>& texts) {
  std::vector<Bytes> out;
  for (const auto& t : texts) out.push_back(StrToAnsiBytes(t));
  return out;
}

size_t TotalSize(const std::vector<Bytes>& texts) {
  size_t n = 0;
  for (const auto& t : texts) n += t.size();
  return n;
}

void BM_DecodeDrawingTexts(benchmark::State& state) {
  const std::vector<Bytes> texts = Encoded(DrawingTexts());
  std::u16string out;
  for (auto _ : state) {
    for (const Bytes& t : texts) {
      AnsiBytesToTextInto(t, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * TotalSize(texts)));
}
BENCHMARK(BM_DecodeDrawingTexts)->Unit(benchmark::kMicrosecond);

void BM_EncodeDrawingTexts(benchmark::State& state) {
  const std::vector<std::u16string> texts = DrawingTexts();
  const size_t bytes = TotalSize(Encoded(texts));
  std::vector<uint8_t> out(256);
  for (auto _ : state) {
    for (const std::u16string& t : texts) {
      if (out.size() < 2 * t.size()) out.resize(2 * t.size());
      benchmark::DoNotOptimize(StrToAnsiBytesInto(t, out.data()));
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeDrawingTexts)->Unit(benchmark::kMicrosecond);

// Every lead/trail pair and every single byte decoded, and every code unit of the BMP
// outside the surrogates encoded, one conversion each.
void BM_EveryCharacterOfTheCodePage(benchmark::State& state) {
  std::vector<Bytes> sequences;
  for (int b = 0; b < 256; ++b) {
    if (!IsShiftJisLeadByte(uint8_t(b))) {
      if (b != 0) sequences.push_back({uint8_t(b)});
      continue;
    }
    for (int trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) sequences.push_back({uint8_t(b), uint8_t(trail)});
  }
  std::u16string out;
  uint8_t bytes[2];
  for (auto _ : state) {
    for (const Bytes& s : sequences) {
      AnsiBytesToTextInto(s, out);
      benchmark::DoNotOptimize(out.data());
    }
    for (char32_t c = 1; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const char16_t unit = char16_t(c);
      benchmark::DoNotOptimize(StrToAnsiBytesInto(std::u16string_view(&unit, 1), bytes));
    }
  }
}
BENCHMARK(BM_EveryCharacterOfTheCodePage)->Unit(benchmark::kMillisecond);

// The first conversions of a process: this program started again, which then decodes and
// encodes the drawing texts once, before main, and writes the nanoseconds that took to
// the descriptor ZUMELTO_BENCH_FIRST_TEXTS names. Started fresh, so that nothing the
// benchmark process converted before is in its tables.
constexpr const char* kFirstTextsVariable = "ZUMELTO_BENCH_FIRST_TEXTS";

[[maybe_unused]] const bool kFirstTextsChild = [] {
  const char* fd = std::getenv(kFirstTextsVariable);
  if (!fd) return false;
  const std::vector<std::u16string> texts = DrawingTexts();
  const auto start = std::chrono::steady_clock::now();
  std::u16string out;
  for (const auto& t : texts) {
    const Bytes b = StrToAnsiBytes(t);
    AnsiBytesToTextInto(b, out);
    benchmark::DoNotOptimize(out.data());
  }
  const auto ns = int64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count());
  const ssize_t w = ::write(std::atoi(fd), &ns, sizeof ns);
  ::_exit(w == sizeof ns ? 0 : 1);
}();

void BM_FirstTextsOfAProcess(benchmark::State& state) {
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const std::string variable = std::string(kFirstTextsVariable) + "=" + std::to_string(fds[1]);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, self, nullptr, nullptr, argv, env.data());
    ::close(fds[1]);
    int64_t ns = -1;
    const bool read = spawned == 0 && ::read(fds[0], &ns, sizeof ns) == sizeof ns;
    ::close(fds[0]);
    if (spawned == 0) ::waitpid(pid, nullptr, 0);
    if (!read) {
      state.SkipWithError("the child gave no figure");
      return;
    }
    state.SetIterationTime(double(ns) * 1e-9);
  }
}
BENCHMARK(BM_FirstTextsOfAProcess)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
