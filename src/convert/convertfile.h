// Conversion of one file: read a whole drawing or figure, substitute its font names, and
// write it to the destination in the version it was read in (or one asked for).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "convert/fontsubst.h"
#include "convert/result.h"
#include "convert/settings.h"
#include "util/fileutil.h"

namespace zumelto {

inline constexpr int kMinWriteVersion = 220;
inline constexpr int kMaxWriteVersion = 700;

// True for a file name ending in ".jww" or ".jws" (either case): the files this program
// converts and reports on.
bool IsConvertibleName(std::u16string_view name);

struct ConvertOptions {
  int WriteVersion = 0;  // 0 = the version read; else 220..700 (figures normalised)
  bool DryRun = false;   // read and substitute, write nothing
  // On a dry run: also build the bytes a run would write, without keeping them, to count
  // them (TFileResult::Bytes) and to tell a dest that holds exactly them (Unchanged).
  bool Measure = false;
  // When set, the file is staged in this group instead of being put in place at once:
  // dest changes only when the caller commits the group.
  TStagedWrites* Staged = nullptr;
  // Called once the source has loaded and its new bytes are complete in a temporary
  // file, just before dest is replaced (not on a dry run). A result that is not ok stops
  // the conversion with it, and dest stays as it was.
  std::function<TResult()> BeforeWrite;
  // For a caller that converts one file after another: the new bytes are written through
  // this window, and the drawing's storage is emptied but kept, so that the next file
  // reuses both instead of allocating (and faulting in) memory of its size again. Without
  // it the drawing's storage is given back once the conversion ends.
  std::vector<uint8_t>* Reuse = nullptr;
  // Stands in for the write system call that fills the new file's temporary file (tests
  // use it to fill the disk); empty: the system's.
  WriteFn Write;
  // When set, the new bytes are hashed by Hasher as they are written, where the platform
  // lets it read them back beside the writer: HashJob then receives the job to wait for
  // (TTrailingHasher::Wait), else stays empty.
  TTrailingHasher* Hasher = nullptr;
  std::shared_ptr<TTrailingHasher::Job>* HashJob = nullptr;
};

// The outcome of one file's conversion, graded: the reason it failed with its facts, or
// the warnings of a conversion that went through; and what it changed.
struct TFileResult : TResult {
  TFileState State = TFileState::Pending;
  int Version = 0;         // version read; 0 when not read
  int WrittenVersion = 0;  // version written (or that would be, on a dry run)
  size_t TextsChanged = 0;
  TFontTally Fonts;              // the changes made (or that would be, on a dry run)
  std::filesystem::path Backup;  // the backup made of the old target; empty when none
  // The target already held exactly the bytes this conversion writes (an earlier run
  // converted it): it is left as it was, not backed up, and its backup, the original's,
  // stays.
  bool Unchanged = false;
  uint64_t Bytes = 0;  // the size of the file a measured dry run found a run would write
  // Not read at all: the log of an earlier run showed the target up to date (Unchanged too).
  bool UpToDate = false;
  // For the run log, filled by the batch when it keeps one: the source as it was before it
  // was read, what the backup holds, and what the target holds after the run.
  std::optional<TFileStamp> SourceStamp;
  std::optional<TFileDigest> BackupDigest;
  std::optional<TFileDigest> TargetDigest;

  bool Converted() const {
    return State == TFileState::Converted || State == TFileState::ConvertedWithWarnings;
  }
};

// Reads src into d, substitutes the font names, and writes dest: every string in Unicode
// form exactly when the source held one. Every bound image and block definition of the
// source is written back; a file that cannot carry them fails. The destination is
// replaced only by a complete file: a failed read or write leaves an existing dest
// exactly as it was and gives the reason, with State Failed; otherwise State is Converted
// or ConvertedWithWarnings. src and dest may be the same file.
// In every case d is empty on return.
TFileResult ConvertJww(TJwwData& d, const TConvSettings& s, const std::filesystem::path& src,
                       const std::filesystem::path& dest, const ConvertOptions& opt = {});

// The same for a figure. A requested version is normalised as the figure writer does (230
// and below become 230, 300 becomes 351); so is the version read when none is requested.
TFileResult ConvertJws(TJwsData& d, const TConvSettings& s, const std::filesystem::path& src,
                       const std::filesystem::path& dest, const ConvertOptions& opt = {});

// Why file, named as a drawing (drawing) or as a figure, is no file of that kind of a
// supported version, as far as its first bytes tell: Empty, FigureNamedDrawing or
// DrawingNamedFigure, else Kind (with the signature and versions of the kind named).
TFormatFault FormatFaultOf(const std::filesystem::path& file, bool drawing);

// The reason a load or save of the archive failed, from the fault it recorded.
TReason ReasonOfFault(const TArchiveError& fault);
// The same with the fault's facts.
TResult ResultOfFault(const TArchiveError& fault);

}  // namespace zumelto
