// One-file conversion for drawings and figures.
#include "convert/convertfile.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <type_traits>

#include "archive/primitives.h"
#include "convert/fontsubst.h"
#include "util/encoding.h"
#include "util/filebuf.h"
#include "util/strutil.h"

namespace zumelto {

bool IsConvertibleName(std::u16string_view name) {
  const std::u16string ext = GetLowerExt(name);
  return ext == u".jww" || ext == u".jws";
}

namespace {

// Empties the drawing however the conversion ends; its storage is given back unless it
// is kept for the next file.
template <class Data>
class ReleaseOnExit {
 public:
  ReleaseOnExit(Data& d, bool keep) : d_(d), keep_(keep) {}
  ~ReleaseOnExit() {
    if (keep_) {
      d_.DataInit();
    } else if constexpr (std::is_same_v<Data, TJwwData>) {
      JwwDataFree(d_);
    } else {
      d_.DataFree();
    }
  }
  ReleaseOnExit(const ReleaseOnExit&) = delete;
  ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;
  // Gives the storage back even when it was to be kept.
  void GiveBack() { keep_ = false; }

 private:
  Data& d_;
  bool keep_;
};

template <class Data>
int VersionToWrite(int ver) {
  if constexpr (std::is_same_v<Data, TJwsData>) return TJwsData::NormaliseVersion(ver);
  return ver;
}

// The longest strings the writer stores (WriteArchiveString): code-page bytes, and UTF-16
// units in Unicode form. Longer ones are cut, characters kept whole.
constexpr size_t kMaxCodePageBytes = 0xFFFD;
constexpr size_t kMaxUnicodeUnits = 0xFFFF;

// What writing a font name loses, as the warnings for a drawing in code-page form and
// for one in Unicode form.
struct FontNameLoss {
  std::vector<TWarningCode> CodePage, Unicode;
  bool Any() const { return !CodePage.empty() || !Unicode.empty(); }
};

FontNameLoss LossOf(const std::u16string& font) {
  FontNameLoss loss;
  // The writer stores every name as DelLineMarks leaves it (ArchiveOut::str).
  const std::u16string written = DelLineMarks(font);
  const Bytes bytes = StrToAnsiBytes(written);
  if (AnsiBytesToStr(bytes) != written)
    loss.CodePage.push_back(TWarningCode::FontNameNotInCodePage);
  if (written != font) {
    loss.CodePage.push_back(TWarningCode::FontNameChanged);
    loss.Unicode.push_back(TWarningCode::FontNameChanged);
  }
  if (bytes.size() > kMaxCodePageBytes) loss.CodePage.push_back(TWarningCode::FontNameCut);
  if (written.size() > kMaxUnicodeUnits) loss.Unicode.push_back(TWarningCode::FontNameCut);
  return loss;
}

// The destination fonts of the rules that a drawing cannot store as they are, with what
// each loses.
std::map<std::u16string, FontNameLoss> LossyRuleFonts(const TConvSettings& s) {
  std::map<std::u16string, FontNameLoss> lossy;
  auto check = [&](const std::u16string& font) {
    if (IsBlankFont(font) || lossy.count(font)) return;
    if (FontNameLoss loss = LossOf(font); loss.Any()) lossy.emplace(font, std::move(loss));
  };
  ForEachRuleFont(s, check);
  return lossy;
}

// The lossy rule fonts (LossyRuleFonts) that texts carry, and the warnings for them.
class LossyFontsMet {
 public:
  explicit LossyFontsMet(const TConvSettings& s) : lossy_(LossyRuleFonts(s)) {}
  void Visit(const std::u16string& font) {
    if (lossy_.empty()) return;
    if (auto it = lossy_.find(font); it != lossy_.end()) met_.insert(&*it);
  }
  void VisitAll(EntityListsRef L) {
    if (lossy_.empty()) return;
    for (const auto& m : L.moji) Visit(m.strFontName);
    for (const auto& dim : L.sunpo) Visit(dim.Moji.strFontName);
  }
  void VisitDefs(JwEntities& d) {
    for (auto& def : d.EntBlockDef) VisitAll(ListsOf(def));
  }
  // The warnings for a drawing written with all strings in Unicode form or in none.
  void Warn(bool unicode, std::vector<TFileWarning>& out) const {
    for (const Entry* e : met_)
      for (const TWarningCode code : unicode ? e->second.Unicode : e->second.CodePage)
        out.push_back({code, e->first});
  }

