// Path text helpers, file and folder checks, the folder scan, the safe writes and copy, and
// the folder lock.
#include "util/fileutil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <system_error>
#include <thread>
#include <type_traits>

#include "util/encoding.h"
#include "util/strutil.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "util/win32.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#endif

namespace zumelto {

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

#ifndef _WIN32

namespace {

// A POSIX name is bytes, normally UTF-8. Each byte of a sequence that is not valid UTF-8
// (always 0x80 or above) is held as the lone low surrogate U+DC00 + byte, which valid
// UTF-8 never decodes to, so that the bytes can be given back exactly.
constexpr char16_t kByteUnit = 0xDC00;

bool IsHeldByte(std::u16string_view s, size_t i) {
  const char16_t c = s[i];
  const bool after_high = i > 0 && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF;
  return c >= kByteUnit + 0x80 && c <= kByteUnit + 0xFF && !after_high;
}

std::u16string NameFromBytes(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t text = 0;  // start of the valid text not yet converted
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Sequence seq = DecodeUtf8Sequence(bytes.substr(i));
    if (seq.valid) {
      i += seq.length;
      continue;
    }
    out += FromUtf8(bytes.substr(text, i - text));
    for (size_t k = 0; k < seq.length; ++k, ++i)
      out.push_back(char16_t(kByteUnit + static_cast<uint8_t>(bytes[i])));
    text = i;
  }
  out += FromUtf8(bytes.substr(text));
  return out;
}

std::string NameToBytes(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t text = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!IsHeldByte(s, i)) continue;
    out += ToUtf8(s.substr(text, i - text));
    out.push_back(static_cast<char>(s[i] - kByteUnit));
    text = i + 1;
  }
  out += ToUtf8(s.substr(text));
  return out;
}

}  // namespace

#endif

std::filesystem::path ToPath(std::u16string_view s) {
#ifdef _WIN32
  return fs::path(std::wstring(s.begin(), s.end()));
#else
  return fs::path(NameToBytes(s));
#endif
}

std::u16string FromPath(const std::filesystem::path& p) {
#ifdef _WIN32
  const std::wstring& text = p.native();
  return std::u16string(text.begin(), text.end());
#else
  return NameFromBytes(p.native());
#endif
}

