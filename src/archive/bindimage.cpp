// Bound images: the image section read into the drawing, bytes and all, and written back
// as read.
#include "archive/bindimage.h"

#include <string>

#include "archive/primitives.h"
#include "util/encoding.h"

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
    TDamage cause;
    cause.Cause = TDamage::TCause::TooMany;
    cause.Counted = TDamage::TCounted::Images;
    cause.Announced = uint64_t(count);
    cause.Left = in.remaining();
    io.setError(cause);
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

TArchiveError CheckBindImages(const JwEntities& d, int ver) {
  TImageFault f;
  if (d.BindImageUnread) {
    f.Problem = TImageFault::TProblem::NotRead;
    return {TArchiveFault::Image, f};
  }
  if (d.BindImage.empty()) return {};
  if (ver < 700) {
    f.Problem = TImageFault::TProblem::NeedVersion700;
    f.Count = d.BindImage.size();
    f.Version = ver;
    return {TArchiveFault::Image, f};
  }
  for (size_t i = 0; i < d.BindImage.size(); ++i) {
    const TBindImageType& img = d.BindImage[i];
    const size_t want = img.HasData() ? size_t(img.Fsize) : 0;
    if (img.Data.size() == want) continue;
    f.Problem = TImageFault::TProblem::Incomplete;
    f.Index = i + 1;
    f.Name = img.Fname;
    f.Bytes = img.Fsize;
    f.Held = img.Data.size();
    return {TArchiveFault::Image, f};
  }
  return {};
}

void WriteBindImages(ByteWriter& out, const JwEntities& d, int fileOutOpt) {
  out.u32(uint32_t(d.BindImage.size()));
  for (const auto& img : d.BindImage) {
    WriteArchiveString(out, img.Fname, fileOutOpt);
    out.i32(img.Fsize);
    if (img.HasData()) out.bytes(img.Data);
  }
}

}  // namespace zumelto
