// Path text helpers, file and folder checks, the folder scan's masks, and the names of the
// temporary files: what is the same on every platform. The system calls are in
// fileutil_posix.cpp and fileutil_win32.cpp.
#include "util/fileutil.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <system_error>
#include <thread>
#include <type_traits>

#include "util/encoding.h"
#include "util/fileutil_internal.h"
#include "util/strutil.h"
#include "util/system.h"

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

constexpr std::string_view kTempNameChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A temporary file's name: kTempPrefix, its target's name (shortened when too long),
// kTempMark and kTempRandomChars of kTempNameChars. Only the program makes names that
// begin so, so that a clean-up never takes a user's "notes.tmp-backup" for one of them.
constexpr std::string_view kTempPrefix = ".zumelto-";
constexpr std::string_view kTempMark = ".tmp-";
constexpr size_t kTempRandomChars = 6;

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
bool IsTempNameOf(std::basic_string_view<Char> name) {
  if (name.size() <= kTempPrefix.size() + kTempMark.size() + kTempRandomChars) return false;
  const size_t random = name.size() - kTempRandomChars;
  return SameAscii(name.substr(0, kTempPrefix.size()), kTempPrefix) &&
         SameAscii(name.substr(random - kTempMark.size(), kTempMark.size()), kTempMark) &&
         std::all_of(name.begin() + random, name.end(), IsTempNameChar<Char>);
}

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

// An absolute, normalized spelling of a folder without a trailing separator, upper-cased
// where the file system folds letter case.
std::u16string FolderText(const fs::path& p) {
  std::error_code ec;
  fs::path normal = fs::absolute(p, ec);
  if (ec) normal = p;
  normal = normal.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return FileNamesFoldCase() ? UpperStr(FromPath(normal)) : FromPath(normal);
}

}  // namespace

namespace internal {

// Code points of s after UpperStr, so "?" stands for one character, not one code unit.
std::u32string MaskFold(std::u16string_view s) {
  const std::u16string upper = UpperStr(s);
  std::u32string out;
  out.reserve(upper.size());
  for (size_t i = 0; i < upper.size();) {
    const Utf16Char c = DecodeUtf16Char(std::u16string_view(upper).substr(i));
    out.push_back(c.codePoint);
    i += c.length;
  }
  return out;
}

// A mask ending in ".*" also matches names without that dot, as on Windows
// ("*.*" is every file, "plan.*" matches "plan").
bool MatchFoldedMask(std::u32string_view name, std::u32string_view mask) {
  if (MatchFolded(name, mask)) return true;
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == U".*" &&
         MatchFolded(name, mask.substr(0, mask.size() - 2));
}

std::u16string FormatDate(int year, int month, int day) {
  std::u16string year_text = IntToText(year);
  if (year_text.size() < 4) year_text.insert(0, 4 - year_text.size(), u'0');
  return year_text + u"/" + TwoDigits(month) + u"/" + TwoDigits(day);
}

std::u16string FormatTime(int hour, int minute, int second) {
  return TwoDigits(hour) + u":" + TwoDigits(minute) + u":" + TwoDigits(second);
}

fs::path TempNameBeside(const fs::path& dest) {
  const fs::path::string_type name = dest.filename().native();
  constexpr size_t room = kMaxNameUnits - kTempPrefix.size() - kTempMark.size() - kTempRandomChars;
  fs::path temp(kTempPrefix);
  temp += name.substr(0, WholeCharacterCut(name, room));
  temp += kTempMark;
  temp += RandomTempSuffix();
  return dest.parent_path() / temp;
}

bool IsTempName(NativeName name) { return IsTempNameOf(name); }

fs::path FolderEntry(fs::path p) {
  for (;;) {
    const fs::path name = p.filename();
    if (!(name.empty() || name == ".") || !p.has_relative_path()) return p;
    fs::path parent = p.parent_path();
    if (parent.empty()) return p;  // "." itself
    p = std::move(parent);
  }
}

}  // namespace internal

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
  return internal::MatchFoldedMask(internal::MaskFold(name), internal::MaskFold(mask));
}

bool IsStagingTempName(std::u16string_view fileName) { return IsTempNameOf(fileName); }

bool ReachedWithoutLinks(const std::filesystem::path& root, const std::filesystem::path& path) {
  fs::path at = root;
  for (const fs::path& part : path.lexically_relative(root)) {
    if (part == "." || part.empty()) continue;
    if (part == "..") return false;
    at /= part;
    std::error_code ec;
    if (IsLinkEntry(at) || !fs::exists(fs::symlink_status(at, ec)) || ec) return false;
  }
  return true;
}

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  TFileIdentity id_a, id_b;
  if (GetFileIdentity(a, id_a) && GetFileIdentity(b, id_b)) return id_a == id_b;
  return FolderText(a) == FolderText(b);
}

TStagedWrites::~TStagedWrites() { Discard(); }

bool CanCreateFilesIn(const std::filesystem::path& folder, std::error_code* error) {
  std::error_code made;
  TStagedWrites probe;
  // The fill gives up at once: the file just made is removed and nothing is staged.
  probe.Stage(
      folder / "write-check", [](ByteSink&) { return false; }, {}, &made);
  if (!made) return true;
  if (error) *error = made;
  return false;
}

bool TStagedWrites::Stage(const std::filesystem::path& dest, std::span<const uint8_t> data,
                          const WriteFn& writeFn, std::error_code* error) {
  return Stage(
      dest, [&](ByteSink& out) { return out.Put(data); }, writeFn, error);
}

}  // namespace zumelto
