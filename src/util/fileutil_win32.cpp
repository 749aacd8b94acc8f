// The file helpers on Windows: UTF-16 names, the folder scan, the safe writes and copy
// through handles, and the folder lock as a lock file.
#include "util/fileutil.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/encoding.h"
#include "util/fileutil_internal.h"
#include "util/win32.h"

namespace zumelto {

namespace {

namespace fs = std::filesystem;

// Fails with the system's reason for err, an errno value; gives false. A failure is
// never told as none.
bool Fail(std::error_code* error, int err) {
  if (error) *error = std::error_code(err != 0 ? err : EIO, std::generic_category());
  return false;
}

// What ReplaceWithTemp gives for a folder in dest's place, where the system's own code
// (access denied) would not tell why: bit 29 marks a code of the application's own.
constexpr DWORD kDestIsFolder = 0x20000001;

// The errno value for the usual Win32 errors, so reasons read alike on every platform.
int ErrnoFromWin32(DWORD code) {
  switch (code) {
    case kDestIsFolder:
      return EISDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

// A Win32 error as the errno value it reads as, so that the texts are those of POSIX.
bool FailWin32(std::error_code* error, DWORD code) { return Fail(error, ErrnoFromWin32(code)); }

// Creates a new temporary file beside dest for writing (and reading back what was
// written); INVALID_HANDLE_VALUE with the last error set on failure.
HANDLE CreateTempBeside(const fs::path& dest, std::wstring& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = internal::TempNameBeside(dest).native();
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

void RemoveTemp(const std::wstring& temp) {
  SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only copy cannot be deleted
  DeleteFileW(temp.c_str());
}

// Renames a complete temporary file over dest. An existing dest's attributes pass to the
// new file; a read-only dest, which cannot be replaced as it is, is made writable for the
// rename and read-only again should the rename fail.
bool ReplaceWithTemp(const std::wstring& temp, const fs::path& dest, DWORD& code) {
  const DWORD old = GetFileAttributesW(dest.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_DIRECTORY)) {
    code = kDestIsFolder;
    return false;
  }
  if (dest.filename().native().size() > internal::kMaxNameUnits) {
    code = ERROR_FILENAME_EXCED_RANGE;  // what some file systems give as "not found"
    return false;
  }
  const bool existed = old != INVALID_FILE_ATTRIBUTES && !(old & FILE_ATTRIBUTE_DIRECTORY);
  const bool read_only = existed && (old & FILE_ATTRIBUTE_READONLY);
  if (read_only && !SetFileAttributesW(dest.c_str(), old & ~DWORD(FILE_ATTRIBUTE_READONLY))) {
    code = GetLastError();
    return false;
  }
  if (!MoveFileExW(temp.c_str(), dest.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    code = GetLastError();
    if (read_only) SetFileAttributesW(dest.c_str(), old);
    return false;
  }
  if (existed) SetFileAttributesW(dest.c_str(), old);
  return true;
}

}  // namespace

size_t internal::WholeCharacterCut(NativeName name, size_t limit) {
  if (name.size() <= limit) return name.size();
  const bool low_surrogate = IsLowSurrogate(name[limit]);
  return low_surrogate && limit > 0 ? limit - 1 : limit;
}

char16_t PathDelimiter() { return u'\\'; }

std::filesystem::path ToPath(std::u16string_view s) {
  return fs::path(std::wstring(s.begin(), s.end()));
}

std::u16string FromPath(const std::filesystem::path& p) {
  const std::wstring& text = p.native();
  return std::u16string(text.begin(), text.end());
}

// Not u8string(), which throws for a lone surrogate.
std::string PathUtf8(const std::filesystem::path& p) { return ToUtf8(FromPath(p)); }

std::string SystemErrorText(const std::error_code& error) {
  if (!error) return {};
  // Categories compared by address, as operator== does, but without a member call: UBSan
  // checks the type of each, which takes a descriptor, and the reason may be that none
  // is left ("Too many open files").
  if (&error.category() != &std::generic_category()) return error.message();
  const int err = error.value();
  // The C library's texts of the reasons a write or copy gives, so that a message reads
  // alike on every platform; Windows' own texts differ for some ("Filename too long").
  switch (err) {
    case ENOSPC:
      return "No space left on device";
    case EROFS:
      return "Read-only file system";
    case ENAMETOOLONG:
      return "File name too long";
    case EACCES:
      return "Permission denied";
    case ENOENT:
      return "No such file or directory";
    case EISDIR:
      return "Is a directory";
    case ENOTDIR:
      return "Not a directory";
    case EEXIST:
      return "File exists";
    case EIO:
      return "Input/output error";
    case EINVAL:
      return "Invalid argument";
    case ENOMEM:
      return "Cannot allocate memory";
    default:
      break;
  }
  char buffer[256] = {};
  if (strerror_s(buffer, sizeof buffer, err) == 0 && buffer[0]) return buffer;
  return "error " + std::to_string(err);
}

int ErrnoOf(const std::error_code& error) {
  if (&error.category() == &std::generic_category()) return error.value();
  if (&error.category() == &std::system_category()) {
    const std::error_condition condition = error.default_error_condition();
    if (&condition.category() == &std::generic_category()) return condition.value();
  }
  return 0;
}

bool AvailableSpace(const std::filesystem::path& folder, uint64_t& bytes, std::error_code* error) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
    return FailWin32(error, GetLastError());
  bytes = available.QuadPart;
  return true;
}

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code* error) {
  // Without MOVEFILE_REPLACE_EXISTING nothing at to is replaced.
  if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return FailWin32(error, GetLastError());
  return true;
}

std::vector<TFileField> ScanFolder(const std::filesystem::path& folder, std::u16string_view mask,
                                   std::error_code* error) {
  std::vector<TFileField> fields;
  if (error) error->clear();
  const std::u32string folded_mask = internal::MaskFold(mask);
  const std::wstring pattern = (folder / L"*").native();
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty drive root has no entry at all, not even "." and "..".
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) FailWin32(error, code);
    return fields;
  }
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring_view wide(data.cFileName);
    std::u16string name(wide.begin(), wide.end());
    if (!internal::MatchFoldedMask(internal::MaskFold(name), folded_mask)) continue;
    FILETIME local;
    SYSTEMTIME st{};
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &st);
    TFileField entry;
    entry.name = std::move(name);
    entry.size = static_cast<int32_t>(data.nFileSizeLow);
    entry.date = internal::FormatDate(st.wYear, st.wMonth, st.wDay);
    entry.time = internal::FormatTime(st.wHour, st.wMinute, st.wSecond);
    fields.push_back(std::move(entry));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return fields;
}