std::string PathUtf8(const std::filesystem::path& p) {
#ifdef _WIN32
  // Not u8string(), which throws for a lone surrogate.
  return ToUtf8(FromPath(p));
#else
  return p.native();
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

bool RemoveFolder(const std::filesystem::path& p) {
  std::error_code ec;
  // The entry itself must be a folder: a link to one is not removed.
  if (!fs::is_directory(fs::symlink_status(p, ec))) return false;
  return fs::remove(p, ec) && !ec;
}

bool MatchMask(std::u16string_view name, std::u16string_view mask) {
  return MatchFoldedMask(MaskFold(name), MaskFold(mask));
}

namespace {

// Fails with the system's reason for err; gives false.
bool Fail(std::string* error, int err) {
  if (error) *error = ErrnoText(err);
#ifdef _WIN32
  errno = err;  // as a failed POSIX call leaves it, for callers that look there
#endif
  return false;
}

#ifndef _WIN32
// strerror_r comes in two forms: the XSI one fills the buffer and gives 0, the GNU one
// gives the text (not always in the buffer).
[[maybe_unused]] const char* StrerrorText(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* StrerrorText(const char* result, const char*) { return result; }
#endif

constexpr std::string_view kTempNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A temporary file's name: kTempPrefix, its target's name (shortened when too long),
// kTempMark and kTempRandomChars of kTempNameChars. Only the program makes names that
// begin so, so that a clean-up never takes a user's "notes.tmp-backup" for one of them.
constexpr std::string_view kTempPrefix = ".zumelto-";
constexpr std::string_view kTempMark = ".tmp-";
constexpr size_t kTempRandomChars = 6;

// The longest name of one file: 255 bytes on POSIX (NAME_MAX of the usual file systems),
// 255 UTF-16 code units on Windows (NTFS, FAT's long names).
constexpr size_t kMaxNameUnits = 255;

template <class Char>
bool IsTempNameChar(Char c) {
  const auto unit = static_cast<std::make_unsigned_t<Char>>(c);
  return unit < 0x80 && kTempNameChars.find(static_cast<char>(unit)) != std::string_view::npos;
}

// Whether text, of any character type, holds the ASCII characters of ascii.
template <class Char>
bool SameAscii(std::basic_string_view<Char> text, std::string_view ascii) {
  return std::equal(text.begin(), text.end(), ascii.begin(), ascii.end(),
                    [](Char a, char b) { return a == static_cast<Char>(b); });
}

// IsStagingTempName for a name in any of the forms the platforms give names in. The
// target's part is never empty: every target has a name, and shortening keeps some of it.
template <class Char>
bool IsTempName(std::basic_string_view<Char> name) {
  if (name.size() <= kTempPrefix.size() + kTempMark.size() + kTempRandomChars) return false;
  const size_t random = name.size() - kTempRandomChars;
  return SameAscii(name.substr(0, kTempPrefix.size()), kTempPrefix) &&
         SameAscii(name.substr(random - kTempMark.size(), kTempMark.size()), kTempMark) &&
         std::all_of(name.begin() + random, name.end(), IsTempNameChar<Char>);
}

// Where to cut name so that it keeps at most limit units and no character is split: a
// UTF-8 sequence on POSIX (where names are bytes, normally UTF-8), a surrogate pair on
// Windows.
#ifdef _WIN32
size_t WholeCharacterCut(std::wstring_view name, size_t limit) {
  if (name.size() <= limit) return name.size();
  const bool low_surrogate = name[limit] >= 0xDC00 && name[limit] <= 0xDFFF;
  return low_surrogate && limit > 0 ? limit - 1 : limit;
}
#else
size_t WholeCharacterCut(std::string_view name, size_t limit) {
  if (name.size() <= limit) return name.size();
  // Back to the first byte of the sequence the cut falls in; a UTF-8 sequence has at
  // most three continuation bytes, and bytes that are not UTF-8 are cut anywhere.
  size_t cut = limit;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80;
       ++back)
    --cut;
  return (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80 ? limit : cut;
}
#endif

std::string RandomTempSuffix() {
  thread_local std::mt19937_64 generator = [] {
    uint64_t seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    seed ^= std::hash<std::thread::id>{}(std::this_thread::get_id());
    try {
      std::random_device device;
      seed ^= (uint64_t(device()) << 32) | device();
    } catch (const std::exception&) {  // no random device: the clock and thread must do
    }
    return std::mt19937_64(seed);
  }();
  std::string suffix(kTempRandomChars, 'x');
  for (char& c : suffix) c = kTempNameChars[generator() % kTempNameChars.size()];
  return suffix;
}

// A fresh name beside dest for its temporary file: ".zumelto-<dest name>.tmp-XXXXXX",
// with dest's name cut short (at a whole character) when the whole would be longer than
// a file name may be.
fs::path TempNameBeside(const fs::path& dest) {
  const fs::path::string_type name = dest.filename().native();
  constexpr size_t room = kMaxNameUnits - kTempPrefix.size() - kTempMark.size() - kTempRandomChars;
  fs::path temp(kTempPrefix);
  temp += name.substr(0, WholeCharacterCut(name, room));
  temp += kTempMark;
  temp += RandomTempSuffix();
  return dest.parent_path() / temp;
}

// An absolute, normalized spelling of a folder without a trailing separator.
std::u16string FolderText(const fs::path& p) {
  std::error_code ec;
  fs::path normal = fs::absolute(p, ec);
  if (ec) normal = p;
  normal = normal.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
#ifdef _WIN32
  return UpperStr(FromPath(normal));
#else
  return FromPath(normal);
#endif
}

// The folder p names as the entry it is, not what it leads to: without trailing
// separators or "." components, which would have a link there followed.
fs::path FolderEntry(fs::path p) {
  for (;;) {
    const fs::path name = p.filename();
    if (!(name.empty() || name == ".") || !p.has_relative_path()) return p;
    fs::path parent = p.parent_path();
    if (parent.empty()) return p;  // "." itself
    p = std::move(parent);
  }
}

}  // namespace

std::string ErrnoText(int err) {
  char buffer[256] = {};
#ifdef _WIN32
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
  if (strerror_s(buffer, sizeof buffer, err) == 0 && buffer[0]) return buffer;
#else
  const char* text = StrerrorText(strerror_r(err, buffer, sizeof buffer), buffer);
  if (text && *text) return text;
#endif
  return "error " + std::to_string(err);
}

bool IsStagingTempName(std::u16string_view fileName) { return IsTempName(fileName); }

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  TFileIdentity id_a, id_b;
  if (GetFileIdentity(a, id_a) && GetFileIdentity(b, id_b)) return id_a == id_b;
  return FolderText(a) == FolderText(b);
}

#ifdef _WIN32

namespace {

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

bool FailWin32(std::string* error, DWORD code) { return Fail(error, ErrnoFromWin32(code)); }

// Creates a new temporary file beside dest for writing (and reading back what was
// written); INVALID_HANDLE_VALUE with the last error set on failure.
HANDLE CreateTempBeside(const fs::path& dest, std::wstring& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = TempNameBeside(dest).native();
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
  if (dest.filename().native().size() > kMaxNameUnits) {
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

std::vector<TFileField> ScanFolder(const std::filesystem::path& folder, std::u16string_view mask,
                                   int* error) {
  std::vector<TFileField> fields;
  if (error) *error = 0;
  const std::u32string folded_mask = MaskFold(mask);
  const std::wstring pattern = (folder / L"*").native();
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // An empty drive root has no entry at all, not even "." and "..".
    const DWORD code = GetLastError();
    if (error && code != ERROR_FILE_NOT_FOUND) *error = ErrnoFromWin32(code);
    return fields;
  }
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
    fields.push_back(std::move(entry));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return fields;
}

bool CopyFileKeepTime(const std::filesystem::path& source, const std::filesystem::path& dest,
                      std::string* error) {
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
  bool Finish(bool flush, std::string* error) {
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
                     const WriteFn& writeFn, std::string* error) {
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

TStagedWrites::~TStagedWrites() { Discard(); }

void TStagedWrites::Discard() {
  for (const Entry& e : entries_) RemoveTemp(e.temp);
  entries_.clear();
  bytes_ = 0;
}

bool TStagedWrites::Stage(const std::filesystem::path& dest, std::span<const uint8_t> data,
                          const WriteFn& writeFn, std::string* error) {
  return Stage(
      dest, [&](ByteSink& out) { return out.Put(data); }, writeFn, error);
}

bool TStagedWrites::Stage(const std::filesystem::path& dest, const FillFn& fill,
                          const WriteFn& writeFn, std::string* error) {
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

std::vector<TCommitted> TStagedWrites::Commit() {
  std::vector<TCommitted> done(entries_.size());
  // Every file's data first, then the renames, each written through to the disk.
  for (size_t i = 0; i < entries_.size(); ++i) {
    DWORD code = 0;
    done[i].Ok = FlushTemp(entries_[i].temp, code);
    if (!done[i].Ok) done[i].Error = ErrnoText(ErrnoFromWin32(code));
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    DWORD code = 0;
    if (done[i].Ok && !ReplaceWithTemp(e.temp, e.dest, code)) {
      done[i].Ok = false;
      done[i].Error = ErrnoText(ErrnoFromWin32(code));
    }
    if (done[i].Ok) e.temp.clear();
  }
  for (const Entry& e : entries_)
    if (!e.temp.empty()) RemoveTemp(e.temp);
  entries_.clear();
  bytes_ = 0;
  return done;
}

// A lock file in the folder, open for this object alone and deleted when it closes: the
// system closes it when the process dies.
TFolderLock::TFolderLock(TFolderLock&& o) noexcept
    : handle_(std::exchange(o.handle_, nullptr)), busy_(o.busy_) {}

TFolderLock& TFolderLock::operator=(TFolderLock&& o) noexcept {
  if (this != &o) {
    Unlock();
    handle_ = std::exchange(o.handle_, nullptr);
    busy_ = o.busy_;
  }
  return *this;
}

bool TFolderLock::Lock(const std::filesystem::path& folder, std::string* error) {
  Unlock();
  busy_ = false;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailWin32(error, GetLastError());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Fail(error, ENOTDIR);
  const fs::path file = folder / L".zumelto.lock";
  const HANDLE h =
      CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    busy_ = code == ERROR_SHARING_VIOLATION;
    return busy_ ? false : FailWin32(error, code);
  }
  handle_ = h;
  return true;
}

void TFolderLock::Unlock() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

bool TFolderLock::Locked() const { return handle_ != nullptr; }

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
  const fs::path dir = FolderEntry(folder);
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
    if (IsTempName(std::wstring_view(data.cFileName))) names.emplace_back(data.cFileName);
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

#else

std::vector<TFileField> ScanFolder(const std::filesystem::path& folder, std::u16string_view mask,
                                   int* error) {
  std::vector<TFileField> fields;
  if (error) *error = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    if (error) *error = errno;
    return fields;
  }
  const std::u32string folded_mask = MaskFold(mask);
  const int dir_fd = dirfd(dir);
  while (const dirent* item = readdir(dir)) {
    const std::string_view raw(item->d_name);
    if (raw == "." || raw == "..") continue;
    if (item->d_type == DT_DIR) continue;
    std::u16string name = NameFromBytes(raw);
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
    fields.push_back(std::move(entry));
  }
  closedir(dir);
  return fields;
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

// Creates a new temporary file beside dest for writing (and reading back what was
// written), the way any new file is created, so that the umask applies. Gives its
// descriptor, or -1 with errno set.
int CreateTempBeside(const fs::path& dest, std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = TempNameBeside(dest).native();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// False with errno set on failure; a write that takes no byte is a full disk.
bool WriteAll(int fd, const char* data, size_t size, const WriteFn& writeFn = {}) {
  while (size > 0) {
    const ssize_t n = writeFn ? writeFn(fd, data, size) : write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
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

// Gives the file open as fd the given mode unless it has it already (file systems
// without permissions refuse needless changes). False with errno set on failure.
bool SetMode(int fd, mode_t mode) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return (st.st_mode & 07777) == mode || fchmod(fd, mode) == 0;
}

// The mode a file written over dest keeps: that of the regular file there, if any.
bool ReplacedMode(const fs::path& dest, mode_t& mode) {
  struct stat st;
  if (stat(dest.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  mode = st.st_mode & 07777;
  return true;
}

// Renames a complete temporary file over dest and makes the rename durable; the file is
// in place whether or not the folder sync succeeds.
bool CommitTemp(TempFile& temp, const fs::path& dest, std::string* error) {
  if (rename(temp.path().c_str(), dest.c_str()) != 0) return Fail(error, errno);
  temp.Keep();
  const FileDescriptor folder(open(dest.has_parent_path() ? dest.parent_path().c_str() : ".",
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) fsync(folder.get());
  return true;
}

}  // namespace

bool WriteFileAtomic(const std::filesystem::path& dest, std::span<const uint8_t> data,
                     const WriteFn& writeFn, std::string* error) {
  TStagedWrites one;
  if (!one.Stage(dest, data, writeFn, error)) return false;
  TCommitted done = std::move(one.Commit().front());
  if (!done.Ok && error) *error = std::move(done.Error);
  return done.Ok;
}

TStagedWrites::~TStagedWrites() { Discard(); }

void TStagedWrites::Discard() {
  for (Entry& e : entries_) unlink(e.temp.c_str());
  entries_.clear();
  bytes_ = 0;
}

bool TStagedWrites::Stage(const std::filesystem::path& dest, std::span<const uint8_t> data,
                          const WriteFn& writeFn, std::string* error) {
  return Stage(
      dest, [&](ByteSink& out) { return out.Put(data); }, writeFn, error);
}

namespace {

// Writes to a descriptor; after the first failure it takes nothing more and keeps errno.
class FdSink final : public ByteSink {
 public:
  FdSink(int fd, const WriteFn& writeFn) : fd_(fd), writeFn_(writeFn) {}
  bool Put(std::span<const uint8_t> bytes) override {
    if (err_ == 0 &&
        !WriteAll(fd_, reinterpret_cast<const char*>(bytes.data()), bytes.size(), writeFn_))
      err_ = errno != 0 ? errno : EIO;
    if (err_ == 0) bytes_ += bytes.size();
    return err_ == 0;
  }
  bool PatchAt(uint64_t offset, std::span<const uint8_t> bytes) override {
    return Positioned(offset, bytes.size(), [&](size_t done) {
      return pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(offset + done));
    });
  }
  bool ReadBack(uint64_t offset, std::span<uint8_t> out) override {
    return Positioned(offset, out.size(), [&](size_t done) {
      return pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
    });
  }
  int error() const { return err_; }
  uint64_t bytes() const { return bytes_; }

 private:
  // A read or write of n bytes at offset, inside what was put; transfer(done) moves the
  // bytes after the first done and gives what pread or pwrite gives.
  template <class Transfer>
  bool Positioned(uint64_t offset, size_t n, Transfer transfer) {
    if (err_ != 0) return false;
    if (offset > bytes_ || n > bytes_ - offset) {
      err_ = EINVAL;
      return false;
    }
    for (size_t done = 0; done < n;) {
      const ssize_t got = transfer(done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        err_ = got == 0 ? EIO : errno;
        return false;
      }
      done += size_t(got);
    }
    return true;
  }

  int fd_;
  const WriteFn& writeFn_;
  int err_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace

bool TStagedWrites::Stage(const std::filesystem::path& dest, const FillFn& fill,
                          const WriteFn& writeFn, std::string* error) {
  if (dest.filename().empty()) return Fail(error, EISDIR);
  std::string temp_path;
  const int temp_fd = CreateTempBeside(dest, temp_path);
  if (temp_fd < 0) return Fail(error, errno);
  TempFile temp(temp_fd, temp_path);
  FdSink out(temp.fd(), writeFn);
  const bool filled = fill(out);
  if (out.error() != 0) return Fail(error, out.error());
  if (!filled) return false;
  entries_.reserve(entries_.size() + 1);
  Entry entry{temp_path, dest};  // should this throw, temp still removes the file
  // Closed until Commit, so that many workers with full groups never run out of
  // descriptors; a write error the disk reports later still fails the flush in Commit.
  if (!temp.Close()) return Fail(error, errno);
  entries_.push_back(std::move(entry));  // room was reserved: cannot throw
  temp.Keep();
  bytes_ += out.bytes();
  return true;
}

std::vector<TCommitted> TStagedWrites::Commit() {
  std::vector<TCommitted> done(entries_.size());
#ifdef __linux__
  // Starts writing every file out at once, so that the flushes below wait on the disk
  // together rather than one after another. Started here rather than as each file is
  // staged: a batch commits on a thread of its own, and starting the writing (finding
  // room on the disk for the file) costs the converting thread a good part of its time.
  for (const Entry& e : entries_) {
    const FileDescriptor fd(open(e.temp.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0) sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
#endif
  // Every file's data and mode first, then the renames, then the folders that hold them.
  // A replaced file's mode is given only now, and through a read-only descriptor, so
  // that files whose mode forbids writing (a read-only drawing) are replaced too.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const FileDescriptor fd(open(entries_[i].temp.c_str(), O_RDONLY | O_CLOEXEC));
    mode_t mode = 0;
    done[i].Ok = fd.get() >= 0 &&
                 (!ReplacedMode(entries_[i].dest, mode) || SetMode(fd.get(), mode)) &&
                 fsync(fd.get()) == 0;
    if (!done[i].Ok) done[i].Error = ErrnoText(errno);
  }
  std::vector<fs::path> folders;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (done[i].Ok && rename(e.temp.c_str(), e.dest.c_str()) != 0) {
      done[i].Ok = false;
      done[i].Error = ErrnoText(errno);
    }
    if (!done[i].Ok) continue;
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

bool CopyFileKeepTime(const std::filesystem::path& source, const std::filesystem::path& dest,
                      std::string* error) {
  if (dest.filename().empty()) return Fail(error, EISDIR);
  const FileDescriptor src(OpenForReading(source.c_str()));
  if (src.get() < 0) return Fail(error, errno);
  struct stat source_stat;
  if (fstat(src.get(), &source_stat) != 0) return Fail(error, errno);
  if (!S_ISREG(source_stat.st_mode))
    return Fail(error, S_ISDIR(source_stat.st_mode) ? EISDIR : EINVAL);

  std::string temp_path;
  const int temp_fd = CreateTempBeside(dest, temp_path);
  if (temp_fd < 0) return Fail(error, errno);
  TempFile temp(temp_fd, temp_path);

  // An existing dest keeps its permissions; a new one takes the source's.
  mode_t mode = source_stat.st_mode & 07777;
  ReplacedMode(dest, mode);
  const struct timespec times[2] = {source_stat.st_atim, source_stat.st_mtim};
  if (!CopyContents(src.get(), temp.fd()) || !SetMode(temp.fd(), mode) ||
      futimens(temp.fd(), times) != 0 || fsync(temp.fd()) != 0 || !temp.Close()) {
    return Fail(error, errno);
  }
  return CommitTemp(temp, dest, error);
}

TFolderLock::TFolderLock(TFolderLock&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), busy_(o.busy_) {}

TFolderLock& TFolderLock::operator=(TFolderLock&& o) noexcept {
  if (this != &o) {
    Unlock();
    fd_ = std::exchange(o.fd_, -1);
    busy_ = o.busy_;
  }
  return *this;
}

bool TFolderLock::Lock(const std::filesystem::path& folder, std::string* error) {
  Unlock();
  busy_ = false;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(error, errno);
  // The lock belongs to this open of the folder: another open conflicts with it even in
  // this process, and closing it (or the process ending) releases it.
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int err = errno;
    close(fd);
    busy_ = err == EWOULDBLOCK;
    return busy_ ? false : Fail(error, err);
  }
  fd_ = fd;
  return true;
}

void TFolderLock::Unlock() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool TFolderLock::Locked() const { return fd_ >= 0; }

bool GetFileIdentity(const std::filesystem::path& p, TFileIdentity& id) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return false;
  id.Device = uint64_t(st.st_dev);
  id.File = uint64_t(st.st_ino);
  return true;
}

// Everything is done relative to the folder opened once, and no link is followed: not
// the folder's own (O_NOFOLLOW), nor an entry's. A file is removed only when it is plain,
// has one name, and belongs to this user, as the staging's files do.
size_t RemoveStagingLeftovers(const std::filesystem::path& folder) {
  const int fd = open(FolderEntry(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* item = readdir(dir)) {
    if (IsTempName(std::string_view(item->d_name))) names.emplace_back(item->d_name);
  }
  const int dir_fd = dirfd(dir);
  const uid_t user = geteuid();
  size_t removed = 0;
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != user) continue;
    if (unlinkat(dir_fd, name.c_str(), 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

#endif

}  // namespace zumelto
