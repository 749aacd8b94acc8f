// SHA-256: the portable rounds, and the x86-64 SHA instructions where the processor has them.
#include "util/sha256.h"

#include <cstring>

#include "util/filebuf.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define ZUMELTO_SHA_NI 1
#endif

namespace zumelto {

namespace {

constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void BlocksPortable(uint32_t* state, const uint8_t* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(data[4 * i]) << 24 | uint32_t(data[4 * i + 1]) << 16 |
             uint32_t(data[4 * i + 2]) << 8 | uint32_t(data[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 =
          h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#ifdef ZUMELTO_SHA_NI
// The rounds with the SHA extensions, four rounds per pair of sha256rnds2.
__attribute__((target("sha,sse4.1"))) void BlocksShaNi(uint32_t* state, const uint8_t* data,
                                                       size_t blocks) {
  const __m128i kSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  tmp = _mm_shuffle_epi32(tmp, 0xB1);        // CDAB
  s1 = _mm_shuffle_epi32(s1, 0x1B);          // EFGH
  __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);  // ABEF
  s1 = _mm_blend_epi16(s1, tmp, 0xF0);       // CDGH
  const auto* k = reinterpret_cast<const __m128i*>(kRound.data());
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i save0 = s0, save1 = s1;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] =
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), kSwap);
    for (int i = 0; i < 16; ++i) {
      __m128i& cur = m[i & 3];
      if (i >= 4) {
        // cur (w[i*4-16..]) becomes w[i*4..i*4+3] from the three before it.
        const __m128i prev = m[(i - 1) & 3];
        cur = _mm_sha256msg1_epu32(cur, m[(i - 3) & 3]);
        cur = _mm_add_epi32(cur, _mm_alignr_epi8(prev, m[(i - 2) & 3], 4));
        cur = _mm_sha256msg2_epu32(cur, prev);
      }
      __m128i msg = _mm_add_epi32(cur, _mm_loadu_si128(k + i));
      s1 = _mm_sha256rnds2_epu32(s1, s0, msg);
      msg = _mm_shuffle_epi32(msg, 0x0E);
      s0 = _mm_sha256rnds2_epu32(s0, s1, msg);
    }
    s0 = _mm_add_epi32(s0, save0);
    s1 = _mm_add_epi32(s1, save1);
  }
  tmp = _mm_shuffle_epi32(s0, 0x1B);    // FEBA
  s1 = _mm_shuffle_epi32(s1, 0xB1);     // DCHG
  s0 = _mm_blend_epi16(tmp, s1, 0xF0);  // DCBA
  s1 = _mm_alignr_epi8(s1, tmp, 8);     // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), s0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), s1);
}

bool HasShaNi() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3)) return false;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & (1u << 29)) != 0;
}
#endif

using BlocksFn = void (*)(uint32_t*, const uint8_t*, size_t);

BlocksFn ChooseBlocks() {
#ifdef ZUMELTO_SHA_NI
  if (HasShaNi()) return BlocksShaNi;
#endif
  return BlocksPortable;
}

const BlocksFn kBlocks = ChooseBlocks();

}  // namespace

void TSha256::Reset() {
  state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  held_ = 0;
  total_ = 0;
}

void TSha256::Update(std::span<const uint8_t> bytes) {
  total_ += bytes.size();
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  if (held_ > 0) {
    const size_t take = std::min(n, block_.size() - held_);
    std::memcpy(block_.data() + held_, p, take);
    held_ += take;
    p += take;
    n -= take;
    if (held_ < block_.size()) return;
    (portable_ ? BlocksPortable : kBlocks)(state_.data(), block_.data(), 1);
    held_ = 0;
  }
  if (n >= 64) {
    (portable_ ? BlocksPortable : kBlocks)(state_.data(), p, n / 64);
    p += n / 64 * 64;
    n %= 64;
  }
  if (n > 0) {
    std::memcpy(block_.data(), p, n);
    held_ = n;
  }
}

TSha256Digest TSha256::Final() {
  const uint64_t bits = total_ * 8;
  uint8_t pad[72] = {0x80};
  const size_t padLen = (held_ < 56 ? 56 : 120) - held_;
  for (int i = 0; i < 8; ++i) pad[padLen + i] = uint8_t(bits >> (56 - 8 * i));
  Update({pad, padLen + 8});
  TSha256Digest out;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[size_t(4 * i + j)] = uint8_t(state_[size_t(i)] >> (24 - 8 * j));
  Reset();
  return out;
}

TSha256Digest internal::Sha256Portable(std::span<const uint8_t> bytes) {
  TSha256 h;
  h.portable_ = true;
  h.Update(bytes);
  return h.Final();
}

TSha256Digest Sha256(std::span<const uint8_t> bytes) {
  TSha256 h;
  h.Update(bytes);
  return h.Final();
}

