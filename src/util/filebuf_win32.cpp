// Reading files on Windows: through the C++ library's file streams.
#include "util/filebuf.h"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace zumelto {

namespace {

// Why a path cannot be read: missing, no regular file, or refused.
std::error_code WhyNotReadable(const std::filesystem::path& p) {
  std::error_code ec;
  if (!std::filesystem::exists(p, ec))
    return std::make_error_code(std::errc::no_such_file_or_directory);
  // A regular file that exists yet did not open is reported as permission denied, whatever kept it
  // shut.
  return std::filesystem::is_regular_file(p, ec)
             ? std::make_error_code(std::errc::permission_denied)
             : NotRegularFileError();
}

}  // namespace

struct FileWindow::File {
  std::ifstream stream;
};

// Defined here because File is complete only in this part; deleting it closes the stream.
void FileWindow::CloseFile::operator()(File* file) const { delete file; }

bool FileWindow::Open(const std::filesystem::path& p) {
  file_.reset(new File);
  openError_.clear();
  std::ifstream& file = file_->stream;
  std::error_code ec;
  // Checked before opening, so a folder or device is never opened.
  if (std::filesystem::is_regular_file(p, ec)) file.open(p, std::ios::binary);
  if (!file.is_open()) {
    openError_ = WhyNotReadable(p);
    return false;
  }
  // The end position gives the size; the stream may stay there because ReadAt seeks before it
  // reads.
  file.seekg(0, std::ios::end);
  size_ = uint64_t(file.tellg());
  return bool(file);
}

size_t FileWindow::ReadAt(uint8_t* dst, size_t n, uint64_t offset) {
  std::ifstream& file = file_->stream;
  // A read that met the end leaves failbit set, and seekg would then do nothing.
  file.clear();
  file.seekg(std::streamoff(offset));
  file.read(reinterpret_cast<char*>(dst), std::streamsize(n));
  // May be less than n; 0 ends the fill loop in Window.
  return size_t(file.gcount());
}

bool ReadFileBytes(const std::filesystem::path& p, std::vector<uint8_t>& out, uint64_t& fileSize,
                   uint64_t limit, std::error_code* error) {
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
  // With a 1000-byte file and limit 64, 64 bytes are read while fileSize stays 1000.
  uint64_t want = fileSize < limit ? fileSize : limit;
  out.resize(size_t(want));
  f.read(reinterpret_cast<char*>(out.data()), std::streamsize(want));
  // Drops the zero bytes resize added beyond what was really read.
  out.resize(size_t(f.gcount()));
  return true;
}

}  // namespace zumelto
