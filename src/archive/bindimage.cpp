// Bound images: the image section read into the drawing, bytes and all.
#include "archive/bindimage.h"

#include <string>

namespace zumelto {

namespace {

// Smallest image entry: an empty name and the size.
constexpr size_t kMinImageBytes = 1 + 4;

}  // namespace

bool ReadBindImages(ArchiveIn& io, JwEntities& d) {
  d.BindImageInit();
  ByteReader& in = io.bytes();
  if (in.remaining() < 4) return true;  // no section at all
  if (!d.BindImageExp && !d.BindImageExr) {
    // Not read, but a later write must know that it would lose them.
    const size_t at = in.pos();
    d.BindImageUnread = in.i32() > 0;
    in.Rewind(at);
    return true;
  }
  int32_t count = in.i32();
  if (count <= 0) return true;
  if (uint64_t(count) > in.remaining() / kMinImageBytes) {
    io.setError(std::to_string(count) + " images announced, more than the " +
                std::to_string(in.remaining()) + " bytes left can hold");
    in.fail();  // the file is too short for what it announces
    return false;
  }
  d.BindImage.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    TBindImageType& img = d.BindImage.emplace_back();
    io.str(img.Fname);
    img.Fsize = in.i32();
    if (!in.ok()) return false;
    if (!img.HasData()) continue;
    auto data = in.bytes(size_t(img.Fsize));
    if (!in.ok()) return false;  // the file ends inside the image
    if (d.BindImageExp) img.Data.assign(data.begin(), data.end());
  }
  return true;
}

}  // namespace zumelto