 private:
  using Entry = std::pair<const std::u16string, FontNameLoss>;
  // In the order of the font names.
  struct ByName {
    bool operator()(const Entry* a, const Entry* b) const { return a->first < b->first; }
  };
  std::map<std::u16string, FontNameLoss> lossy_;
  std::set<const Entry*, ByName> met_;
};

// A warning for each lossy rule font that some text of the drawing now carries.
void WarnLossyFonts(const TConvSettings& s, JwEntities& d, bool unicode,
                    std::vector<TFileWarning>& out) {
  LossyFontsMet met(s);
  met.VisitAll(d.Lists());
  met.VisitDefs(d);
  met.Warn(unicode, out);
}

// Passes bytes on and counts those appended. With a hasher, hands the bytes over to it as
// they are put, and ends its job however the fill ends.
class CountingSink : public ByteSink {
 public:
  CountingSink(ByteSink& out, TTrailingHasher* hasher) : out_(out), hasher_(hasher) {
    if (hasher_) job_ = hasher_->Begin(out);
  }
  ~CountingSink() override {
    if (job_ && !complete_) hasher_->Abandon(*job_);
  }
  // Every byte is put: the hasher's job ends, and its digest is wanted.
  void Complete() {
    complete_ = true;
    if (job_) hasher_->End(*job_, size_);
  }
  CountingSink(const CountingSink&) = delete;
  CountingSink& operator=(const CountingSink&) = delete;
  bool Put(std::span<const uint8_t> bytes) override {
    size_ += bytes.size();
    const bool put = out_.Put(bytes);
    if (put && job_) hasher_->Advance(*job_, size_);
    return put;
  }
  bool PatchAt(uint64_t offset, std::span<const uint8_t> bytes) override {
    if (job_) hasher_->Patched(*job_);
    return out_.PatchAt(offset, bytes);
  }
  bool ReadBack(uint64_t offset, std::span<uint8_t> out) override {
    return out_.ReadBack(offset, out);
  }
  uint64_t size() const { return size_; }
  const std::shared_ptr<TTrailingHasher::Job>& job() const { return job_; }

 private:
  ByteSink& out_;
  TTrailingHasher* hasher_;
  std::shared_ptr<TTrailingHasher::Job> job_;
  uint64_t size_ = 0;
  bool complete_ = false;
};

// Takes the bytes a dry run would write without keeping them: counts them, and compares
// them with the old file's as they come. Nothing put is kept, so a writer cannot go back
// (PatchAt and ReadBack refuse, and the write fails rather than measure wrong).
class MeasuringSink final : public ByteSink {
 public:
  explicit MeasuringSink(const std::filesystem::path& old) {
    std::error_code ec;
    same_ = std::filesystem::is_regular_file(std::filesystem::symlink_status(old, ec)) &&
            old_.Open(old);
  }
  bool Put(std::span<const uint8_t> bytes) override {
    if (same_ && !bytes.empty()) {
      const std::span<const uint8_t> theirs =
          size_ < old_.size() ? old_.Window(size_, bytes.size()) : std::span<const uint8_t>();
      same_ =
          theirs.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), theirs.begin());
    }
    size_ += bytes.size();
    return true;
  }
  uint64_t size() const { return size_; }
  // Whether the old file holds exactly the bytes put.
  bool same() const { return same_ && old_.size() == size_; }

 private:
  FileWindow old_;
  bool same_ = false;
  uint64_t size_ = 0;
};

// Whether the plain file at path (not a link) holds exactly the bytes put into written.
bool HoldsSameBytes(const std::filesystem::path& path, CountingSink& written) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return false;
  FileWindow file;
  if (!file.Open(path) || file.size() != written.size()) return false;
  std::vector<uint8_t> mine(FileWindow::kChunk);
  for (uint64_t at = 0; at < written.size();) {
    const size_t n = size_t(std::min<uint64_t>(mine.size(), written.size() - at));
    const std::span<const uint8_t> theirs = file.Window(at, n);
    if (theirs.size() != n || !written.ReadBack(at, {mine.data(), n}) ||
        !std::equal(theirs.begin(), theirs.end(), mine.begin()))
      return false;
    at += n;
  }
  return true;
}

