// Path text helpers, file and folder checks, the folder scan and the time-keeping copy.
#include "util/fileutil.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "util/encoding.h"
#include "util/strutil.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

namespace zumelto {

std::vector<TFileField> FileField;

namespace {

namespace fs = std::filesystem;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
bool IsSeparatorOrDrive(char16_t c) { return IsSeparator(c) || c == u':'; }

bool IsInvalidPathChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

// Index of the extension's dot: the last "." after the last separator or drive colon.
size_t ExtensionDot(std::u16string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    const char16_t c = path[i - 1];
    if (c == u'.') return i - 1;
    if (IsSeparatorOrDrive(c)) break;
  }
  return std::u16string_view::npos;
}

std::u16string TwoDigits(int n) {
  return std::u16string{static_cast<char16_t>(u'0' + n / 10 % 10),
                        static_cast<char16_t>(u'0' + n % 10)};
}

std::u16string FormatDate(int year, int month, int day) {
  std::u16string year_text = IntToText(year);
  if (year_text.size() < 4) year_text.insert(0, 4 - year_text.size(), u'0');
  return year_text + u"/" + TwoDigits(month) + u"/" + TwoDigits(day);
}

std::u16string FormatTime(int hour, int minute, int second) {
  return TwoDigits(hour) + u":" + TwoDigits(minute) + u":" + TwoDigits(second);
}

// Code points of s after UpperStr, so "?" stands for one character, not one code unit.
std::u32string MaskFold(std::u16string_view s) {
  const std::u16string upper = UpperStr(s);
  std::u32string out;
  out.reserve(upper.size());
  for (size_t i = 0; i < upper.size(); ++i) {
    char32_t c = upper[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < upper.size() && upper[i + 1] >= 0xDC00 &&
        upper[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (upper[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

// Wildcard match with single-star backtracking: linear for the usual masks.
bool MatchFolded(std::u32string_view name, std::u32string_view mask) {
  size_t n = 0;
  size_t m = 0;
  size_t star = std::u32string_view::npos;
  size_t resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == U'*') {
      star = m++;
      resume = n;
    } else if (star != std::u32string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  return m == mask.size();
}

// A mask ending in ".*" also matches names without that dot, as on Windows
// ("*.*" is every file, "plan.*" matches "plan").
bool MatchFoldedMask(std::u32string_view name, std::u32string_view mask) {
  if (MatchFolded(name, mask)) return true;
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == U".*" &&
         MatchFolded(name, mask.substr(0, mask.size() - 2));
}

}  // namespace

char16_t PathDelimiter() {
#ifdef _WIN32
  return u'\\';
#else
  return u'/';
#endif
}

std::filesystem::path ToPath(std::u16string_view s) {
#ifdef _WIN32
  return fs::path(std::wstring(s.begin(), s.end()));
#else
  return fs::path(ToUtf8(s));
#endif
}

std::u16string FromPath(const std::filesystem::path& p) {
#ifdef _WIN32
  const std::wstring& text = p.native();
  return std::u16string(text.begin(), text.end());
#else
  return FromUtf8(p.native());
#endif
}

std::u16string GetFileNamePart(std::u16string_view path) {
  if (std::any_of(path.begin(), path.end(), IsInvalidPathChar)) return {};
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparatorOrDrive(path[i - 1])) return std::u16string(path.substr(i));
  }
  return std::u16string(path);
}

std::u16string GetLowerExt(std::u16string_view path) {
  const size_t dot = ExtensionDot(path);
  if (dot == std::u16string_view::npos) return {};
  return LowerStr(path.substr(dot));
}

std::u16string ChangeExtSafe(std::u16string_view path, std::u16string_view ext) {
  const size_t dot = ExtensionDot(path);
  std::u16string out(path.substr(0, dot == std::u16string_view::npos ? path.size() : dot));
  out.append(ext);
  return out;
}

bool FileExist(const std::filesystem::path& p) {
  std::error_code ec;
  const auto status = fs::status(p, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

bool FolderExist(const std::filesystem::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool CreateFolder(const std::filesystem::path& p) {
  if (p.empty()) return false;
  std::error_code ec;
  fs::create_directories(p, ec);
  return FolderExist(p);
}

bool DeleteFileSafe(const std::filesystem::path& p) {
  if (!FileExist(p)) return false;
  std::error_code ec;
  return fs::remove(p, ec) && !ec;
}

bool RemoveFolder(const std::filesystem::path& p) {
  std::error_code ec;
  // The entry itself must be a folder: a link to one is not removed.
  if (!fs::is_directory(fs::symlink_status(p, ec))) return false;
  return fs::remove(p, ec) && !ec;
}

void ClearFileField() { FileField.clear(); }

bool MatchMask(std::u16string_view name, std::u16string_view mask) {
  return MatchFoldedMask(MaskFold(name), MaskFold(mask));
}

#ifdef _WIN32

void ScanFolder(const std::filesystem::path& folder, std::u16string_view mask) {
  ClearFileField();
  const std::u32string folded_mask = MaskFold(mask);
  const std::wstring pattern = (folder / L"*").native();
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring_view wide(data.cFileName);
    std::u16string name(wide.begin(), wide.end());
    if (!MatchFoldedMask(MaskFold(name), folded_mask)) continue;
    FILETIME local;
    SYSTEMTIME st{};
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &st);
    TFileField entry;
    entry.name = std::move(name);
    entry.size = static_cast<int32_t>(data.nFileSizeLow);
    entry.date = FormatDate(st.wYear, st.wMonth, st.wDay);
    entry.time = FormatTime(st.wHour, st.wMinute, st.wSecond);
    FileField.push_back(std::move(entry));
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

bool CopyFileKeepTime(const std::filesystem::path& source, const std::filesystem::path& dest) {
  const HANDLE src = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (src == INVALID_HANDLE_VALUE) return false;
  FILETIME created, accessed, written;
  const bool have_times = GetFileTime(src, &created, &accessed, &written);
  CloseHandle(src);
  if (!have_times) return false;

  fs::path folder = dest.parent_path();
  if (folder.empty()) folder = L".";
  wchar_t temp[MAX_PATH];
  if (!GetTempFileNameW(folder.c_str(), L"zmt", 0, temp)) return false;
  bool ok = CopyFileW(source.c_str(), temp, FALSE) != 0;
  if (ok) {
    const HANDLE out = CreateFileW(temp, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ok = out != INVALID_HANDLE_VALUE && SetFileTime(out, &created, &accessed, &written);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  }
  ok = ok && MoveFileExW(temp, dest.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(temp);
  return ok;
}

bool WriteFileAtomic(const std::filesystem::path& dest, std::span<const uint8_t> data,
                     const WriteFn&) {
  fs::path folder = dest.parent_path();
  if (folder.empty()) folder = L".";
  wchar_t temp[MAX_PATH];
  if (!GetTempFileNameW(folder.c_str(), L"zmt", 0, temp)) return false;
  const HANDLE out = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = out != INVALID_HANDLE_VALUE;
  size_t done = 0;
  while (ok && done < data.size()) {
    DWORD chunk = DWORD(std::min<size_t>(data.size() - done, 1u << 30)), wrote = 0;
    ok = WriteFile(out, data.data() + done, chunk, &wrote, nullptr) && wrote == chunk;
    done += wrote;
  }
  if (out != INVALID_HANDLE_VALUE) {
    ok = ok && FlushFileBuffers(out);
    CloseHandle(out);
  }
  ok = ok && MoveFileExW(temp, dest.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(temp);
  return ok;
}

TStagedWrites::~TStagedWrites() { Discard(); }

void TStagedWrites::Discard() {
  entries_.clear();
  bytes_ = 0;
}

bool TStagedWrites::Stage(const std::filesystem::path& dest, std::span<const uint8_t> data,
                          const WriteFn& writeFn) {
  if (!WriteFileAtomic(dest, data, writeFn)) return false;
  entries_.push_back(Entry{{}, dest, true});
  bytes_ += data.size();
  return true;
}

std::vector<bool> TStagedWrites::Commit() {
  std::vector<bool> done;
  for (const Entry& e : entries_) done.push_back(e.ok);
  Discard();
  return done;
}

#else

void ScanFolder(const std::filesystem::path& folder, std::u16string_view mask) {
  ClearFileField();
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const std::u32string folded_mask = MaskFold(mask);
  const int dir_fd = dirfd(dir);
  while (const dirent* item = readdir(dir)) {
    const std::string_view raw(item->d_name);
    if (raw == "." || raw == "..") continue;
    if (item->d_type == DT_DIR) continue;
    std::u16string name = FromUtf8(raw);
    if (!MatchFoldedMask(MaskFold(name), folded_mask)) continue;
    struct stat st;
    if (fstatat(dir_fd, item->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    std::tm local{};
    const time_t written = st.st_mtim.tv_sec;
    if (!localtime_r(&written, &local)) continue;
    TFileField entry;
    entry.name = std::move(name);
    entry.size = static_cast<int32_t>(static_cast<uint32_t>(st.st_size & 0xFFFFFFFF));
    entry.date = FormatDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    entry.time = FormatTime(local.tm_hour, local.tm_min, local.tm_sec);
    FileField.push_back(std::move(entry));
  }
  closedir(dir);
}

namespace {

// Owns a descriptor and, until released, the temporary file it was created for.
class TempFile {
 public:
  TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }
  void Keep() { path_.clear(); }

 private:
  int fd_;
  std::string path_;
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int OpenForReading(const char* path) {
  // O_NOATIME keeps the copy from touching the source's access time; only the owner (or
  // root) may use it, so fall back to a plain open.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = open(path, O_RDONLY | O_CLOEXEC);
  return fd;
}

bool WriteAll(int fd, const char* data, size_t size, const WriteFn& writeFn = {}) {
  while (size > 0) {
    const ssize_t n = writeFn ? writeFn(fd, data, size) : write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyContents(int from, int to) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer.data(), static_cast<size_t>(n))) return false;
  }
}

// "<dest>.tmp-XXXXXX" beside dest, or a short name when dest's own name is long.
std::string TempTemplate(const fs::path& dest) {
  const std::string name = dest.filename().native();
  const fs::path folder = dest.parent_path();
  const std::string base = name.size() <= 200 ? name : std::string(".zumelto");
  return (folder / (base + ".tmp-XXXXXX")).native();
}

// Renames a complete temporary file over dest and makes the rename durable; the file is
// in place whether or not the folder sync succeeds.
bool CommitTemp(TempFile& temp, const fs::path& dest) {
  if (rename(temp.path().c_str(), dest.c_str()) != 0) return false;
  temp.Keep();
  const FileDescriptor folder(
      open(dest.has_parent_path() ? dest.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY));
  if (folder.get() >= 0) fsync(folder.get());
  return true;
}

}  // namespace

bool WriteFileAtomic(const std::filesystem::path& dest, std::span<const uint8_t> data,
                     const WriteFn& writeFn) {
  TStagedWrites one;
  return one.Stage(dest, data, writeFn) && one.Commit().front();
}

TStagedWrites::~TStagedWrites() { Discard(); }

void TStagedWrites::Discard() {
  for (Entry& e : entries_) unlink(e.temp.c_str());
  entries_.clear();
  bytes_ = 0;
}

bool TStagedWrites::Stage(const std::filesystem::path& dest, std::span<const uint8_t> data,
                          const WriteFn& writeFn) {
  if (dest.filename().empty()) return false;
  std::string temp_path = TempTemplate(dest);
  const int temp_fd = mkostemp(temp_path.data(), O_CLOEXEC);
  if (temp_fd < 0) return false;
  TempFile temp(temp_fd, temp_path);
  struct stat dest_stat;
  const mode_t mode = stat(dest.c_str(), &dest_stat) == 0 ? dest_stat.st_mode & 07777 : 0644;
  if (!WriteAll(temp.fd(), reinterpret_cast<const char*>(data.data()), data.size(), writeFn) ||
      fchmod(temp.fd(), mode) != 0) {
    return false;
  }
  entries_.reserve(entries_.size() + 1);
#ifdef __linux__
  // Starts writing the data out now, so that Commit mostly finds it on disk already.
  sync_file_range(temp.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  Entry entry{temp_path, dest};  // should this throw, temp still removes the file
  // Closed until Commit, so that many workers with full groups never run out of
  // descriptors; a write error the disk reports later still fails the flush in Commit.
  if (!temp.Close()) return false;
  entries_.push_back(std::move(entry));  // room was reserved: cannot throw
  temp.Keep();
  bytes_ += data.size();
  return true;
}

std::vector<bool> TStagedWrites::Commit() {
  std::vector<bool> done(entries_.size(), false);
  // Every file's data first, then the renames, then the folders that hold them.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const FileDescriptor fd(open(entries_[i].temp.c_str(), O_WRONLY | O_CLOEXEC));
    done[i] = fd.get() >= 0 && fsync(fd.get()) == 0;
  }
  std::vector<fs::path> folders;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (done[i]) done[i] = rename(e.temp.c_str(), e.dest.c_str()) == 0;
    if (!done[i]) continue;
    e.temp.clear();
    fs::path folder = e.dest.has_parent_path() ? e.dest.parent_path() : fs::path(".");
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(std::move(folder));
  }
  // A file is in place whether or not its folder's flush succeeds.
  for (const fs::path& folder : folders) {
    const FileDescriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) fsync(fd.get());
  }
  for (Entry& e : entries_)
    if (!e.temp.empty()) unlink(e.temp.c_str());
  entries_.clear();
  bytes_ = 0;
  return done;
}

bool CopyFileKeepTime(const std::filesystem::path& source, const std::filesystem::path& dest) {
  if (dest.filename().empty()) return false;
  const FileDescriptor src(OpenForReading(source.c_str()));
  if (src.get() < 0) return false;
  struct stat source_stat;
  if (fstat(src.get(), &source_stat) != 0 || !S_ISREG(source_stat.st_mode)) return false;

  std::string temp_path = TempTemplate(dest);
  const int temp_fd = mkostemp(temp_path.data(), O_CLOEXEC);
  if (temp_fd < 0) return false;
  TempFile temp(temp_fd, temp_path);

  // An existing dest keeps its permissions; a new one takes the source's.
  struct stat dest_stat;
  const mode_t mode =
      (stat(dest.c_str(), &dest_stat) == 0 ? dest_stat.st_mode : source_stat.st_mode) & 07777;
  const struct timespec times[2] = {source_stat.st_atim, source_stat.st_mtim};
  if (!CopyContents(src.get(), temp.fd()) || fchmod(temp.fd(), mode) != 0 ||
      fsync(temp.fd()) != 0 || futimens(temp.fd(), times) != 0 || !temp.Close()) {
    return false;
  }
  return CommitTemp(temp, dest);
}

#endif

}  // namespace zumelto
