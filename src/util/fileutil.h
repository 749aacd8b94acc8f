// Path and file helpers and the folder scan. Paths are UTF-16 text; "/" is the separator
// on POSIX and every helper that looks for "\" also accepts "/". None of them shows a
// message; failures give empty text or false unless a comment says otherwise. A failure
// whose reason is told is a std::error_code, put into text by SystemErrorText alone.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "util/bytesource.h"
#include "util/sha256.h"

namespace zumelto {

char16_t PathDelimiter();

// UTF-16 path text -> native path, and back; FromPath then ToPath gives the same path.
// A Windows path is UTF-16 already. A POSIX path is bytes, decoded as UTF-8, except that
// each byte of a sequence that is not valid UTF-8 (a Shift-JIS name, say) becomes the
// lone low surrogate U+DC00 + byte (U+DC80..U+DCFF), which ToPath turns back into the
// byte; any other lone surrogate becomes U+FFFD there.
std::filesystem::path ToPath(std::u16string_view s);
std::u16string FromPath(const std::filesystem::path& p);

// The path as UTF-8 text for messages: a POSIX path's bytes as they are, a Windows path
// (UTF-16) converted, a lone surrogate in it as U+FFFD.
std::string PathUtf8(const std::filesystem::path& p);

// Text after the last "\", "/" or ":"; whole path when none; empty when the path holds a
// character invalid in paths (control characters, < > " | ? *).
std::u16string GetFileNamePart(std::u16string_view path);
// Lower-cased extension with its dot, from the last "." after the last separator;
// empty when none. A name ending in "." gives ".".
std::u16string GetLowerExt(std::u16string_view path);
// path with its extension (last "." after the last separator or ":") replaced by ext,
// or ext appended when it has none.
std::u16string ChangeExtSafe(std::u16string_view path, std::u16string_view ext);

bool FileExist(const std::filesystem::path& p);    // an existing file, links followed
bool FolderExist(const std::filesystem::path& p);  // an existing folder, links followed
// Removes one empty folder; false (doing nothing) for a file, a missing or non-empty folder.
bool RemoveFolder(const std::filesystem::path& p);

struct TFileField {
  std::u16string name;  // file name without folder, as FromPath gives it
  int32_t size = 0;     // low 32 bits of the size
  std::u16string date;  // local last-write date "yyyy/mm/dd"
  std::u16string time;  // local last-write time "hh:nn:ss"
  bool dirf = false;    // always false in scan results
};

// The plain files of folder whose names match mask ("*", "?", case-insensitive). A folder
// that cannot be opened gives an empty result and, through error, the system's reason
// (cleared when it could be read). Unsorted.
std::vector<TFileField> ScanFolder(const std::filesystem::path& folder, std::u16string_view mask,
                                   std::error_code* error = nullptr);

// Mask match as the folder scan applies it ("*", "?", case-insensitive).
bool MatchMask(std::u16string_view name, std::u16string_view mask);

// The text users see for a failure, the one place a reason becomes text; safe from any
// thread. An errno value (std::generic_category) reads as the C library has it on POSIX
// ("No space left on device", "Permission denied"), on Windows too; any other code gives
// its category's message. Empty for no error.
std::string SystemErrorText(const std::error_code& error);

// The errno value a reason stands for (ENOSPC, EACCES …), for a front end that words the
// usual reasons in its own language: 0 when it stands for none the C library names.
int ErrnoOf(const std::error_code& error);

// The bytes the user running this may still write on the volume that holds folder. False
// (bytes left as they were) when the system cannot tell; error (when given) then receives
// its reason.
bool AvailableSpace(const std::filesystem::path& folder, uint64_t& bytes,
                    std::error_code* error = nullptr);

// Whether a new file can be made in folder: one is created there exclusively under a name
// of the staging's own (IsStagingTempName) and removed at once, so nothing is left and no
// file of anyone else is touched. False with the system's reason (error, when given) when
// none can be made.
bool CanCreateFilesIn(const std::filesystem::path& folder, std::error_code* error = nullptr);

// Renames from to to only while nothing is at to: an existing file, folder or link there is
// never replaced (false, with EEXIST). False with the system's reason on any failure, from
// then as it was; where the file system cannot rename without replacing, it is not renamed.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code* error = nullptr);

// Copies source to dest byte for byte and gives dest the source's last-access and
// last-write times (and creation time where the platform keeps one). The copy goes to a
// temporary file beside dest that is renamed over dest only when complete: on any
// failure dest is left as it was, no temporary file remains, false is returned and error
// (when given) receives the system's reason. An existing dest keeps its permissions
// (a read-only one stays read-only); a new one takes the source's. beforeReplace, when
// given, is called once the copy is complete beside dest, just before it replaces dest
// (and before an existing dest's permissions are looked at): false from it stops the copy
// there, with dest as it was, no temporary file left, and error as it was. copied, when
// given, receives the SHA-256 of the bytes copied before beforeReplace is called (on
// POSIX computed as they go by; on Windows read back from the copy).
bool CopyFileKeepTime(const std::filesystem::path& source, const std::filesystem::path& dest,
                      std::error_code* error = nullptr,
                      const std::function<bool()>& beforeReplace = {},
                      TSha256Digest* copied = nullptr);

// Writes data to a new temporary file beside dest and renames it over dest only when
// every byte is written and flushed. On any failure (missing folder, full disk, short
// write) dest is left as it was, no temporary file remains, false is returned and error
// (when given) receives the system's reason; a write that takes no byte counts as a full
// disk. A new file gets mode 0666 less the umask; an existing dest keeps its mode, even
// a read-only one. writeFn stands in for the write system call (tests use it to fail
// after some bytes).
using WriteFn = std::function<long(int fd, const void* data, size_t size)>;
bool WriteFileAtomic(const std::filesystem::path& dest, std::span<const uint8_t> data,
                     const WriteFn& writeFn = {}, std::error_code* error = nullptr);

// A group of complete files put in place together, for batches of many files. Stage
// writes one file's bytes to a temporary file beside its dest; Commit flushes every
// staged file, renames each over its dest in the order staged, and flushes their
// folders. No dest changes before Commit, and no rename happens before every staged
// file's data are on disk, so after a crash each dest is either as it was or complete:
// the same promise as WriteFileAtomic, at one disk flush per group instead of two per
// file. Files staged but not committed are removed when the group is destroyed. Modes
// are those of WriteFileAtomic (on Windows: a read-only dest stays read-only).
class TStagedWrites {
 public:
  TStagedWrites() = default;
  ~TStagedWrites();
  TStagedWrites(const TStagedWrites&) = delete;
  TStagedWrites& operator=(const TStagedWrites&) = delete;
  TStagedWrites(TStagedWrites&& o) noexcept
      : entries_(std::exchange(o.entries_, {})), bytes_(std::exchange(o.bytes_, 0)) {}
  TStagedWrites& operator=(TStagedWrites&& o) noexcept {
    if (this != &o) {
      Discard();
      entries_ = std::exchange(o.entries_, {});
      bytes_ = std::exchange(o.bytes_, 0);
    }
    return *this;
  }

