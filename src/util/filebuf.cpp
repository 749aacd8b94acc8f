// Reading files into memory: the window over a file and what is read through it. Opening
// and reading are in filebuf_posix.cpp and filebuf_win32.cpp.
#include "util/filebuf.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "util/memory.h"

namespace zumelto {

FileWindow::~FileWindow() = default;

namespace {

// The reasons of the program's own: what the system would not call a failure.
class FileErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "zumelto file"; }
  std::string message(int) const override { return "not a regular file"; }
};

const FileErrorCategory& FileErrors() {
  static const FileErrorCategory category;
  return category;
}

}  // namespace

std::error_code NotRegularFileError() { return {1, FileErrors()}; }

// By address, as SystemErrorText compares categories.
bool IsNotRegularFile(const std::error_code& error) {
  return &error.category() == &FileErrors() && error.value() == 1;
}

std::span<const uint8_t> FileWindow::Window(uint64_t offset, size_t want) {
  if (offset >= bufAt_ && offset - bufAt_ <= bufLen_) {
    // Keep the unread part of the buffer and read on after it.
    const size_t skip = size_t(offset - bufAt_);
    const size_t have = bufLen_ - skip;
    if (have >= want || bufAt_ + bufLen_ >= size_) return {buf_.get() + skip, have};
    if (have) std::memmove(buf_.get(), buf_.get() + skip, have);
    bufLen_ = have;
  } else {
    bufLen_ = 0;
  }
  bufAt_ = offset;
  const size_t cap = std::max(kChunk, want);
  if (cap > cap_) {
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[cap]);
    PopulateForWriting(bigger.get(), cap);
    if (bufLen_) std::memcpy(bigger.get(), buf_.get(), bufLen_);
    buf_ = std::move(bigger);
    cap_ = cap;
  }
  while (bufLen_ < cap_ && bufAt_ + bufLen_ < size_) {
    const size_t n = size_t(std::min<uint64_t>(cap_ - bufLen_, size_ - (bufAt_ + bufLen_)));
    const size_t got = ReadAt(buf_.get() + bufLen_, n, bufAt_ + bufLen_);
    if (got == 0) break;  // the file shrank or cannot be read: the window ends here
    bufLen_ += got;
  }
  return {buf_.get(), bufLen_};
}

bool SameFileBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  FileWindow fa, fb;
  if (!fa.Open(a) || !fb.Open(b) || fa.size() != fb.size()) return false;
  for (uint64_t at = 0; at < fa.size();) {
    const size_t n = size_t(std::min<uint64_t>(FileWindow::kChunk, fa.size() - at));
    const std::span<const uint8_t> x = fa.Window(at, n), y = fb.Window(at, n);
    if (x.size() != n || y.size() != n || !std::equal(x.begin(), x.end(), y.begin())) return false;
    at += n;
  }
  return true;
}

}  // namespace zumelto