// Writes the new bytes of dest into a temporary file beside it with write(out, stop),
// which gives false (and why in stop, if it knows) when it cannot. When dest already
// holds exactly these bytes (a second run, or one after a killed run), nothing more is
// done: no backup, no write, and unchanged turns true. Otherwise backs up the old target
// (opt.BeforeWrite) once they are complete; then stages the file in opt.Staged, or puts it in place
// at once. Only a complete file replaces dest, so a failure leaves the user's old file as it was;
// it is never deleted here.
template <class Write>
TResult StageConverted(const std::filesystem::path& dest, const ConvertOptions& opt, Write write,
                       bool& unchanged) {
  TResult stop;
  auto fill = [&](ByteSink& out) {
    CountingSink counted(out, opt.Hasher);
    if (opt.HashJob) *opt.HashJob = counted.job();
    if (!write(counted, stop)) return false;
    counted.Complete();
    if (HoldsSameBytes(dest, counted)) {
      unchanged = true;
      return false;
    }
    if (opt.BeforeWrite) stop = opt.BeforeWrite();
    return stop.Ok();
  };
  TStagedWrites single;
  TStagedWrites& group = opt.Staged ? *opt.Staged : single;
  std::error_code error;
  if (!group.Stage(dest, fill, opt.Write, &error)) {
    if (unchanged) return {};
    if (!error) return stop;
    return {TReason::WriteFailed, error};
  }
  if (!opt.Staged) {
    if (const std::error_code done = single.Commit().front()) return {TReason::WriteFailed, done};
  }
  return {};
}

// The conversion of a drawing in its own version while it is read (TJwwStream): the
// drawing's entity list never sits in memory whole, which saves writing and reading back
// tens of megabytes for a big drawing. Gives the result once the new file is complete in its
// temporary file, or nothing when it stopped before that: the read failed, the temporary file could
// not be made, or the file's strings change form part way. The caller then converts the file the
// whole way, which fails (or not) with the reason it always gives.
std::optional<TFileResult> ConvertWhileReading(TJwwData& d, const TConvSettings& s,
                                               const std::filesystem::path& src,
                                               const std::filesystem::path& dest,
                                               const ConvertOptions& opt,
                                               std::vector<uint8_t>& window) {
  TFileResult r;
  TTextVisitor visitor(s, &r.Fonts);
  LossyFontsMet lossy(s);
  auto onText = [&](TEntJwwMoji& m, bool dimension) {
    r.TextsChanged += visitor.ListText(m, dimension);
    lossy.Visit(m.strFontName);
  };
  bool read = false;
  const TResult staged = StageConverted(
      dest, opt,
      [&](ByteSink& out, TResult& stop) {
        TJwwStream stream(d, out, window);
        if (!stream.Read(src, onText)) return false;
        read = true;
        r.TextsChanged += visitor.Definitions(d);
        lossy.VisitDefs(d);
        lossy.Warn(d.MojiEncode, r.Warnings);
        if (stream.Finish()) return true;
        stop = ResultOfFault(d.LastFault);
        return false;
      },
      r.Unchanged);
  if (!read) return std::nullopt;
  r.Version = d.Enthd.jwVer;
  r.WrittenVersion = r.Version;
  if (!staged.Ok()) {
    r.Reason = staged.Reason;
    r.Detail = staged.Detail;
  }
  r.State = r.Grade();
  return r;
}

