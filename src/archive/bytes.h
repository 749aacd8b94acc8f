// Bounded little-endian byte reader and growable byte writer used by the archive codec.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "util/bytesource.h"
#include "util/memory.h"

namespace zumelto {

// Reads little-endian fields from a memory buffer or through a ByteSource. Running short
// is sticky: the failing read and every read after it return zeros and consume nothing,
// and ok() turns false. Spans returned by bytes() stay valid until the next read.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const uint8_t* data, size_t size)
      : begin_(data), cur_(data), end_(data + size), size_(size) {}
  explicit ByteReader(std::span<const uint8_t> s) : ByteReader(s.data(), s.size()) {}
  explicit ByteReader(ByteSource& src) : size_(size_t(src.size())), src_(&src) {}
  // A streaming reader's position belongs to it alone.
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  bool ok() const { return ok_; }
  void fail() {
    ok_ = false;
    end_ = cur_;  // every later read runs short
  }
  size_t pos() const { return base_ + size_t(cur_ - begin_); }
  size_t size() const { return size_; }
  size_t remaining() const { return ok_ ? size_ - pos() : 0; }

  // True when n more bytes are there; otherwise marks the reader failed.
  bool need(size_t n) {
    if (size_t(end_ - cur_) >= n) return true;
    if (fetch(n)) return true;
    fail();
    return false;
  }
  // True when n more bytes are there; unlike need(), false changes nothing.
  bool has(size_t n) { return size_t(end_ - cur_) >= n || fetch(n); }

  // Back to an earlier position pos(), with the reader good again.
  void Rewind(size_t pos) {
    ok_ = true;
    if (!src_) {
      cur_ = begin_ + pos;
      end_ = begin_ + size_;
      return;
    }
    base_ = pos;
    begin_ = cur_ = end_ = nullptr;
  }

  uint8_t u8() { return need(1) ? *cur_++ : 0; }
  uint16_t u16() { return load<uint16_t>(); }
  uint32_t u32() { return load<uint32_t>(); }
  int32_t i32() { return static_cast<int32_t>(load<uint32_t>()); }
  double f64() { return std::bit_cast<double>(load<uint64_t>()); }
  // The next n bytes, or an empty span (and failure) when fewer are left.
  std::span<const uint8_t> bytes(size_t n) {
    if (!need(n)) return {};
    std::span<const uint8_t> s(cur_, n);
    cur_ += n;
    return s;
  }
  void skip(size_t n) {
    if (need(n)) cur_ += n;
  }

  // Little-endian decoding of a field at p, for runs already checked with need().
  template <class T>
  static T Load(const uint8_t* p) {
    T v;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, p, sizeof v);
    } else {
      v = 0;
      for (size_t i = sizeof(T); i-- > 0;) v = T(v << 8 | p[i]);
    }
    return v;
  }

 private:
  template <class T>
  T load() {
    if (!need(sizeof(T))) return 0;
    T v = Load<T>(cur_);
    cur_ += sizeof(T);
    return v;
  }

  // Moves the window of a streaming reader so that n bytes follow the position. Never
  // asks for more than the source has left, so no count from a file sizes a buffer.
  // Out of line (bytes.cpp): the reads that need it are rare.
  bool fetch(size_t n);

  // Failure moves end_ back to cur_, so the fast path tests one distance only. base_ is
  // the position of begin_ in the source (0 for a memory buffer).
  const uint8_t* begin_ = nullptr;
  const uint8_t* cur_ = nullptr;
  const uint8_t* end_ = nullptr;
  size_t base_ = 0;
  size_t size_ = 0;
  ByteSource* src_ = nullptr;
  bool ok_ = true;
};

// Thrown by a streaming ByteWriter whose sink refuses bytes.
class ByteSinkFailed : public std::runtime_error {
 public:
  ByteSinkFailed() : std::runtime_error("the output could not be written") {}
};

// Appends little-endian fields to a byte vector: its own, or one the caller keeps from
// file to file so that its storage is reused. The vector is sized ahead of the writes in
// large steps and trimmed to what was written by buffer(), so a field costs a bounds test
// and a copy of fixed size.
//
// Given a sink, the vector is a window instead: whenever it is full its bytes go to the
// sink and writing starts over at its front, so a file of any size is written through
// kWindow bytes that stay in the cache (a single field longer than that widens it).
class ByteWriter {
 public:
  static constexpr size_t kWindow = size_t(1) << 20;

  ByteWriter() : buf_(&own_) {}
  // Writes into out from its start, keeping its storage.
  explicit ByteWriter(std::vector<uint8_t>& out) : buf_(&out) { out.clear(); }
  // Writes through window into sink; finish() sends the last bytes. The window's storage
  // is kept and its contents are never cleared, only overwritten.
  ByteWriter(std::vector<uint8_t>& window, ByteSink& sink) : buf_(&window), sink_(&sink) {
    if (window.size() < kWindow) {
      ReserveWarm(window, kWindow);
      window.resize(kWindow);
    }
    lim_ = window.size();
    data_ = window.data();
  }
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  // The bytes written so far. The caller may change the vector; later writes append to
  // it as it then is. Not for a writer with a sink.
  std::vector<uint8_t>& buffer() {
    resync();
    buf_->resize(n_);
    lim_ = n_;
    trimmed_ = true;
    return *buf_;
  }
  // Ends the writing: the vector trimmed to the bytes written, or with a sink, the bytes
  // still in the window sent to it.
  void finish() {
    if (sink_)
      drain();
    else
      buffer();
  }
  // Bytes written so far (with a sink, those sent and those in the window).
  uint64_t size() const { return sent_ + (trimmed_ ? buf_->size() : n_); }
  // Room for the next n bytes, made at once (a hint; writes grow the vector anyway). A
  // writer with a sink keeps its window.
  void reserve(size_t n) {
    if (sink_) return;
    resync();
    if (buf_->size() - n_ < n) extend(n_ + n);
  }