  // False (nothing staged, dest untouched, error set when given) when the temporary file
  // cannot be written.
  bool Stage(const std::filesystem::path& dest, std::span<const uint8_t> data,
             const WriteFn& writeFn = {}, std::error_code* error = nullptr);
  // Stages the bytes fill sends through the sink it is handed, written to the temporary
  // file as they come, so that the file is never held whole. When fill returns false, or
  // the file cannot be written, nothing is staged and dest is untouched; error (when
  // given) is set only when writing failed, and left as it was when fill gave up by itself.
  using FillFn = std::function<bool(ByteSink& out)>;
  bool Stage(const std::filesystem::path& dest, const FillFn& fill, const WriteFn& writeFn = {},
             std::error_code* error = nullptr);
  // Puts every staged file in place and empties the group. Gives, in the order staged,
  // each file's outcome: no error when it is in place, else the system's reason, its dest
  // then as it was.
  std::vector<std::error_code> Commit();

  size_t size() const { return entries_.size(); }
  uint64_t bytes() const { return bytes_; }
  // The temporary file staged i-th, complete and closed, until Commit or the group's end.
  std::filesystem::path TempPath(size_t i) const { return entries_.at(i).temp; }

 private:
  struct Entry {
    std::filesystem::path::string_type temp;  // the complete temporary file
    std::filesystem::path dest;
  };
  void Discard();
  std::vector<Entry> entries_;
  uint64_t bytes_ = 0;
};

// Whether fileName is one the staging or the copy above gives its temporary files:
// ".zumelto-", the target's name (cut short at a whole character when the whole would be
// too long a name), ".tmp-" and six letters or digits; the target's part is never empty.
bool IsStagingTempName(std::u16string_view fileName);
// Removes the temporary files a killed run left in folder: the entries directly in it
// whose names IsStagingTempName accepts and that are plain files with one name, not
// links or folders, and (on POSIX) belong to the user running this. No link is followed:
// a folder that is itself a link or junction is not cleaned at all. Gives how many were
// removed. Call it only while holding the folder's TFolderLock, or it may remove the
// files another run is writing.
size_t RemoveStagingLeftovers(const std::filesystem::path& folder);

// The one writer of a folder: an exclusive lock held from Lock until Unlock or the
// object's end, released by the system when the process dies. Two objects conflict even
// within one process.
class TFolderLock {
 public:
  TFolderLock() = default;
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;
  TFolderLock(TFolderLock&& o) noexcept = default;
  TFolderLock& operator=(TFolderLock&& o) noexcept = default;