template <class Data>
TFileResult Convert(Data& d, const TConvSettings& s, const std::filesystem::path& src,
                    const std::filesystem::path& dest, const ConvertOptions& opt) {
  ReleaseOnExit<Data> release(d, opt.Reuse != nullptr);
  TFileResult r;
  auto fail = [&](TResult why) {
    // Storage kept after running out of memory would starve the next file too.
    if (why.Reason == TReason::OutOfMemory) {
      release.GiveBack();
      if (opt.Reuse) std::vector<uint8_t>().swap(*opt.Reuse);
    }
    r.Reason = why.Reason;
    r.Detail = std::move(why.Detail);
    r.State = TFileState::Failed;
    return r;
  };
  if (opt.WriteVersion != 0 &&
      (opt.WriteVersion < kMinWriteVersion || opt.WriteVersion > kMaxWriteVersion))
    return fail({TReason::Internal, TInternalFault{{}, opt.WriteVersion}});
  try {
    if constexpr (std::is_same_v<Data, TJwwData>) {
      if (!opt.DryRun && opt.WriteVersion == 0) {
        std::vector<uint8_t> own;
        std::vector<uint8_t>& window = opt.Reuse ? *opt.Reuse : own;
        if (std::optional<TFileResult> done = ConvertWhileReading(d, s, src, dest, opt, window)) {
          if (done->Reason == TReason::OutOfMemory) return fail(std::move(*done));
          return std::move(*done);
        }
      }
    }
    if (!d.FileIn(src)) {
      r.Version = d.Enthd.jwVer;
      return fail(ResultOfFault(d.LastFault));
    }
    r.Version = d.Enthd.jwVer;
    r.WrittenVersion = VersionToWrite<Data>(opt.WriteVersion != 0 ? opt.WriteVersion : r.Version);
    r.TextsChanged = SubstituteFonts(s, d, &r.Fonts);
    d.SetFileOutOption(d.MojiEncode ? kFileOutUnicode : 0);
    WarnLossyFonts(s, d, d.MojiEncode, r.Warnings);
    // The new bytes go straight into the temporary file, through a small window.
    std::vector<uint8_t> own;
    std::vector<uint8_t>& window = opt.Reuse ? *opt.Reuse : own;
    if (opt.DryRun) {
      if (opt.Measure) {
        MeasuringSink measured(dest);
        if (!d.SaveTo(r.WrittenVersion, measured, window)) return fail(ResultOfFault(d.LastFault));
        r.Bytes = measured.size();
        r.Unchanged = measured.same();
      }
      r.State = r.Grade();
      return r;
    }
    TResult staged = StageConverted(
        dest, opt,
        [&](ByteSink& out, TResult& stop) {
          if (d.SaveTo(r.WrittenVersion, out, window)) return true;
          stop = ResultOfFault(d.LastFault);
          return false;
        },
        r.Unchanged);
    if (!staged.Ok()) return fail(std::move(staged));
  } catch (const std::bad_alloc&) {
    return fail(TReason::OutOfMemory);
  }
  r.State = r.Grade();
  return r;
}

}  // namespace

TFormatFault FormatFaultOf(const std::filesystem::path& file, bool drawing) {
  using TCheck = TFormatFault::TCheck;
  TFormatFault f;
  f.Check = TCheck::Kind;
  f.Signature = drawing ? u"JwwData." : u"JwsData.";
  f.Low = drawing ? kJwwMinVersion : kJwsMinVersion;
  f.High = drawing ? kJwwMaxVersion : kJwsMaxVersion;
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) == 0 &&
      !ec)
    f.Check = TCheck::Empty;
  else if (drawing && TJwsData::FileCheck(file))
    f.Check = TCheck::FigureNamedDrawing;
  else if (!drawing && TJwwData::FileCheck(file))
    f.Check = TCheck::DrawingNamedFigure;
  return f;
}

TReason ReasonOfFault(const TArchiveError& fault) {
  switch (fault.Fault) {
    case TArchiveFault::Open:
      return TReason::Unreadable;
    case TArchiveFault::Format:
      return TReason::NotDrawing;
    case TArchiveFault::Damaged:
      return TReason::Damaged;
    case TArchiveFault::OutOfMemory:
      return TReason::OutOfMemory;
    case TArchiveFault::Image:
      return TReason::ImageNotCarried;
    case TArchiveFault::Write:
      return TReason::WriteFailed;
    case TArchiveFault::None:
      break;
  }
  return TReason::Internal;
}

TResult ResultOfFault(const TArchiveError& fault) {
  return {ReasonOfFault(fault), DetailOf(fault.Detail)};
}

TFileResult ConvertJww(TJwwData& d, const TConvSettings& s, const std::filesystem::path& src,
                       const std::filesystem::path& dest, const ConvertOptions& opt) {
  return Convert(d, s, src, dest, opt);
}

TFileResult ConvertJws(TJwsData& d, const TConvSettings& s, const std::filesystem::path& src,
                       const std::filesystem::path& dest, const ConvertOptions& opt) {
  return Convert(d, s, src, dest, opt);
}

}  // namespace zumelto
