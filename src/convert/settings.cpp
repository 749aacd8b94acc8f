// The settings file: defaults, the line-by-line load and save, and its hex UTF-8 strings.
#include "convert/settings.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "convert/integer.h"
#include "util/encoding.h"
#include "util/filebuf.h"
#include "util/strutil.h"

namespace zumelto {

namespace {

// The integers as the reader takes them: leading spaces, a sign, hexadecimal too.
constexpr TIntegerForms kReadForms{.Spaces = true, .Plus = true, .Minus = true, .Hex = true};
// As the strict check takes them: a decimal 32-bit integer, "-" its only sign.
constexpr TIntegerForms kCheckedForms{.Minus = true, .MaxDigits = 10};

// Strict UTF-8 to UTF-16: no overlong forms, no surrogates, nothing above U+10FFFF, no
// cut sequence. Empty result when the bytes are not valid.
std::optional<std::u16string> DecodeUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Sequence seq = DecodeUtf8Sequence(bytes.substr(i));
    if (!seq.valid) return std::nullopt;
    i += seq.length;
  }
  return FromUtf8(bytes);
}

// The lines of a settings file held in memory. Past the end of the file every line reads
// as empty; past the end of a file read only in part, reading stops.
class LineSource {
 public:
  LineSource(std::span<const uint8_t> bytes, bool complete) : bytes_(bytes), complete_(complete) {
    if (!complete_) {
      // Only whole lines of a prefix count: drop the last, possibly cut one.
      size_t end = bytes_.size();
      while (end > 0 && bytes_[end - 1] != '\n' && bytes_[end - 1] != '\r') --end;
      bytes_ = bytes_.first(end);
    }
  }

  // The next line without its end; nullopt when reading has to stop.
  std::optional<std::u16string> Next() {
    if (pos_ >= bytes_.size()) {
      if (!complete_) return std::nullopt;
      return std::u16string();
    }
    const size_t start = pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != '\r' && bytes_[pos_] != '\n') ++pos_;
    // The file is ASCII; any other byte simply fails to parse.
    std::u16string line(bytes_.begin() + start, bytes_.begin() + pos_);
    pos_ = SkipEnd(pos_);
    return line;
  }

  // Lines left in the file.
  size_t Remaining() const {
    size_t n = 0;
    size_t i = pos_;
    while (i < bytes_.size()) {
      while (i < bytes_.size() && bytes_[i] != '\r' && bytes_[i] != '\n') ++i;
      ++n;
      i = SkipEnd(i);
    }
    return n;
  }

 private:
  size_t SkipEnd(size_t i) const {
    if (i < bytes_.size() && bytes_[i] == '\r') ++i;
    if (i < bytes_.size() && bytes_[i] == '\n') ++i;
    return i;
  }

  std::span<const uint8_t> bytes_;
  bool complete_;
  size_t pos_ = 0;
};

// Visits every value of the settings file in file order. Loading and saving both walk
// it, so the two always agree about what each line holds.
template <class Io, class Settings>
void WalkSettings(Io& io, Settings& s) {
  auto& w = s.Layout;
  io.Int(w.MainLeft);
  io.Int(w.MainTop);
  io.Int(w.MainWidth);
  io.Int(w.MainHeight);
  io.Int(w.TreeWidth);
  io.Str(w.SourceFolder);
  io.Str(w.DestFolder);
  io.Int(w.FileType);
  for (auto& width : w.ListColumns) io.Int(width);
  io.Int(w.ReportLeft);
  io.Int(w.ReportTop);
  io.Int(w.ReportWidth);
  io.Int(w.ReportHeight);
  for (auto& width : w.ReportColumns) io.Int(width);
  io.Int(w.DialogLeft);
  io.Int(w.DialogTop);
  auto& c = s.Conv;
  io.Mode(c.Mode);
  io.Switch(c.Dimensions);
  io.Switch(c.Blocks);
  io.Str(c.FontOther);
  io.Pairs(c.FontPairs);
  io.List(c.FontGLay, kFontGLayN);
  io.List(c.FontLay, kFontLayN);
  io.List(c.FontCol, kFontColN);
}

// Applies each line as it is read. Once reading has stopped, the values not yet reached
// keep what they hold (their defaults). An integer line that is no number reads as 0; the
// rules are normalised here, as LoadSettings says.
class SettingsReader {
 public:
  explicit SettingsReader(LineSource& source) : source_(source) {}

