// The window interfaces through which readers see a file they do not hold whole, and
// writers fill one they never hold whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zumelto {

// A file seen through a window of its bytes, for readers that do not hold a whole file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Total size of the source in bytes.
  virtual uint64_t size() const = 0;
  // The bytes from offset on: at least want of them unless the source ends first (then
  // all that is left). The window stays valid until the next call.
  virtual std::span<const uint8_t> Window(uint64_t offset, size_t want) = 0;
};

// Where a writer sends its bytes, piece by piece in order.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends bytes; false once writing has failed (the sink's owner knows why).
  virtual bool Put(std::span<const uint8_t> bytes) = 0;
  // Overwrites bytes put earlier, offset counted from the first byte put; the end of the
  // sink stays where it is. False when writing has failed or the sink cannot go back.
  virtual bool PatchAt(uint64_t /*offset*/, std::span<const uint8_t> /*bytes*/) { return false; }
  // Reads bytes put earlier back into out. False when the sink cannot.
  virtual bool ReadBack(uint64_t /*offset*/, std::span<uint8_t> /*out*/) { return false; }
  // A reader of the bytes put, for another thread, that may go on reading them after the
  // sink is gone; nullptr when the sink has none.
  virtual std::shared_ptr<class ByteReaderAside> OpenAside() const { return nullptr; }
};

// Reads what a sink was given, from any one thread, while the writer goes on and after.
class ByteReaderAside {
 public:
  virtual ~ByteReaderAside() = default;
  // Reads out.size() bytes at offset, all of them put already; false when it cannot.
  virtual bool Read(uint64_t offset, std::span<uint8_t> out) = 0;
};

}  // namespace zumelto