  // Releases any lock held, then locks folder without waiting. False when it is locked
  // elsewhere (Busy() then tells) or cannot be opened or locked (error, when given,
  // receives the system's reason).
  bool Lock(const std::filesystem::path& folder, std::error_code* error = nullptr);
  void Unlock() { held_.reset(); }
  bool Locked() const { return held_ != nullptr; }
  // The last Lock failed because another holder has the folder.
  bool Busy() const { return busy_; }

 private:
  // The lock as the system holds it, known to each platform's part alone: the folder
  // flock()ed on POSIX, a lock file on Windows.
  struct Held;
  struct Release {
    void operator()(Held* held) const;
  };
  std::unique_ptr<Held, Release> held_;
  bool busy_ = false;
};

// Which file or folder a path names, whatever the spelling: device and file number.
struct TFileIdentity {
  uint64_t Device = 0;  // Windows: the volume serial number
  uint64_t File = 0;    // Windows: the file index
  auto operator<=>(const TFileIdentity&) const = default;
};
// Links followed; false when p does not exist or cannot be examined.
bool GetFileIdentity(const std::filesystem::path& p, TFileIdentity& id);

// A file's size and last-write time (nanoseconds since 1970-01-01 UTC; Windows: in steps
// of 100 ns), links followed; false when p does not exist or cannot be examined.
struct TFileStamp {
  uint64_t Size = 0;
  int64_t Time = 0;
  bool operator==(const TFileStamp&) const = default;
};
bool GetFileStamp(const std::filesystem::path& p, TFileStamp& stamp);

// Whether the entry p is itself a link: a symbolic link on POSIX, any reparse point
// (symbolic link, junction) on Windows. False when it does not exist.
bool IsLinkEntry(const std::filesystem::path& p);

// Whether path lies below root without a link on the way (root itself aside, path itself
// included) and without "..": each entry from root down to path is looked at, none
// followed. Also true for path == root.
bool ReachedWithoutLinks(const std::filesystem::path& root, const std::filesystem::path& path);

// A file the program makes and only ever appends to: a run's log. Create makes it anew and
// never replaces an existing file; each Append writes its bytes at the end (the system has
// them when it returns: a process killed after it loses none), Sync puts everything
// appended on disk. After a crash the file holds every appended piece up to some point,
// the last one perhaps cut short.
class TAppendFile {
 public:
  TAppendFile() = default;
  ~TAppendFile();
  TAppendFile(const TAppendFile&) = delete;
  TAppendFile& operator=(const TAppendFile&) = delete;

  // False with error set (EEXIST for an existing file) when the file cannot be created.
  bool Create(const std::filesystem::path& path, std::error_code* error = nullptr);
  bool Append(std::string_view bytes, std::error_code* error = nullptr);
  bool Sync(std::error_code* error = nullptr);
  void Close();
  bool IsOpen() const;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Whether a and b name the same folder however spelled: a trailing separator, ".",
// "..", symbolic links and bind mounts by identity when both exist, else by their
// normalized absolute text (letter case folded on Windows only).
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zumelto