std::string Sha256Hex(const TSha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(64);
  for (uint8_t b : digest) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

bool ParseSha256Hex(std::string_view text, TSha256Digest& digest) {
  if (text.size() != 64) return false;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  TSha256Digest out;
  for (size_t i = 0; i < 32; ++i) {
    const int hi = value(text[2 * i]), lo = value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = uint8_t(hi << 4 | lo);
  }
  digest = out;
  return true;
}

class TTrailingHasher::Job {
 public:
  explicit Job(std::shared_ptr<ByteReaderAside> reader) : reader_(std::move(reader)) {}

 private:
  friend class TTrailingHasher;
  std::shared_ptr<ByteReaderAside> reader_;
  TSha256 hash_;
  uint64_t put_ = 0, hashed_ = 0;
  bool ended_ = false, patched_ = false, failed_ = false, done_ = false, abandoned_ = false;
  TSha256Digest digest_{};
};

TTrailingHasher::~TTrailingHasher() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<TTrailingHasher::Job> TTrailingHasher::Begin(const ByteSink& sink) {
  std::shared_ptr<ByteReaderAside> reader = sink.OpenAside();
  if (!reader) return nullptr;
  auto job = std::make_shared<Job>(std::move(reader));
  std::lock_guard lock(mutex_);
  if (!thread_.joinable() && !noThread_) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      noThread_ = true;
    }
  }
  if (noThread_) return nullptr;
  jobs_.push_back(job);
  return job;
}

void TTrailingHasher::Advance(Job& job, uint64_t put) {
  {
    std::lock_guard lock(mutex_);
    job.put_ = put;
  }
  wake_.notify_one();
}

void TTrailingHasher::Patched(Job& job) {
  std::lock_guard lock(mutex_);
  job.patched_ = true;
}

void TTrailingHasher::End(Job& job, uint64_t put) {
  {
    std::lock_guard lock(mutex_);
    job.put_ = put;
    job.ended_ = true;
  }
  wake_.notify_one();
}

void TTrailingHasher::Abandon(Job& job) {
  std::lock_guard lock(mutex_);
  job.abandoned_ = true;
  if (busy_ && !jobs_.empty() && jobs_.front().get() == &job) return;  // the thread lets it go
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it)
    if (it->get() == &job) {
      jobs_.erase(it);
      break;
    }
  job.reader_.reset();
  job.failed_ = job.done_ = true;
  done_.notify_all();
}

std::optional<TFileDigest> TTrailingHasher::Wait(Job& job) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return job.done_; });
  if (job.failed_) return std::nullopt;
  return TFileDigest{job.put_, job.digest_};
}

// The front job has bytes to read, or is complete.
bool TTrailingHasher::Ready(const Job& job) const {
  return job.hashed_ < job.put_ || (job.ended_ && job.hashed_ == job.put_);
}

// Jobs are taken in order; a job whose bytes were patched is read again from the start once
// its writer has ended.
void TTrailingHasher::Run() {
  std::vector<uint8_t> buffer(1 << 20);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] {
      if (stop_) return true;
      if (jobs_.empty()) return false;
      const Job& front = *jobs_.front();
      return front.patched_ ? front.ended_ : Ready(front);
    });
    if (stop_) return;
    const std::shared_ptr<Job> job = jobs_.front();
    if (job->patched_) {  // once, with every byte final now
      job->patched_ = false;
      job->hashed_ = 0;
      job->hash_.Reset();
    }
    if (job->hashed_ == job->put_ && job->ended_) {
      job->digest_ = job->hash_.Final();
      job->done_ = true;
      job->reader_.reset();
      jobs_.pop_front();
      done_.notify_all();
      continue;
    }
    const uint64_t at = job->hashed_;
    const size_t n = size_t(std::min<uint64_t>(buffer.size(), job->put_ - at));
    busy_ = true;
    lock.unlock();
    // Only this thread touches the job's reader and hash while it is at the front.
    const bool read = job->reader_->Read(at, {buffer.data(), n});
    if (read) job->hash_.Update({buffer.data(), n});
    lock.lock();
    busy_ = false;
    if (read && !job->abandoned_) {
      job->hashed_ = at + n;
    } else {
      job->failed_ = job->done_ = true;
      job->reader_.reset();
      jobs_.pop_front();
      done_.notify_all();
    }
  }
}

bool HashFile(const std::filesystem::path& p, TSha256Digest& digest, uint64_t& size,
              std::error_code* error) {
  FileWindow file;
  if (!file.Open(p)) {
    if (error) *error = file.openError();
    return false;
  }
  TSha256 h;
  for (uint64_t at = 0; at < file.size();) {
    const size_t want = size_t(std::min<uint64_t>(FileWindow::kChunk, file.size() - at));
    const std::span<const uint8_t> got = file.Window(at, want);
    if (got.size() < want) {  // the file shrank or could not be read
      if (error) *error = std::make_error_code(std::errc::io_error);
      return false;
    }
    h.Update(got.first(want));
    at += want;
  }
  digest = h.Final();
  size = file.size();
  return true;
}

}  // namespace zumelto
