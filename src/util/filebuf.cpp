// Reading files into memory: prefixes, whole files and windows over a file.
#include "util/filebuf.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <system_error>

#include "util/memory.h"
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zumelto {

#ifndef _WIN32
namespace {

// Opens a regular file for reading and tells its size; -1 for anything else, with error
// set to errno (0 when the path is no regular file). Non-blocking, so that a FIFO or
// device in place of a file cannot hang the read.
int OpenRegular(const std::filesystem::path& p, uint64_t& size, int& error) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st;
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    error = stated ? 0 : errno;
    ::close(fd);
    return -1;
  }
  size = uint64_t(st.st_size);
  return fd;
}

// Reads up to n bytes and closes fd; a file that shrank while read gives what was there.
size_t ReadAndClose(int fd, uint8_t* dst, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, dst + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  ::close(fd);
  return got;
}

}  // namespace

bool ReadFileBytes(const std::filesystem::path& p, std::vector<uint8_t>& out, uint64_t& fileSize,
                   uint64_t limit, int* error) {
  out.clear();
  int e = 0;
  int fd = OpenRegular(p, fileSize, e);
  if (fd < 0) {
    if (error) *error = e;
    return false;
  }
  try {
    out.resize(size_t(std::min(fileSize, limit)));
  } catch (...) {
    ::close(fd);
    if (error) *error = ENOMEM;
    return false;
  }
  out.resize(ReadAndClose(fd, out.data(), out.size()));
  return true;
}

FileWindow::~FileWindow() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileWindow::Open(const std::filesystem::path& p) {
  fd_ = OpenRegular(p, size_, openError_);
  return fd_ >= 0;
}

size_t FileWindow::ReadAt(uint8_t* dst, size_t n, uint64_t offset) {
  for (;;) {
    ssize_t r = ::pread(fd_, dst, n, off_t(offset));
    if (r < 0 && errno == EINTR) continue;
    return r > 0 ? size_t(r) : 0;
  }
}
#else
FileWindow::~FileWindow() = default;

namespace {

// errno-like value for a path that cannot be read: missing, no regular file, or refused.
int WhyNotReadable(const std::filesystem::path& p) {
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) return ENOENT;
  return std::filesystem::is_regular_file(p, ec) ? EACCES : 0;
}

}  // namespace

bool FileWindow::Open(const std::filesystem::path& p) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(p, ec)) file_.open(p, std::ios::binary);
  if (!file_.is_open()) {
    openError_ = WhyNotReadable(p);
    return false;
  }
  file_.seekg(0, std::ios::end);
  size_ = uint64_t(file_.tellg());
  return bool(file_);
}

size_t FileWindow::ReadAt(uint8_t* dst, size_t n, uint64_t offset) {
  file_.clear();
  file_.seekg(std::streamoff(offset));
  file_.read(reinterpret_cast<char*>(dst), std::streamsize(n));
  return size_t(file_.gcount());
}

bool ReadFileBytes(const std::filesystem::path& p, std::vector<uint8_t>& out, uint64_t& fileSize,
                   uint64_t limit, int* error) {
  out.clear();
  std::error_code ec;
  std::ifstream f;
  if (std::filesystem::is_regular_file(p, ec)) f.open(p, std::ios::binary);
  if (!f.is_open()) {
    if (error) *error = WhyNotReadable(p);
    return false;
  }
  f.seekg(0, std::ios::end);
  fileSize = uint64_t(f.tellg());
  f.seekg(0);
  uint64_t want = fileSize < limit ? fileSize : limit;
  out.resize(size_t(want));
  f.read(reinterpret_cast<char*>(out.data()), std::streamsize(want));
  out.resize(size_t(f.gcount()));
  return true;
}
#endif

std::string OpenErrorText(int error) {
  if (error == 0) return "not a regular file";
  return std::error_code(error, std::generic_category()).message();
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
