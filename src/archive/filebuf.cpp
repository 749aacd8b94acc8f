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
bool ReadFileBytes(const std::filesystem::path& p, std::vector<uint8_t>& out,
                   uint64_t& fileSize, uint64_t limit) {
  out.clear();
  // Non-blocking, so that a FIFO or device in place of a file cannot hang the read.
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fileSize = uint64_t(st.st_size);
  uint64_t want = fileSize < limit ? fileSize : limit;
  try {
    out.resize(size_t(want));
  } catch (...) {
    ::close(fd);
    return false;
  }
  size_t got = 0;
  while (got < out.size()) {
    ssize_t r = ::read(fd, out.data() + got, out.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  ::close(fd);
  out.resize(got);  // a file that shrank while read gives what was there
  return true;
}
bool ReadWholeFile(const std::filesystem::path& p, FileBytes& out) {
  out = {};
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  const size_t want = size_t(st.st_size);
  out.data.reset(new (std::nothrow) uint8_t[want ? want : 1]);
  if (!out.data) {
    ::close(fd);
    return false;
  }
  size_t got = 0;
  while (got < want) {
    ssize_t r = ::read(fd, out.data.get() + got, want - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  ::close(fd);
  out.size = got;  // a file that shrank while read gives what was there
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
