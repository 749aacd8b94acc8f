// Bounded file reads: file prefixes, and whole files through a window, never one system
// call per field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "util/bytesource.h"

namespace zumelto {

// Reads at most limit bytes from the start of the file (all of it by default). False
// when the file cannot be opened or read; fileSize gets the file's full size, and error
// (when given) the reason: the system's, NotRegularFileError() for a path that is no
// regular file, std::errc::not_enough_memory when the bytes do not fit in memory.
bool ReadFileBytes(const std::filesystem::path& p, std::vector<uint8_t>& out, uint64_t& fileSize,
                   uint64_t limit = UINT64_MAX, std::error_code* error = nullptr);

// Whether two regular files hold the same bytes; false when either cannot be read.
bool SameFileBytes(const std::filesystem::path& a, const std::filesystem::path& b);

// Why ReadFileBytes or FileWindow::Open failed for a path that is no regular file (a folder, a
// FIFO, a device): "not a regular file". IsNotRegularFile tells that error from the system's.
std::error_code NotRegularFileError();
bool IsNotRegularFile(const std::error_code& error);

// A regular file read through one reused buffer, so that a load never holds the whole
// file: the buffer is as large as the largest single read asks (a long string, an
// image), at least kChunk bytes.
class FileWindow : public ByteSource {
 public:
  static constexpr size_t kChunk = 256 * 1024;

  FileWindow() = default;
  ~FileWindow() override;
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;

  // Opens a regular file for reading (never blocks on a FIFO or device); false when it
  // cannot, with openError() telling why: the system's reason, or NotRegularFileError().
  bool Open(const std::filesystem::path& p);
  std::error_code openError() const { return openError_; }
  uint64_t size() const override { return size_; }
  std::span<const uint8_t> Window(uint64_t offset, size_t want) override;

 private:
  // Reads up to n bytes at offset; 0 at the end of the file or on an error.
  size_t ReadAt(uint8_t* dst, size_t n, uint64_t offset);

  // The open file as the system holds it, known to each platform's part alone.
  struct File;
  struct CloseFile {
    void operator()(File* file) const;
  };
  std::unique_ptr<File, CloseFile> file_;
  uint64_t size_ = 0;
  std::error_code openError_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t cap_ = 0;
  uint64_t bufAt_ = 0;  // file offset of buf_[0]
  size_t bufLen_ = 0;
};

}  // namespace zumelto
