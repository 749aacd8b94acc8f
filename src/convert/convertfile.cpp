// One-file conversion for drawings and figures.
#include "convert/convertfile.h"

#include <type_traits>

#include "archive/primitives.h"
#include "convert/fontsubst.h"

namespace zumelto {

namespace {

// Releases the drawing however the conversion ends.
template <class Data>
class ReleaseOnExit {
 public:
  explicit ReleaseOnExit(Data& d) : d_(d) {}
  ~ReleaseOnExit() {
    if constexpr (std::is_same_v<Data, TJwwData>) {
      JwwDataFree(d_);  // removes the unpacked image files too
    } else {
      d_.DataFree();  // figures carry no images
    }
  }
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;

 private:
  Data& d_;
};

template <class Data>
int VersionToWrite(int ver) {
  if constexpr (std::is_same_v<Data, TJwsData>) return TJwsData::NormaliseVersion(ver);
  return ver;
}

template <class Data>
ConvertResult Convert(Data& d, const TConvSettings& s, const std::filesystem::path& src,
                      const std::filesystem::path& dest, const ConvertOptions& opt) {
  ReleaseOnExit<Data> release(d);
  ConvertResult r;
  if (opt.WriteVersion != 0 &&
      (opt.WriteVersion < kMinWriteVersion || opt.WriteVersion > kMaxWriteVersion)) {
    r.Error = "unsupported write version " + std::to_string(opt.WriteVersion);
    return r;
  }
  if (!d.FileIn(src)) {
    r.Version = d.Enthd.jwVer;
    r.Error = "read failed" + (d.LastError.empty() ? std::string() : ": " + d.LastError);
    return r;
  }
  r.Version = d.Enthd.jwVer;
  r.WrittenVersion = VersionToWrite<Data>(opt.WriteVersion != 0 ? opt.WriteVersion : r.Version);
  r.TextsChanged = SubstituteFonts(s, d);
  d.SetFileOutOption(d.MojiEncode ? kFileOutUnicode : 0);
  if (opt.DryRun) {
    r.Ok = true;
    return r;
  }
  // The writer replaces dest only with a complete file, so a failure leaves the user's
  // old file in place; it is never deleted here.
  bool written;
  if (opt.Staged) {
    std::vector<uint8_t> bytes;
    written = d.SaveBytes(r.WrittenVersion, bytes) && opt.Staged->Stage(dest, bytes);
  } else {
    written = d.FileOut(dest, r.WrittenVersion);
  }
  if (!written) {
    r.Error = "write failed";
    return r;
  }
  r.Ok = true;
  return r;
}

}  // namespace

ConvertResult ConvertJww(TJwwData& d, const TConvSettings& s, const std::filesystem::path& src,
                         const std::filesystem::path& dest, const ConvertOptions& opt) {
  return Convert(d, s, src, dest, opt);
}

ConvertResult ConvertJws(TJwsData& d, const TConvSettings& s, const std::filesystem::path& src,
                         const std::filesystem::path& dest, const ConvertOptions& opt) {
  return Convert(d, s, src, dest, opt);
}

}  // namespace zumelto