  void Int(int32_t& value) {
    if (auto line = Line()) value = Number(*line);
  }
  void Mode(TRuleMode& mode) {
    if (auto line = Line()) mode = RuleModeOfNumber(Number(*line));
  }
  void Switch(bool& on) {
    if (auto line = Line()) on = Number(*line) == 1;
  }
  void Str(std::u16string& value) {
    if (auto line = Line()) value = HexUtf8ToStr(*line);
  }
  void Pairs(std::vector<TFontPair>& pairs) {
    pairs.clear();
    auto line = Line();
    if (!line) return;
    const int32_t count = Number(*line);
    if (count < 0) {
      stopped_ = true;
      return;
    }
    const size_t n = std::min(size_t(count), source_.Remaining());
    for (size_t i = 0; i < n; ++i) {
      std::u16string text;
      Str(text);
      if (std::optional<TFontPair> pair = TFontPair::FromText(text)) pairs.push_back(*pair);
    }
  }
  void List(std::vector<std::u16string>& list, int n) {
    list.assign(size_t(n), std::u16string());
    for (auto& entry : list) Str(entry);
  }

 private:
  std::optional<std::u16string> Line() {
    if (stopped_) return std::nullopt;
    auto line = source_.Next();
    if (!line) stopped_ = true;
    return line;
  }
  static int32_t Number(const std::u16string& line) {
    return ParseInteger(line, kReadForms).value_or(0);
  }

  LineSource& source_;
  bool stopped_ = false;
};

// Builds the file's bytes: ASCII lines, each ended by CR LF.
class SettingsWriter {
 public:
  void Int(int32_t value) { Line(IntToText(value)); }
  void Mode(TRuleMode mode) { Int(int32_t(mode)); }
  void Switch(bool on) { Int(on ? 1 : 0); }
  void Str(const std::u16string& value) { Line(StrToHexUtf8(value)); }
  void Pairs(const std::vector<TFontPair>& pairs) {
    Int(int32_t(pairs.size()));
    for (const TFontPair& pair : pairs) Str(pair.Text());
  }
  // Always exactly n lines, whatever size the list has been given.
  void List(const std::vector<std::u16string>& list, int n) {
    for (size_t i = 0; i < size_t(n); ++i) Str(i < list.size() ? list[i] : std::u16string());
  }

  std::vector<uint8_t> bytes;

 private:
  void Line(const std::u16string& ascii) {
    for (char16_t c : ascii) bytes.push_back(uint8_t(c));
    bytes.push_back('\r');
    bytes.push_back('\n');
  }
};

// Checks each line for the kind of value it must hold and for a value the program can
// mean, stopping at the first that does not; walks the file as the reader does.
class SettingsChecker {
 public:
  explicit SettingsChecker(const std::vector<std::u16string>& lines) : lines_(lines) {}

  void Int(int32_t&) { Integer(); }
  void Mode(TRuleMode&) {
    if (const auto v = Integer(); v && !IsRuleModeNumber(*v))
      Bad(TProblem::NotMode, lines_[next_ - 1]);
  }
  void Switch(bool&) {
    if (const auto v = Integer(); v && *v != 0 && *v != 1)
      Bad(TProblem::NotSwitch, lines_[next_ - 1]);
  }
  void Str(std::u16string&) {
    const std::u16string* line = Line();
    if (!line) return;
    if (!IsHexText(*line)) return Bad(TProblem::NotHex, *line);
    std::string bytes;
    for (size_t i = 0; i < line->size(); i += 2)
      bytes.push_back(char(HexDigit((*line)[i]) * 16 + HexDigit((*line)[i + 1])));
    // The text ends at a NUL byte: whatever follows it would be dropped unseen.
    if (bytes.find('\0') != std::string::npos) return Bad(TProblem::HoldsNul, *line);
    if (!DecodeUtf8(bytes)) return Bad(TProblem::NotUtf8, *line);
  }
  void Pairs(std::vector<TFontPair>&) {
    const std::optional<int32_t> count = Integer();
    if (!count) return;
    const std::u16string& line = lines_[next_ - 1];
    if (*count < 0) return Bad(TProblem::NegativeCount, line);
    if (size_t(*count) > lines_.size() - next_) return Bad(TProblem::TooManyPairs, line);
    std::u16string ignored;
    for (int32_t i = 0; i < *count && !error; ++i) Str(ignored);
  }
  void List(std::vector<std::u16string>&, int n) {
    std::u16string ignored;
    for (int i = 0; i < n && !error; ++i) Str(ignored);
  }

  // After the walk: a line after the last value is one the program would never read.
  void End() {
    if (!error && next_ < lines_.size()) Bad(TProblem::Trailing, lines_[next_++]);
  }

  std::optional<TSettingsFault> error;  // the first bad line; none when all are good

 private:
  using TProblem = TSettingsFault::TProblem;