  void u8(uint8_t v) { *room(1) = v; }
  void u16(uint16_t v) { store(v); }
  void u32(uint32_t v) { store(v); }
  void i32(int32_t v) { store(static_cast<uint32_t>(v)); }
  void f64(double d) { store(std::bit_cast<uint64_t>(d)); }
  void bytes(std::span<const uint8_t> s) {
    if (!s.empty()) std::memcpy(room(s.size()), s.data(), s.size());
  }
  // Where the next bytes go when the caller writes up to n of them in place; advance()
  // then counts those written. Stores go straight to the buffer, so a run of small fields
  // is never composed elsewhere and copied over with wider loads than its stores.
  uint8_t* ahead(size_t n) {
    if (lim_ - n_ < n) grow(n);
    return data_ + n_;
  }
  void advance(size_t n) { n_ += n; }
  // Little-endian encoding of a field at p, for room made with ahead().
  template <class T>
  static void Store(uint8_t* p, T v) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p, &v, sizeof v);
    } else {
      for (size_t i = 0; i < sizeof(T); ++i) p[i] = uint8_t(v >> (8 * i));
    }
  }
  // Overwrites 4-byte fields written earlier: each pair is a position (as size() counted
  // it) and the new value, in increasing positions. Without a sink the fields change in
  // place. With one, everything written so far is sent first, and the fields change
  // through the sink, those within a window's length of each other read back into the
  // window and written together, so that many fields cost a few large writes rather than
  // one each. ByteSinkFailed when the sink cannot go back.
  void patchU32s(std::span<const std::pair<uint64_t, uint32_t>> fields) {
    if (fields.empty()) return;
    if (!sink_) {
      for (const auto& [at, v] : fields) Put32(buf_->data() + size_t(at), v);
      return;
    }
    drain();
    const size_t room = std::min(buf_->size(), kWindow);
    for (size_t i = 0; i < fields.size();) {
      const uint64_t at = fields[i].first;
      size_t j = i + 1;
      while (j < fields.size() && fields[j].first + 4 - at <= room) ++j;
      const std::span<uint8_t> span(buf_->data(), size_t(fields[j - 1].first + 4 - at));
      if (j - i > 1 && !sink_->ReadBack(at, span)) throw ByteSinkFailed();
      for (; i < j; ++i) Put32(span.data() + size_t(fields[i].first - at), fields[i].second);
      if (!sink_->PatchAt(at, span)) throw ByteSinkFailed();
    }
  }
  void fill(uint8_t value, size_t n) {
    if (n > 0) std::memset(room(n), value, n);
  }

 private:
  // Where the next n bytes go; the written size grows by n.
  uint8_t* room(size_t n) {
    if (lim_ - n_ < n) grow(n);
    uint8_t* p = data_ + n_;
    n_ += n;
    return p;
  }
  // After buffer(), the vector as the caller left it is what was written.
  void resync() {
    if (!trimmed_) return;
    n_ = buf_->size();
    trimmed_ = false;
  }
  // Out of line and rare, so that every field's write stays a few inlined instructions.
  [[gnu::noinline, gnu::cold]] void grow(size_t n) {
    if (sink_) {
      drain();
      if (lim_ - n_ >= n) return;
    }
    resync();
    if (buf_->size() - n_ < n) extend(std::max({n_ + n, 2 * buf_->size(), size_t(4096)}));
    lim_ = buf_->size();
    data_ = buf_->data();
  }
  // Sends the window's bytes to the sink and starts it over.
  void drain() {
    if (n_ > 0 && !sink_->Put({buf_->data(), n_})) throw ByteSinkFailed();
    sent_ += n_;
    n_ = 0;
  }
  void extend(size_t size) {
    ReserveLarge(*buf_, size);
    buf_->resize(size);
    lim_ = size;
    data_ = buf_->data();
  }
  static void Put32(uint8_t* p, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
  }
  template <class T>
  void store(T v) {
    Store(room(sizeof(T)), v);
  }

  std::vector<uint8_t> own_;
  std::vector<uint8_t>* buf_;
  uint8_t* data_ = nullptr;  // buf_'s storage while lim_ is above n_
  ByteSink* sink_ = nullptr;
  uint64_t sent_ = 0;  // bytes already given to the sink
  size_t n_ = 0;       // bytes written; the vector may be longer
  size_t lim_ = 0;     // the vector's size while writes go on; n_ once trimmed
  bool trimmed_ = false;
};

}  // namespace zumelto
