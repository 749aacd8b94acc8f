// Output helpers of zumelto-cli.
#include "cli/output.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <variant>

#include "util/encoding.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto::cli {

namespace {

// A run of code points of one width.
struct WidthRange {
  char32_t first, last;
  int width;
};

// kWidthRanges: every code point whose width is not 1 (tools/gen_width_table.cpp).
#include "cli/widths.inc"

int CodePointWidth(char32_t cp) {
  // After the last run that starts at or before cp.
  const auto* r = std::upper_bound(std::begin(kWidthRanges), std::end(kWidthRanges), cp,
                                   [](char32_t c, const WidthRange& w) { return c < w.first; });
  return r != std::begin(kWidthRanges) && cp <= r[-1].last ? r[-1].width : 1;
}

}  // namespace

size_t DisplayWidth(std::string_view utf8) {
  size_t width = 0;
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Sequence seq = DecodeUtf8Sequence(utf8.substr(i));
    if (!seq.valid) {  // each byte of an ill-formed sequence is shown alone
      ++width;
      ++i;
      continue;
    }
    width += size_t(CodePointWidth(seq.codePoint));
    i += seq.length;
  }
  return width;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendByte(std::string& s, uint8_t b) {
  s += "\\x";
  s += kHex[b >> 4];
  s += kHex[b & 15];
}

// Whether text starts as the rest of an escaped byte: "x" and two hexadecimal digits.
bool ReadsAsByte(std::string_view text) {
  return text.size() >= 3 && text[0] == 'x' && HexDigit(char16_t(text[1])) >= 0 &&
         HexDigit(char16_t(text[2])) >= 0;
}

// utf8 with each byte of an ill-formed sequence and each backslash that would read as the
// start of an escaped byte escaped; control characters too when controls is set.
std::string Escaped(std::string_view utf8, bool controls) {
  std::string s;
  s.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x80) {
      if (b == '\\' && ReadsAsByte(utf8.substr(i + 1))) {
        AppendByte(s, b);
      } else if (!controls || (b >= 0x20 && b != 0x7F)) {
        s += char(b);
      } else if (b == '\n') {
        s += "\\n";
      } else if (b == '\t') {
        s += "\\t";
      } else if (b == '\r') {
        s += "\\r";
      } else {
        AppendByte(s, b);
      }
      ++i;
      continue;
    }
    const Utf8Sequence seq = DecodeUtf8Sequence(utf8.substr(i));
    // C1 controls (U+0080-U+009F) act as controls in some terminals.
    const bool shown = seq.valid && !(controls && seq.codePoint <= 0x9F);
    for (size_t k = 0; k < seq.length; ++k) {
      if (shown)
        s += utf8[i + k];
      else
        AppendByte(s, static_cast<uint8_t>(utf8[i + k]));
    }
    i += seq.length;
  }
  return s;
}

}  // namespace

std::string ShownText(std::string_view utf8) { return Escaped(utf8, true); }

std::string JsonText(std::string_view utf8) { return Escaped(utf8, false); }

std::string CellText(std::string_view utf8) { return ShownText(utf8); }

void PrintTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows,
                const std::vector<size_t>& rightAligned) {
  std::vector<size_t> widths(header.size(), 0);
  // Measured as shown: an escaped cell is wider than its text.
  auto shown = [&](const std::vector<std::string>& row) {
    std::vector<std::string> cells(widths.size());
    for (size_t c = 0; c < row.size() && c < widths.size(); ++c) {
      cells[c] = CellText(row[c]);
      widths[c] = std::max(widths[c], DisplayWidth(cells[c]));
    }
    return cells;
  };
  std::vector<std::vector<std::string>> lines;
  lines.reserve(rows.size() + 1);
  lines.push_back(shown(header));
  for (const auto& row : rows) lines.push_back(shown(row));
  auto right = [&](size_t c) {
    return std::find(rightAligned.begin(), rightAligned.end(), c) != rightAligned.end();
  };
  for (const auto& cells : lines) {
    std::string line;
    for (size_t c = 0; c < widths.size(); ++c) {
      const std::string pad(widths[c] - DisplayWidth(cells[c]), ' ');
      if (c > 0) line += "  ";
      line += right(c) ? pad + cells[c] : cells[c] + pad;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  }
}

std::string PathText(const std::filesystem::path& p) { return PathUtf8(p); }

std::string ShownPath(const std::filesystem::path& p) { return ShownText(PathText(p)); }

std::string NameText(std::u16string_view name) { return PathText(ToPath(name)); }

namespace {

void EscapeStrings(nlohmann::ordered_json& j) {
  if (j.is_string()) {
    std::string& s = j.get_ref<std::string&>();
    s = JsonText(s);
  } else if (j.is_structured()) {
    for (auto& value : j) EscapeStrings(value);
  }
}

}  // namespace

void PrintJson(std::ostream& out, nlohmann::ordered_json doc) {
  EscapeStrings(doc);
  // Every string is valid UTF-8 by now; replace rather than throw all the same.
  out << doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

int ReportFailure(std::ostream& out, std::ostream& err, bool json, const std::string& message,
                  int status) {
  err << "zumelto-cli: " << ShownText(message) << "\n";
  if (json) {
    nlohmann::ordered_json doc;
    doc["error"] = message;
    doc["exit"] = status;
    PrintJson(out, std::move(doc));
  }
  return status;
}

std::string RefusalText(const TBatchRefusal& r) {
  const std::string folder = PathText(r.Folder);
  switch (r.Code) {
    case TRefusal::DestEmpty:
      return "--output-dir: refused: no output folder given";
    case TRefusal::DestMissing:
      return "--output-dir " + folder + ": refused: no such folder";
    case TRefusal::DestIsSource:
      return "--output-dir " + folder + ": refused for source " + PathText(r.SourceFolder) +
             ": the output folder must not be a source folder";
    case TRefusal::DestBusy:
      return "--output-dir " + folder + ": refused: another conversion is writing into " + folder;
    case TRefusal::DestLock:
      if (!r.Log.empty())
        return "--log " + PathText(r.Log) +
               ": refused: the run log cannot be made: " + SystemErrorText(r.Error);
      return "--output-dir " + folder + ": refused: " + SystemErrorText(r.Error);
    case TRefusal::DestNotWritable:
      return "--output-dir " + folder + ": refused: no file can be made in " + folder + ": " +
             SystemErrorText(r.Error);
    case TRefusal::None:
      break;
  }
  return {};
}

// The reasons in words, for the messages and the JSON documents.
const char* ReasonName(TReason reason) {
  switch (reason) {
    case TReason::None:
      return "";
    case TReason::NotFound:
      return "no such file or folder";
    case TReason::NotConvertible:
      return "not a .jww or .jws file";
    case TReason::NotRegularFile:
      return "not a regular file";
    case TReason::InsideOutput:
      return "inside the output folder";
    case TReason::NotDrawing:
      return "not a drawing";
    case TReason::NotSettings:
      return "not a settings file";
    case TReason::Unreadable:
      return "cannot be read";
    case TReason::Damaged:
      return "damaged";
    case TReason::OutOfMemory:
      return "out of memory";
    case TReason::ImageNotCarried:
      return "a bound image cannot be written";
    case TReason::WouldReplaceSource:
      return "would replace a source file";
    case TReason::BackupConflict:
      return "the backup would replace a backup that is kept";
    case TReason::BackupFailed:
      return "the existing file could not be backed up; left as it was";
    case TReason::FolderFailed:
      return "cannot create the destination folder";
    case TReason::FolderBusy:
      return "another conversion is writing into the destination folder";
    case TReason::WriteFailed:
      return "write failed";
    case TReason::Interrupted:
      return "interrupted";
    case TReason::Internal:
      return "internal error";
  }
  return "";
}

namespace {

std::string Num(uint64_t n) { return std::to_string(n); }

// The word of an enumerator, from a table in the enumeration's order.
template <size_t N, class E>
std::string Pick(const char* const (&words)[N], E e) {
  const size_t i = size_t(e);
  return i < N ? words[i] : "";
}

std::string SectionName(TSection s) {
  static const char* const kWords[] = {"the header", "the entity list", "the block definitions",
                                       "the images"};
  return Pick(kWords, s);
}

std::string CountedName(TDamage::TCounted c) {
  static const char* const kWords[] = {"objects", "block definitions", "images"};
  return Pick(kWords, c);
}

std::string Words(const std::error_code& error) { return SystemErrorText(error); }

std::string Words(const TDamage& d) {
  static const char* const kStops[] = {"the file ends inside ", "the file breaks inside ",
                                       "reading stopped inside ", "not enough memory to read "};
  std::string text = Pick(kStops, d.Stop);
  text += SectionName(d.Section);
  if (d.Located) text += " at byte " + Num(d.At) + " of " + Num(d.Size);
  switch (d.Cause) {
    case TDamage::TCause::None:
      break;
    case TDamage::TCause::TooMany:
      text += ": " + Num(d.Announced) + " " + CountedName(d.Counted) +
              " announced, more than the " + Num(d.Left) + " bytes left can hold";
      break;
    case TDamage::TCause::NotEntityClass:
      text += ": an object of a class that is not an entity class";
      break;
    case TDamage::TCause::NotTaken:
      text += ": the records could not be taken as they were read";
      break;
  }
  return text;
}

std::string Quoted(const std::u16string& s) { return "\"" + ToUtf8(s) + "\""; }

std::string Words(const TFormatFault& f) {
  switch (f.Check) {
    case TFormatFault::TCheck::TooShort:
      return "the file holds " + Num(f.Size) + " bytes, too few for the signature " +
             Quoted(f.Signature);
    case TFormatFault::TCheck::Signature:
      return "the file does not start with the signature " + Quoted(f.Signature);
    case TFormatFault::TCheck::Version:
      return "version " + std::to_string(f.Version) + " is not supported (" +
             std::to_string(f.Low) + " to " + std::to_string(f.High) + ")";
    case TFormatFault::TCheck::Kind:
      return std::string(f.Signature == u"JwsData." ? "not a JWS figure" : "not a JWW drawing") +
             " of version " + std::to_string(f.Low) + " to " + std::to_string(f.High);
    case TFormatFault::TCheck::Empty:
      return "the file is empty";
    case TFormatFault::TCheck::FigureNamedDrawing:
      return "a JWS figure named as a drawing (.jww)";
    case TFormatFault::TCheck::DrawingNamedFigure:
      return "a JWW drawing named as a figure (.jws)";
  }
  return "";
}

std::string Words(const TImageFault& f) {
  switch (f.Problem) {
    case TImageFault::TProblem::NotRead:
      return "the drawing's bound images were not read, so they cannot be written";
    case TImageFault::TProblem::NeedVersion700:
      return "bound images need version 700: the drawing holds " + Num(f.Count) + ", and version " +
             std::to_string(f.Version) + " cannot carry them";
    case TImageFault::TProblem::Incomplete:
      return "bound image " + Num(f.Index) + " (" + Quoted(f.Name) + ", " +
             std::to_string(f.Bytes) + " bytes) " +
             (f.Held == 0 ? std::string("was read without its bytes")
                          : "holds " + Num(f.Held) + " bytes");
  }
  return "";
}

std::string Words(const TWriteFault& f) {
  static const char* const kWords[] = {
      "writing stopped", "the strings' form changed after they were written",
      "not enough memory to build the file", "the file could not be written"};
  std::string text = Pick(kWords, f.Stop);
  if (f.Stop == TWriteFault::TStop::Stopped && !f.What.empty()) text += ": " + f.What;
  return text;
}

std::string Words(const TFileIssue& f) {
  using TIssue = TFileIssue::TIssue;
  const std::string name = PathUtf8(f.Name);
  switch (f.Issue) {
    case TIssue::TargetIsSource:
      return name;
    case TIssue::TargetNotPlain:
      return "the existing " + name + " is not a plain file; left as it was";
    case TIssue::BackupNotPlain:
      return "the backup " + name + " is not a plain file; left as it was";
    case TIssue::BackupIsSource:
      return "its backup " + name + " would replace a source file";
    case TIssue::BackupTaken:
      return name + " already holds the backup of another file of this run";
    case TIssue::BackupOfFigure:
      return name + " holds the backup of a figure; it is kept";
    case TIssue::BackupOfDrawing:
      return name + " holds the backup of a drawing; it is kept";
    case TIssue::OldestNotRemoved:
      return "the oldest backup " + name +
             " cannot be removed: " + (f.Error ? SystemErrorText(f.Error) : "it is gone");
    case TIssue::NotRenamed:
      return "the backup " + name + " cannot be renamed: " + SystemErrorText(f.Error);
    case TIssue::FolderBusy:
      return "another conversion is writing into " + name;
    case TIssue::TargetForeign:
      return "the existing " + name + " was not written by this program; left as it was";
    case TIssue::TargetTaken:
      return name + " is written for another file of this run";
  }
  return "";
}

std::string Words(const TSettingsFault& f) {
  using TProblem = TSettingsFault::TProblem;
  if (f.Problem == TProblem::TooLarge) return "larger than a settings file can be";
  const std::string line = "line " + Num(f.Line);
  if (f.Problem == TProblem::Missing)
    return line + ": missing (the file ends after line " + Num(f.Lines) + ")";
  std::string shown;
  for (char16_t c : f.Text.substr(0, 40)) shown += c >= 0x20 && c < 0x7F ? char(c) : '?';
  if (f.Text.size() > 40) shown += "...";
  if (f.Problem == TProblem::NotMode)
    return line + ": \"" + shown + "\" is not a rule mode (0 to " + std::to_string(f.MaxMode) + ")";
  static const char* const kWords[] = {"",
                                       "",
                                       "is not an integer",
                                       "",
                                       "is not a switch (0 or 1)",
                                       "is not hexadecimal UTF-8 text",
                                       "holds a NUL byte (00)",
                                       "is hexadecimal but not UTF-8 text",
                                       "is a negative pair count",
                                       "counts more pairs than the file has lines",
                                       "follows the last line of a settings file"};
  return line + ": \"" + shown + "\" " + Pick(kWords, f.Problem);
}

std::string Words(const TInternalFault& f) {
  if (f.WriteVersion != 0) return "unsupported write version " + std::to_string(f.WriteVersion);
  return f.What;
}

}  // namespace

std::string DetailText(const TDetail& detail) {
  return WordDetail<std::string>(detail, [](const auto& fact) { return Words(fact); });
}

std::string ReasonText(TReason reason, const TDetail& detail) {
  std::string text = ReasonName(reason);
  if (const std::string more = DetailText(detail); !more.empty()) text += ": " + more;
  return text;
}

}  // namespace zumelto::cli
