// Reading files into memory for the archive readers.
#include "archive/filebuf.h"

#include <algorithm>
#include <fstream>
#include <new>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zumelto {

#ifndef _WIN32
namespace {

// Opens a regular file for reading and tells its size; -1 for anything else. Non-blocking,
// so that a FIFO or device in place of a file cannot hang the read.
int OpenRegular(const std::filesystem::path& p, uint64_t& size) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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

bool ReadFileBytes(const std::filesystem::path& p, std::vector<uint8_t>& out,
                   uint64_t& fileSize, uint64_t limit) {
  out.clear();
  int fd = OpenRegular(p, fileSize);
  if (fd < 0) return false;
  try {
    out.resize(size_t(std::min(fileSize, limit)));
  } catch (...) {
    ::close(fd);
    return false;
  }
  out.resize(ReadAndClose(fd, out.data(), out.size()));
  return true;
}

bool ReadWholeFile(const std::filesystem::path& p, FileBytes& out) {
  out = {};
  uint64_t size = 0;
  int fd = OpenRegular(p, size);
  if (fd < 0) return false;
  out.data.reset(new (std::nothrow) uint8_t[size ? size_t(size) : 1]);
  if (!out.data) {
    ::close(fd);
    return false;
  }
  out.size = ReadAndClose(fd, out.data.get(), size_t(size));
  return true;
}
#else
bool ReadWholeFile(const std::filesystem::path& p, FileBytes& out) {
  std::vector<uint8_t> v;
  uint64_t size = 0;
  if (!ReadFileBytes(p, v, size)) return false;
  out.data.reset(new uint8_t[v.size() ? v.size() : 1]);
  std::copy(v.begin(), v.end(), out.data.get());
  out.size = v.size();
  return true;
}

bool ReadFileBytes(const std::filesystem::path& p, std::vector<uint8_t>& out,
                   uint64_t& fileSize, uint64_t limit) {
  out.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return false;
  std::ifstream f(p, std::ios::binary);
  if (!f) return false;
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

}  // namespace zumelto
