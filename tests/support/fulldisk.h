// A disk that fills, as the write system call meets it: a stand-in for the WriteFn of the
// file writes (util/fileutil.h), for the tests of what a full disk leaves behind.
#pragma once

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace zumelto::test {

// A disk with room for n more bytes, whichever file they go to and however often the
// function is copied: a write takes what fits, then fails with ENOSPC as a full disk does.
inline std::function<long(int fd, const void* data, size_t size)> DiskWithRoomFor(uint64_t n) {
  auto left = std::make_shared<uint64_t>(n);
  return [left](int fd, const void* data, size_t size) -> long {
    if (*left == 0) {
      errno = ENOSPC;
      return -1;
    }
    const long r = long(::write(fd, data, unsigned(std::min<uint64_t>(size, *left))));
    if (r > 0) *left -= uint64_t(r);
    return r;
  };
}

}  // namespace zumelto::test