bool CopyFileKeepTime(const std::filesystem::path& source, const std::filesystem::path& dest,
                      std::error_code* error, const std::function<bool()>& beforeReplace,
                      TSha256Digest* copied) {
  if (dest.filename().empty()) return Fail(error, EISDIR);
  const DWORD source_attributes = GetFileAttributesW(source.c_str());
  if (source_attributes != INVALID_FILE_ATTRIBUTES &&
      (source_attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Fail(error, EISDIR);
  const HANDLE src = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (src == INVALID_HANDLE_VALUE) return FailWin32(error, GetLastError());
  FILETIME created, accessed, written;
  const bool have_times = GetFileTime(src, &created, &accessed, &written);
  const DWORD times_code = have_times ? 0 : GetLastError();
  CloseHandle(src);
  if (!have_times) return FailWin32(error, times_code);

  std::wstring temp;
  const HANDLE reserved = CreateTempBeside(dest, temp);
  if (reserved == INVALID_HANDLE_VALUE) return FailWin32(error, GetLastError());
  CloseHandle(reserved);
  // The copy takes the source's attributes; ReplaceWithTemp gives it an existing dest's.
  DWORD code = 0;
  if (!CopyFileW(source.c_str(), temp.c_str(), FALSE)) code = GetLastError();
  if (code == 0) {
    // The times, and the data on disk before the rename; a read-only copy is made
    // writable for as long as that takes.
    const DWORD attributes = GetFileAttributesW(temp.c_str());
    const bool read_only =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (read_only) SetFileAttributesW(temp.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    const HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE || !SetFileTime(out, &created, &accessed, &written) ||
        !FlushFileBuffers(out))
      code = GetLastError();
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (read_only) SetFileAttributesW(temp.c_str(), attributes);
  }
  if (code == 0 && copied) {
    uint64_t size = 0;
    std::error_code hashError;
    if (!HashFile(fs::path(temp), *copied, size, &hashError)) {
      RemoveTemp(temp);
      return Fail(error, hashError.value());
    }
  }
  if (code == 0 && beforeReplace && !beforeReplace()) {
    RemoveTemp(temp);
    return false;
  }
  if (code == 0 && ReplaceWithTemp(temp, dest, code)) return true;
  RemoveTemp(temp);
  return FailWin32(error, code);
}

namespace {

// Writes into the new temporary file out through writeFn when given, which takes a C
// runtime descriptor, else WriteFile. After the first failure it takes nothing more.
class TempSink final : public ByteSink {
 public:
  TempSink(HANDLE out, const WriteFn& writeFn) : out_(out), writeFn_(writeFn) {
    if (writeFn_) {
      fd_ = _open_osfhandle(intptr_t(out), _O_BINARY | _O_WRONLY);
      if (fd_ < 0) err_ = EMFILE;
    }
  }
  ~TempSink() override { Close(); }
  TempSink(const TempSink&) = delete;
  TempSink& operator=(const TempSink&) = delete;

  bool Put(std::span<const uint8_t> data) override {
    if (failed()) return false;
    if (writeFn_) {
      const auto* p = reinterpret_cast<const char*>(data.data());
      size_t left = data.size();
      while (err_ == 0 && left > 0) {
        const long n = writeFn_(fd_, p, left);
        if (n <= 0) err_ = n == 0 ? ENOSPC : (errno ? errno : EIO);
        if (n > 0) {
          p += n;
          left -= size_t(n);
        }
      }
    } else {
      size_t done = 0;
      while (code_ == 0 && done < data.size()) {
        const DWORD chunk = DWORD(std::min<size_t>(data.size() - done, 1u << 30));
        DWORD wrote = 0;
        if (!WriteFile(out_, data.data() + done, chunk, &wrote, nullptr))
          code_ = GetLastError();
        else if (wrote == 0)
          code_ = ERROR_DISK_FULL;
        done += wrote;
      }
    }
    if (!failed()) bytes_ += data.size();
    return !failed();
  }
  bool PatchAt(uint64_t offset, std::span<const uint8_t> data) override {
    return Positioned(offset, data.size(), [&](OVERLAPPED& at, DWORD& done) {
      return WriteFile(out_, data.data(), DWORD(data.size()), &done, &at);
    });
  }
  bool ReadBack(uint64_t offset, std::span<uint8_t> out) override {
    return Positioned(offset, out.size(), [&](OVERLAPPED& at, DWORD& done) {
      return ReadFile(out_, out.data(), DWORD(out.size()), &done, &at);
    });
  }
  bool failed() const { return err_ != 0 || code_ != 0; }
  uint64_t bytes() const { return bytes_; }

  // Closes the file, with flush its data on disk first. False with error set when this
  // or any write failed; the file is then still there.
  bool Finish(bool flush, std::error_code* error) {
    if (!failed() && flush && !FlushFileBuffers(out_)) code_ = GetLastError();
    Close();
    if (err_) return Fail(error, err_);
    return code_ == 0 || FailWin32(error, code_);
  }

 private:
  void Close() {
    if (closed_) return;
    closed_ = true;
    if (writeFn_) {
      if (fd_ >= 0)
        _close(fd_);  // closes out_ too
      else
        CloseHandle(out_);
    } else if (!CloseHandle(out_) && code_ == 0) {
      code_ = GetLastError();
    }
  }

  // A read or write of n bytes at offset, inside what was put. A positioned transfer
  // moves a synchronous handle's file pointer, so it is put back at the end, where the
  // next bytes go.
  template <class Transfer>
  bool Positioned(uint64_t offset, size_t n, Transfer transfer) {
    if (failed()) return false;
    if (offset > bytes_ || n > bytes_ - offset) {
      err_ = EINVAL;
      return false;
    }
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD done = 0;
    if (!transfer(at, done))
      code_ = GetLastError();
    else if (done != n)
      code_ = ERROR_HANDLE_EOF;
    LARGE_INTEGER end{};
    if (!failed() && !SetFilePointerEx(out_, end, nullptr, FILE_END)) code_ = GetLastError();
    return !failed();
  }

  HANDLE out_;
  const WriteFn& writeFn_;
  int fd_ = -1;
  int err_ = 0;     // an errno value, from writeFn
  DWORD code_ = 0;  // a Win32 error code
  uint64_t bytes_ = 0;
  bool closed_ = false;
};

// Puts a complete temporary file's data on disk; false with the system's code otherwise.
bool FlushTemp(const std::wstring& temp, DWORD& code) {
  const HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    code = GetLastError();
    return false;
  }
  const bool ok = FlushFileBuffers(h) != 0;
  if (!ok) code = GetLastError();
  CloseHandle(h);
  return ok;
}

}  // namespace

bool WriteFileAtomic(const std::filesystem::path& dest, std::span<const uint8_t> data,
                     const WriteFn& writeFn, std::error_code* error) {
  if (dest.filename().empty()) return Fail(error, EISDIR);
  std::wstring temp;
  const HANDLE out = CreateTempBeside(dest, temp);
  if (out == INVALID_HANDLE_VALUE) return FailWin32(error, GetLastError());
  TempSink sink(out, writeFn);
  sink.Put(data);
  if (!sink.Finish(true, error)) {
    RemoveTemp(temp);
    return false;
  }
  DWORD code = 0;
  if (ReplaceWithTemp(temp, dest, code)) return true;
  RemoveTemp(temp);
  return FailWin32(error, code);
}

void TStagedWrites::Discard() {
  for (const Entry& e : entries_) RemoveTemp(e.temp);
  entries_.clear();
  bytes_ = 0;
}

bool TStagedWrites::Stage(const std::filesystem::path& dest, const FillFn& fill,
                          const WriteFn& writeFn, std::error_code* error) {
  if (dest.filename().empty()) return Fail(error, EISDIR);
  std::wstring temp;
  const HANDLE out = CreateTempBeside(dest, temp);
  if (out == INVALID_HANDLE_VALUE) return FailWin32(error, GetLastError());
  uint64_t written = 0;
  try {
    TempSink sink(out, writeFn);
    const bool filled = fill(sink);
    written = sink.bytes();
    // Flushed in Commit, all at once; closed until then.
    if (!sink.Finish(false, error) || !filled) {
      RemoveTemp(temp);
      return false;
    }
    entries_.push_back(Entry{temp, dest});
  } catch (...) {
    RemoveTemp(temp);
    throw;
  }
  bytes_ += written;
  return true;
}

std::vector<std::error_code> TStagedWrites::Commit() {
  std::vector<std::error_code> done(entries_.size());
  // Every file's data first, then the renames, each written through to the disk.
  for (size_t i = 0; i < entries_.size(); ++i) {
    DWORD code = 0;
    if (!FlushTemp(entries_[i].temp, code)) FailWin32(&done[i], code);
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    DWORD code = 0;
    if (!done[i] && !ReplaceWithTemp(e.temp, e.dest, code)) FailWin32(&done[i], code);
    if (!done[i]) e.temp.clear();
  }
  for (const Entry& e : entries_)
    if (!e.temp.empty()) RemoveTemp(e.temp);
  entries_.clear();
  bytes_ = 0;
  return done;
}

// A lock file in the folder, open for this object alone and deleted when it closes: the
// system closes it when the process dies.
struct TFolderLock::Held {
  HANDLE file = INVALID_HANDLE_VALUE;
  ~Held() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

void TFolderLock::Release::operator()(Held* held) const { delete held; }

bool TFolderLock::Lock(const std::filesystem::path& folder, std::error_code* error) {
  Unlock();
  busy_ = false;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailWin32(error, GetLastError());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Fail(error, ENOTDIR);
  std::unique_ptr<Held, Release> held(new Held);
  const fs::path file = folder / L".zumelto.lock";
  held->file = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (held->file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    busy_ = code == ERROR_SHARING_VIOLATION;
    return busy_ ? false : FailWin32(error, code);
  }
  held_ = std::move(held);
  return true;
}

bool GetFileStamp(const std::filesystem::path& p, TFileStamp& stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) return false;
  stamp.Size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const uint64_t ticks =
      (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  // From 100 ns steps since 1601 to nanoseconds since 1970.
  stamp.Time = (int64_t(ticks) - 116444736000000000LL) * 100;
  return true;
}

bool IsLinkEntry(const std::filesystem::path& p) {
  const DWORD attributes = GetFileAttributesW(p.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TAppendFile::~TAppendFile() { Close(); }

bool TAppendFile::Create(const std::filesystem::path& path, std::error_code* error) {
  Close();
  const HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailWin32(error, GetLastError());
  handle_ = h;
  return true;
}

bool TAppendFile::Append(std::string_view bytes, std::error_code* error) {
  if (!handle_) return Fail(error, EBADF);
  const HANDLE h = static_cast<HANDLE>(handle_);
  for (size_t done = 0; done < bytes.size();) {
    const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr))
      return FailWin32(error, GetLastError());
    if (wrote == 0) return FailWin32(error, ERROR_DISK_FULL);
    done += wrote;
  }
  return true;
}

bool TAppendFile::Sync(std::error_code* error) {
  if (!handle_) return Fail(error, EBADF);
  return FlushFileBuffers(static_cast<HANDLE>(handle_)) || FailWin32(error, GetLastError());
}

void TAppendFile::Close() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

bool TAppendFile::IsOpen() const { return handle_ != nullptr; }

bool GetFileIdentity(const std::filesystem::path& p, TFileIdentity& id) {
  // Backup semantics open folders too.
  const HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  id.Device = info.dwVolumeSerialNumber;
  id.File = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// Each leftover is checked again and deleted through a handle of the entry itself, so
// that what is deleted is what was checked, and a link is never followed. Windows keeps
// a file's owner in its security descriptor, and files an administrator makes belong to
// the Administrators group, so the owner is not compared here as it is on POSIX: the
// name, which only the program gives, and the folder's lock must do.
size_t RemoveStagingLeftovers(const std::filesystem::path& folder) {
  const fs::path dir = internal::FolderEntry(folder);
  const DWORD folder_attributes = GetFileAttributesW(dir.c_str());
  if (folder_attributes == INVALID_FILE_ATTRIBUTES ||
      !(folder_attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (folder_attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return 0;  // a link or junction to a folder is not cleaned
  std::vector<std::wstring> names;
  const std::wstring pattern = (dir / L"*").native();
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (internal::IsTempName(data.cFileName)) names.emplace_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);

  size_t removed = 0;
  for (const std::wstring& name : names) {
    const fs::path file = dir / name;
    const HANDLE h =
        CreateFileW(file.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    BY_HANDLE_FILE_INFORMATION info;
    // One name only: the staging's files have no other.
    if (GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        info.nNumberOfLinks == 1) {
      // A copy of a read-only file is read-only, and cannot be deleted as it is; zero
      // times are left as they are.
      if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = info.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
      }
      FILE_DISPOSITION_INFO dispose{TRUE};
      if (SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose)) ++removed;
    }
    CloseHandle(h);  // the file goes now
  }
  return removed;
}

}  // namespace zumelto
