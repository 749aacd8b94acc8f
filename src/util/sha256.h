// SHA-256 of bytes and of files, for the run log: what a run wrote and what it backed up
// are recorded by their digests, so that a later run can tell whether a file is still the
// one it knows. The digest of a file is computed as its bytes go by (while it is written
// or copied) wherever the caller has them, so that it costs no extra read.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "util/bytesource.h"

namespace zumelto {

using TSha256Digest = std::array<uint8_t, 32>;

namespace internal {
// The digest by the portable rounds alone, whatever the processor has (for the tests).
TSha256Digest Sha256Portable(std::span<const uint8_t> bytes);
}  // namespace internal

// The digest of bytes given in pieces of any size. Uses the processor's SHA instructions
// where it has them (x86-64), the same digest either way.
class TSha256 {
 public:
  TSha256() { Reset(); }
  void Reset();
  void Update(std::span<const uint8_t> bytes);
  // The digest of everything given since the last Reset; the object starts over after it.
  TSha256Digest Final();

 private:
  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> block_;
  size_t held_ = 0;     // bytes in block_
  uint64_t total_ = 0;  // bytes given
  bool portable_ = false;
  friend TSha256Digest internal::Sha256Portable(std::span<const uint8_t> bytes);
};

TSha256Digest Sha256(std::span<const uint8_t> bytes);

// What a file holds, as far as a later run needs to recognise it.
struct TFileDigest {
  uint64_t Size = 0;
  TSha256Digest Sha256{};
  bool operator==(const TFileDigest&) const = default;
};

// The SHA-256 of what writers put into sinks, on a thread of its own that reads the bytes
// back behind each writer (ByteSink::OpenAside), so that a writer never waits for it: it
// hands each file over as it begins, tells how far it is, and takes the digest later.
class TTrailingHasher {
 public:
  class Job;
  TTrailingHasher() = default;
  ~TTrailingHasher();
  TTrailingHasher(const TTrailingHasher&) = delete;
  TTrailingHasher& operator=(const TTrailingHasher&) = delete;

  // A job for the bytes to be put into sink; nullptr when they cannot be read aside (the
  // writer then hashes them another way).
  std::shared_ptr<Job> Begin(const ByteSink& sink);
  // The writer has put this many bytes; it changed some put earlier; it put all it will.
  void Advance(Job& job, uint64_t put);
  void Patched(Job& job);
  void End(Job& job, uint64_t put);
  // The writer gave up: no digest is wanted, and the bytes are let go at once (a file that
  // was removed takes no room on the disk once no descriptor holds it).
  void Abandon(Job& job);
  // The digest of the job's bytes once it has ended; nothing when they could not be read.
  std::optional<TFileDigest> Wait(Job& job);

 private:
  void Run();
  bool Ready(const Job& job) const;

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::thread thread_;
  std::deque<std::shared_ptr<Job>> jobs_;
  bool stop_ = false;
  bool noThread_ = false;
  bool busy_ = false;  // the thread reads the front job, the lock let go
};

// 64 lower-case hexadecimal digits, and back (either case); false for anything else.
std::string Sha256Hex(const TSha256Digest& digest);
bool ParseSha256Hex(std::string_view text, TSha256Digest& digest);

// The digest and size of the regular file at p, read through a window (never blocks on a
// FIFO or device; links followed). False when it cannot be opened or read completely,
// with error (when given) set to the reason.
bool HashFile(const std::filesystem::path& p, TSha256Digest& digest, uint64_t& size,
              std::error_code* error = nullptr);

}  // namespace zumelto
