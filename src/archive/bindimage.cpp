// Bound images: extraction into the work folder on reading, and the clean-up.
#include "archive/bindimage.h"

#include <fstream>

#include "util/fileutil.h"
#include "util/strutil.h"
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zumelto {

namespace {

// Smallest image entry: an empty name and the size.
constexpr size_t kMinImageBytes = 1 + 4;

// Writes data to a new file at p, replacing an existing file but never following a link
// out of the work folder. On failure no file is left.
bool WriteWorkFile(const std::filesystem::path& p, std::span<const uint8_t> data) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
#ifndef _WIN32
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += size_t(w);
  }
  bool ok = done == data.size();
  if (::close(fd) != 0) ok = false;
#else
  bool ok;
  {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    f.close();
    ok = bool(f);
  }
#endif
  if (!ok) std::filesystem::remove(p, ec);
  return ok;
}

bool IsGz(std::u16string_view name) { return GetLowerExt(name) == u".gz"; }

}  // namespace

bool IsSafeImageName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':') return false;
  }
  return true;
}

bool ReadBindImages(ArchiveIn& io, JwEntities& d) {
  d.BindImageInit();
  if (!d.BindImageExp && !d.BindImageExr) return true;
  ByteReader& in = io.bytes();
  if (in.remaining() < 4) return true;  // no section at all
  int32_t count = in.i32();
  if (count <= 0) return true;
  if (uint64_t(count) > in.remaining() / kMinImageBytes) {
    io.setError(kErrFileIO);
    return false;
  }
  d.BindImage.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    TBindImageType& img = d.BindImage.emplace_back();
    io.str(img.Fname);
    img.Fsize = in.i32();
    if (!in.ok()) return false;
    if (img.Fname.empty() || img.Fsize <= 0) continue;
    auto data = in.bytes(size_t(img.Fsize));
    if (!in.ok()) return false;  // the file ends inside the image
    if (d.BindImageExp && IsSafeImageName(img.Fname))
      WriteWorkFile(d.BindImageFolder / ToPath(img.Fname), data);
  }
  return true;
}

void JwEntities::BindImageDeleteGzFile() {
  for (const auto& img : BindImage) {
    if (!IsSafeImageName(img.Fname) || !IsGz(img.Fname)) continue;
    auto p = BindImageFolder / ToPath(img.Fname);
    if (FileExist(p)) DeleteFileSafe(p);
  }
}

void JwEntities::BindImageDeleteNonGzFile() {
  for (const auto& img : BindImage) {
    std::u16string n = img.Fname;
    if (IsGz(n)) n.resize(n.size() - 3);
    if (!IsSafeImageName(img.Fname) || !IsSafeImageName(n)) continue;
    auto p = BindImageFolder / ToPath(n);
    if (FileExist(p)) DeleteFileSafe(p);
  }
}

}  // namespace zumelto
