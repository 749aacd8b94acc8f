// Reading files on POSIX: descriptors opened without blocking, read with read and pread.
#include "util/filebuf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zumelto {

namespace {

// Opens a regular file for reading and tells its size; -1 for anything else, with error
// set to the system's reason (NotRegularFileError() when the path is no regular file).
// Non-blocking, so that a FIFO or device in place of a file cannot hang the read.
int OpenRegular(const std::filesystem::path& p, uint64_t& size, std::error_code& error) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error.assign(errno, std::generic_category());
    return -1;
  }
  struct stat st;
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    error = stated ? NotRegularFileError() : std::error_code(errno, std::generic_category());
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
                   uint64_t limit, std::error_code* error) {
  out.clear();
  std::error_code e;
  int fd = OpenRegular(p, fileSize, e);
  if (fd < 0) {
    if (error) *error = e;
    return false;
  }
  try {
    out.resize(size_t(std::min(fileSize, limit)));
  } catch (...) {
    ::close(fd);
    if (error) *error = std::make_error_code(std::errc::not_enough_memory);
    return false;
  }
  out.resize(ReadAndClose(fd, out.data(), out.size()));
  return true;
}

// A descriptor, -1 when the file could not be opened.
struct FileWindow::File {
  int fd = -1;
  ~File() {
    if (fd >= 0) ::close(fd);
  }
};

void FileWindow::CloseFile::operator()(File* file) const { delete file; }

bool FileWindow::Open(const std::filesystem::path& p) {
  file_.reset(new File);
  openError_.clear();
  file_->fd = OpenRegular(p, size_, openError_);
  return file_->fd >= 0;
}

size_t FileWindow::ReadAt(uint8_t* dst, size_t n, uint64_t offset) {
  for (;;) {
    ssize_t r = ::pread(file_->fd, dst, n, off_t(offset));
    if (r < 0 && errno == EINTR) continue;
    return r > 0 ? size_t(r) : 0;
  }
}

}  // namespace zumelto