  const std::u16string* Line() {
    if (error) return nullptr;
    if (next_ >= lines_.size()) {
      error = TSettingsFault{TProblem::Missing, next_ + 1, lines_.size(), {}, 0};
      return nullptr;
    }
    return &lines_[next_++];
  }
  void Bad(TProblem problem, const std::u16string& line) {
    error = TSettingsFault{problem, next_, lines_.size(), line, int32_t(kRuleModes.back().Mode)};
  }
  // The next line's integer; nothing when there is no line or it holds none.
  std::optional<int32_t> Integer() {
    const std::u16string* line = Line();
    if (!line) return std::nullopt;
    std::optional<int32_t> v = ParseInteger(*line, kCheckedForms);
    if (!v) Bad(TProblem::NotInteger, *line);
    return v;
  }
  static bool IsHexText(const std::u16string& s) {
    if (s.size() % 2 != 0) return false;
    for (char16_t c : s)
      if (HexDigit(c) < 0) return false;
    return true;
  }

  const std::vector<std::u16string>& lines_;
  size_t next_ = 0;
};

}  // namespace

std::u16string StrToHexUtf8(std::u16string_view s) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  const std::string bytes = ToUtf8(s);
  std::u16string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = uint8_t(c);
    if (b == 0) break;
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

std::u16string HexUtf8ToStr(std::u16string_view h) {
  std::string bytes;
  bytes.reserve(h.size() / 2);
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    const int hi = HexDigit(h[i]), lo = HexDigit(h[i + 1]);
    bytes.push_back(hi < 0 || lo < 0 ? '\0' : char(hi * 16 + lo));
  }
  std::optional<std::u16string> text = DecodeUtf8(bytes);
  if (!text) return u"?";
  const size_t nul = text->find(u'\0');
  if (nul != std::u16string::npos) text->resize(nul);
  return std::move(*text);
}

void LoadSettings(const std::filesystem::path& path, TSettingsFile& settings) {
  std::u16string dest = std::move(settings.Layout.DestFolder);
  settings.Layout = TWindowLayout{};
  settings.Layout.DestFolder = std::move(dest);
  settings.Conv = TConvSettings{};
  if (!FileExist(path)) return;

  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  if (!ReadFileBytes(path, bytes, size, kMaxSettingsFileBytes)) return;
  LineSource source(bytes, bytes.size() == size);
  SettingsReader reader(source);
  WalkSettings(reader, settings);
}

TResult SaveSettings(const std::filesystem::path& path, const TSettingsFile& settings,
                     const WriteFn& writeFn) {
  try {
    SettingsWriter writer;
    WalkSettings(writer, settings);
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty() && !FolderExist(folder)) {
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      if (!FolderExist(folder)) return {TReason::FolderFailed, ec};
    }
    std::error_code error;
    if (!WriteFileAtomic(path, writer.bytes, writeFn, &error)) return {TReason::WriteFailed, error};
    return {};
  } catch (const std::bad_alloc&) {
    return {TReason::OutOfMemory};
  }
}

}  // namespace zumelto

namespace zumelto {

TResult CheckSettingsFile(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  std::error_code error;
  if (!ReadFileBytes(path, bytes, size, kMaxSettingsFileBytes + 1, &error))
    return {TReason::Unreadable, error};
  if (size > kMaxSettingsFileBytes) return {TReason::NotSettings, TSettingsFault{}};
  std::vector<std::u16string> lines;
  for (size_t i = 0; i < bytes.size();) {
    size_t end = i;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    lines.emplace_back(bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(end));
    if (end < bytes.size() && bytes[end] == '\r') ++end;
    if (end < bytes.size() && bytes[end] == '\n') ++end;
    i = end;
  }
  TSettingsFile walked;
  SettingsChecker checker(lines);
  WalkSettings(checker, walked);
  checker.End();
  if (!checker.error) return {};
  return {TReason::NotSettings, *checker.error};
}

TSettingsStart StartSettings(const std::filesystem::path& path, TSettingsFile& settings) {
  TSettingsStart start;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    start.Check = CheckSettingsFile(path);
  if (start.Used()) {
    LoadSettings(path, settings);
    return start;
  }
  LoadSettings({}, settings);  // the defaults
  if (start.Check.Reason != TReason::NotSettings) return start;
  constexpr int kMaxBadNames = 1000;
  for (int n = 0; n < kMaxBadNames; ++n) {
    std::filesystem::path bad = path;
    bad += n == 0 ? std::string(".bad") : ".bad" + std::to_string(n);
    start.KeepError.clear();
    if (RenameNoReplace(path, bad, &start.KeepError)) {
      start.KeptAs = bad;
      return start;
    }
    if (start.KeepError != std::errc::file_exists) return start;
  }
  return start;
}

}  // namespace zumelto
