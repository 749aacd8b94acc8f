// The run log's lines: written as JSON, read back strictly into values.
#include "convert/runlog.h"

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>

#include "util/encoding.h"
#include "util/filebuf.h"
#include "util/strutil.h"
#include "util/system.h"

namespace zumelto {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// ---- Codes: each enumeration's values by name, the same table both ways.

template <class E>
using CodeTable = std::initializer_list<std::pair<E, std::string_view>>;

// Returns the first row's name for value; the table argument copies no rows, as an
// initializer_list only refers to its array. A value without a row gives an empty name, which
// ValueOf finds in no table, so a line written with it would be refused on reading.
template <class E>
std::string_view CodeOf(CodeTable<E> table, E value) {
  for (const auto& [v, name] : table)
    if (v == value) return name;
  return {};
}

// The way back from CodeOf, by exact match. Fields::Code turns an empty result into a fault of its
// field.
template <class E>
std::optional<E> ValueOf(CodeTable<E> table, std::string_view name) {
  for (const auto& [v, n] : table)
    if (n == name) return v;
  return std::nullopt;
}

// These names stand in logs already on disk, so renaming one makes the reader refuse those logs.
// TReason::None has no row: LogFileLine writes it as null and ReadFileLine turns null back into
// None.
const CodeTable<TReason> kReasons = {
    {TReason::NotFound, "not_found"},
    {TReason::NotConvertible, "not_convertible"},
    {TReason::NotRegularFile, "not_regular_file"},
    {TReason::InsideOutput, "inside_output"},
    {TReason::NotDrawing, "not_drawing"},
    {TReason::NotSettings, "not_settings"},
    {TReason::Unreadable, "unreadable"},
    {TReason::Damaged, "damaged"},
    {TReason::OutOfMemory, "out_of_memory"},
    {TReason::ImageNotCarried, "image_not_carried"},
    {TReason::WouldReplaceSource, "would_replace_source"},
    {TReason::BackupConflict, "backup_conflict"},
    {TReason::BackupFailed, "backup_failed"},
    {TReason::FolderFailed, "folder_failed"},
    {TReason::FolderBusy, "folder_busy"},
    {TReason::WriteFailed, "write_failed"},
    {TReason::Interrupted, "interrupted"},
    {TReason::Internal, "internal"},
};

// Pending has no row, as a file line tells how a file ended; a line holding it would not read
// back.
const CodeTable<TFileState> kStates = {
    {TFileState::Converted, "converted"},
    {TFileState::ConvertedWithWarnings, "warnings"},
    {TFileState::Skipped, "skipped"},
    {TFileState::Failed, "failed"},
};

const CodeTable<TRestoreAction> kActions = {
    {TRestoreAction::Restored, "restored"},
    {TRestoreAction::Removed, "removed"},
    {TRestoreAction::LeftChanged, "left_changed"},
    {TRestoreAction::LeftMissing, "left_missing"},
    {TRestoreAction::BackupMissing, "backup_missing"},
    {TRestoreAction::NotPlain, "not_plain"},
    {TRestoreAction::NoDigest, "no_digest"},
    {TRestoreAction::Failed, "failed"},
};

const CodeTable<TWarningCode> kWarnings = {
    {TWarningCode::FontNameNotInCodePage, "not_in_code_page"},
    {TWarningCode::FontNameChanged, "changed"},
    {TWarningCode::FontNameCut, "cut"},
};

// The names match CliName in kRuleModes, but the log reads this table, so a new mode needs a row
// here as well.
const CodeTable<TRuleMode> kModes = {
    {TRuleMode::Pairs, "pairs"},
    {TRuleMode::Group, "group"},
    {TRuleMode::Layer, "layer"},
    {TRuleMode::Colour, "color"},
};

const CodeTable<TSection> kSections = {{TSection::Header, "header"},
                                       {TSection::Entities, "entities"},
                                       {TSection::Defs, "definitions"},
                                       {TSection::Images, "images"}};
const CodeTable<TDamage::TStop> kDamageStops = {{TDamage::TStop::Ends, "ends"},
                                                {TDamage::TStop::Breaks, "breaks"},
                                                {TDamage::TStop::Stopped, "stopped"},
                                                {TDamage::TStop::NoMemory, "no_memory"}};
const CodeTable<TDamage::TCause> kDamageCauses = {
    {TDamage::TCause::None, "none"},
    {TDamage::TCause::TooMany, "too_many"},
    {TDamage::TCause::NotEntityClass, "not_entity_class"},
    {TDamage::TCause::NotTaken, "not_taken"}};
const CodeTable<TDamage::TCounted> kCounted = {{TDamage::TCounted::Objects, "objects"},
                                               {TDamage::TCounted::Definitions, "definitions"},
                                               {TDamage::TCounted::Images, "images"}};
const CodeTable<TFormatFault::TCheck> kChecks = {{TFormatFault::TCheck::TooShort, "too_short"},
                                                 {TFormatFault::TCheck::Signature, "signature"},
                                                 {TFormatFault::TCheck::Version, "version"},
                                                 {TFormatFault::TCheck::Kind, "kind"}};
const CodeTable<TImageFault::TProblem> kImageProblems = {
    {TImageFault::TProblem::NotRead, "not_read"},
    {TImageFault::TProblem::NeedVersion700, "need_version_700"},
    {TImageFault::TProblem::Incomplete, "incomplete"}};
const CodeTable<TWriteFault::TStop> kWriteStops = {{TWriteFault::TStop::Stopped, "stopped"},
                                                   {TWriteFault::TStop::StringForm, "string_form"},
                                                   {TWriteFault::TStop::NoMemory, "no_memory"},
                                                   {TWriteFault::TStop::NotWritten, "not_written"}};
using TIssue = TFileIssue::TIssue;
const CodeTable<TIssue> kIssues = {{TIssue::TargetIsSource, "target_is_source"},
                                   {TIssue::TargetNotPlain, "target_not_plain"},
                                   {TIssue::BackupNotPlain, "backup_not_plain"},
                                   {TIssue::BackupIsSource, "backup_is_source"},
                                   {TIssue::BackupTaken, "backup_taken"},
                                   {TIssue::BackupOfFigure, "backup_of_figure"},
                                   {TIssue::BackupOfDrawing, "backup_of_drawing"},
                                   {TIssue::OldestNotRemoved, "oldest_not_removed"},
                                   {TIssue::NotRenamed, "not_renamed"},
                                   {TIssue::FolderBusy, "folder_busy"},
                                   {TIssue::TargetForeign, "target_foreign"},
                                   {TIssue::TargetTaken, "target_taken"}};
using TProblem = TSettingsFault::TProblem;
const CodeTable<TProblem> kSettingsProblems = {{TProblem::TooLarge, "too_large"},
                                               {TProblem::Missing, "missing"},
                                               {TProblem::NotInteger, "not_integer"},
                                               {TProblem::NotMode, "not_mode"},
                                               {TProblem::NotSwitch, "not_switch"},
                                               {TProblem::NotHex, "not_hex"},
                                               {TProblem::HoldsNul, "holds_nul"},
                                               {TProblem::NotUtf8, "not_utf8"},
                                               {TProblem::NegativeCount, "negative_count"},
                                               {TProblem::TooManyPairs, "too_many_pairs"},
                                               {TProblem::Trailing, "trailing"}};

constexpr char kHexDigits[] = "0123456789abcdef";

// The cast through unsigned char keeps a byte of 0x80 or above below 0x100; where char is signed
// it would otherwise widen to 0xFF80 or more.
int HexValue(char c) { return HexDigit(char16_t(static_cast<unsigned char>(c))); }

// The length is tested before the loop, so an escape cut off by the end of the text, such as one
// digit where two are asked for, is refused without reading past it.
bool IsHexRun(std::string_view s, size_t at, size_t n) {
  if (s.size() < at + n) return false;
  for (size_t i = at; i < at + n; ++i)
    if (HexValue(s[i]) < 0) return false;
  return true;
}

// ---- Writing.

Json TextJson(std::u16string_view s) { return LogText(s); }
// For absolute paths and paths named by a detail, kept in the platform's own form and read back by
// AnyPath.
Json PathJson(const fs::path& p) { return LogText(FromPath(p)); }
// For paths inside the folder, written with '/' between the parts on each platform and read back
// by LogPathOf, which checks them piece by piece.
Json RelJson(const fs::path& p) { return LogPathText(p); }

// No error is written as null, and ErrorFields refuses the value 0, so there is one spelling for
// it. A category other than the generic one goes out as "system" and reads back as the system
// category with the same number.
Json ErrorJson(const std::error_code& e) {
  if (!e) return nullptr;
  Json j;
  j["category"] = &e.category() == &std::generic_category() ? "generic" : "system";
  j["value"] = e.value();
  return j;
}

// A missing digest is null instead of a missing key, because Fields::Get treats an absent field as
// a fault.
Json DigestJson(const std::optional<TFileDigest>& d) {
  if (!d) return nullptr;
  Json j;
  j["size"] = d->Size;
  j["sha256"] = Sha256Hex(d->Sha256);
  return j;
}

// The kind field tells ReadDetail which type to build. The two functions mirror each other: a
// field added to a branch here must be taken there under the same name, or Done refuses the line.
// A new alternative of TDetail needs its own branch in both, since without one j stays null here
// and reads back as no detail.
Json DetailJson(const TDetail& detail) {
  return std::visit(
      [](const auto& d) -> Json {
        using T = std::decay_t<decltype(d)>;
        // Starts as null and becomes an object at the first assignment to a key.
        Json j;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, std::error_code>) {
          // Category and value stand beside kind in the same object, while a file issue's error is
          // an object of its own; ErrorFields reads both.
          j["kind"] = "system";
          j["category"] = &d.category() == &std::generic_category() ? "generic" : "system";
          j["value"] = d.value();
        } else if constexpr (std::is_same_v<T, TDamage>) {
          j["kind"] = "damage";
          j["stop"] = CodeOf(kDamageStops, d.Stop);
          j["section"] = CodeOf(kSections, d.Section);
          j["located"] = d.Located;
          j["at"] = d.At;
          j["size"] = d.Size;
          j["cause"] = CodeOf(kDamageCauses, d.Cause);
          j["counted"] = CodeOf(kCounted, d.Counted);
          j["announced"] = d.Announced;
          j["left"] = d.Left;
        } else if constexpr (std::is_same_v<T, TFormatFault>) {
          j["kind"] = "format";
          j["check"] = CodeOf(kChecks, d.Check);
          j["signature"] = TextJson(d.Signature);
          j["size"] = d.Size;
          j["version"] = d.Version;
          j["low"] = d.Low;
          j["high"] = d.High;
        } else if constexpr (std::is_same_v<T, TImageFault>) {
          j["kind"] = "image";
          j["problem"] = CodeOf(kImageProblems, d.Problem);
          j["count"] = d.Count;
          j["version"] = d.Version;
          j["index"] = d.Index;
          j["name"] = TextJson(d.Name);
          j["bytes"] = d.Bytes;
          j["held"] = d.Held;
        } else if constexpr (std::is_same_v<T, TWriteFault>) {
          j["kind"] = "write";
          j["stop"] = CodeOf(kWriteStops, d.Stop);
          // What is UTF-8, but LogText works on UTF-16 units, so it is converted first; ReadDetail
          // converts it back.
          j["what"] = TextJson(FromUtf8(d.What));
        } else if constexpr (std::is_same_v<T, TFileIssue>) {
          j["kind"] = "file";
          j["issue"] = CodeOf(kIssues, d.Issue);
          j["name"] = PathJson(d.Name);
          j["error"] = ErrorJson(d.Error);
        } else if constexpr (std::is_same_v<T, TSettingsFault>) {
          j["kind"] = "settings";
          j["problem"] = CodeOf(kSettingsProblems, d.Problem);
          j["line"] = d.Line;
          j["lines"] = d.Lines;
          j["text"] = TextJson(d.Text);
          j["max_mode"] = d.MaxMode;
        } else if constexpr (std::is_same_v<T, TInternalFault>) {
          j["kind"] = "internal";
          j["what"] = TextJson(FromUtf8(d.What));
          j["write_version"] = d.WriteVersion;
        }
        return j;
      },
      detail);
}

// A rule table as the entries that hold a font: [[index, font], ...].
Json TableJson(const std::vector<std::u16string>& table) {
  // An explicit array makes a table without fonts come out as [] and not as null, which ReadTable
  // would refuse.
  Json j = Json::array();
  // Going up by index gives the strictly rising order ReadTable demands. With a font for pen
  // colour 101 alone, PenColourIndex gives 101 - 92 = 9 and the table is written as [[9, font]].
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i].empty()) j.push_back(Json::array({i, TextJson(table[i])}));
  return j;
}

// ReadRules takes exactly these fields, so a rule added to TConvSettings has to be added to both,
// or the log does not show it.
Json RulesJson(const TConvSettings& r) {
  Json j;
  j["mode"] = CodeOf(kModes, r.Mode);
  j["dimensions"] = r.Dimensions;
  j["blocks"] = r.Blocks;
  j["other"] = TextJson(r.FontOther);
  // The order of the pairs is part of the rules, since the first match wins, so they are written
  // as they stand.
  Json pairs = Json::array();
  for (const TFontPair& p : r.FontPairs)
    pairs.push_back(Json::array({TextJson(p.Source), TextJson(p.Dest)}));
  j["pairs"] = std::move(pairs);
  j["groups"] = TableJson(r.FontGLay);
  j["layers"] = TableJson(r.FontLay);
  j["colors"] = TableJson(r.FontCol);
  return j;
}

// The indent of -1 keeps the object on one line, and JSON writes a line feed inside a string as an
// escape. The line feed added here is therefore the sole one, which ParseRunLog counts on when it
// cuts the text into lines. Strict handling throws on invalid UTF-8.
std::string Line(const Json& j) {
  // Every string is valid UTF-8 (LogText's), so nothing is replaced.
  return j.dump(-1, ' ', false, Json::error_handler_t::strict) + "\n";
}

// ---- Reading.

// Nesting deeper than any line of a log has, found before the parser sees the line.
bool TooDeep(std::string_view line, int limit) {
  // Counts brackets outside strings only, so a font name full of '[' adds no depth.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inString) {
      // The character after a backslash is passed over, so an escaped quote does not end the
      // string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      // Stops at the first bracket beyond the limit; with a limit of 8 that is the ninth one open
      // at a time.
      if (++depth > limit) return true;
    } else if (c == '}' || c == ']') {
      // A surplus closing bracket can take the count below zero, but the parser refuses the line
      // at that bracket, so brackets after it never nest.
      --depth;
    }
  }
  return false;
}

// One line as a JSON object; false for anything else, duplicate keys included.
bool ParseObject(std::string_view line, Json& out) {
  // The deepest line written is a header with a rule table: the line, rules, the table and its
  // entry make 4 levels, well below 8.
  if (TooDeep(line, 8)) return false;
  // One set of keys for each object now open, the innermost at the back. The same key may stand in
  // different objects, as size does in source_stamp and target_digest.
  std::vector<std::set<std::string>> keys;
  bool duplicate = false;
  auto check = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case Json::parse_event_t::key:
        // The parser itself would accept a repeated key and keep a single value, so the repeat is
        // noted here and the line refused after parsing.
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
          duplicate = true;
        break;
      default:
        break;
    }
    // True keeps the parsed value; the callback watches the keys and filters nothing out.
    return true;
  };
  // The last argument turns exceptions off: a syntax error yields a discarded value, tested below.
  out = Json::parse(line.begin(), line.end(), check, false);
  return !out.is_discarded() && !duplicate && out.is_object();
}

// The fields of one object, taken one by one; the first problem is kept, and every field
// left untaken at the end is one no writer writes.
class Fields {
 public:
  // The fault is shared by reference between a Fields and those made for its nested objects, so a
  // failure inside one stops the outer one too. The prefix names the way to a nested field, as in
  // "detail.error.value". The object and the fault must outlive the reader.
  Fields(const Json& obj, size_t line, TLogFault& fault, std::string prefix = {})
      : obj_(obj), line_(line), fault_(fault), prefix_(std::move(prefix)) {}

  bool ok() const { return fault_.Problem == TLogFault::TProblem::None; }

  // Later problems leave the first one in place. The result is false in either case, so a reader
  // can fail and return in one statement.
  bool Fail(TLogFault::TProblem problem, std::string_view name) {
    if (ok()) {
      fault_.Problem = problem;
      fault_.Line = line_;
      fault_.Field = prefix_ + std::string(name);
    }
    return false;
  }
  bool Bad(std::string_view name) { return Fail(TLogFault::TProblem::Field, name); }

  // Gives nullptr once a fault is set, so no field is read after the first problem. The pointer
  // leads into the object being read and must not outlive it.
  const Json* Get(std::string_view name) {
    if (!ok()) return nullptr;
    const std::string key(name);
    // Noted in a set, so a field may be taken twice: ReadFileLine first looks whether reason is
    // null and then reads its code.
    taken_.insert(key);
    const auto it = obj_.find(key);
    // An absent field is a fault, since the writers put null where there is nothing to say.
    if (it == obj_.end()) {
      Bad(name);
      return nullptr;
    }
    return &*it;
  }
  bool IsNull(std::string_view name) {
    const Json* j = Get(name);
    return j && j->is_null();
  }
  bool Uint(std::string_view name, uint64_t& out) {
    const Json* j = Get(name);
    if (!j) return false;
    // The parser stores a whole number without a minus sign as unsigned, so -1 and 1.0 both fail
    // here, as does a number too large for 64 bits.
    if (!j->is_number_unsigned()) return Bad(name);
    out = j->get<uint64_t>();
    return true;
  }
  bool Size(std::string_view name, size_t& out) {
    uint64_t v = 0;
    if (!Uint(name, v)) return false;
    // Matters where size_t is narrower than 64 bits; the cast below would cut the value there.
    if (v > SIZE_MAX) return Bad(name);
    out = size_t(v);
    return true;
  }
  // Non-negative numbers arrive as unsigned and negative ones as signed, so both forms are
  // accepted. An unsigned one above INT64_MAX is refused, as 9223372036854775808 would otherwise
  // turn negative in the conversion.
  bool Int(std::string_view name, int64_t& out) {
    const Json* j = Get(name);
    if (!j) return false;
    if (j->is_number_unsigned()) {
      if (j->get<uint64_t>() > uint64_t(INT64_MAX)) return Bad(name);
    } else if (!j->is_number_integer()) {
      return Bad(name);
    }
    out = j->get<int64_t>();
    return true;
  }
  // The range is tested on the 64-bit value before it is narrowed, so the bounds a caller gives
  // must themselves fit T.
  template <class T>
  bool IntIn(std::string_view name, T& out, int64_t low, int64_t high) {
    int64_t v = 0;
    if (!Int(name, v)) return false;
    if (v < low || v > high) return Bad(name);
    out = T(v);
    return true;
  }
  bool Bool(std::string_view name, bool& out) {
    const Json* j = Get(name);
    if (!j) return false;
    if (!j->is_boolean()) return Bad(name);
    out = j->get<bool>();
    return true;
  }
  // Gives the JSON string as it is. Names and font texts go through Text instead, which also
  // undoes the escapes of LogText.
  bool String(std::string_view name, std::string& out) {
    const Json* j = Get(name);
    if (!j) return false;
    if (!j->is_string()) return Bad(name);
    out = j->get<std::string>();
    return true;
  }
  bool Text(std::string_view name, std::u16string& out) {
    std::string s;
    if (!String(name, s)) return false;
    std::optional<std::u16string> t = LogTextOf(s);
    if (!t) return Bad(name);
    out = std::move(*t);
    return true;
  }
  // An absolute path, or any path a detail names.
  bool AnyPath(std::string_view name, fs::path& out) {
    std::u16string t;
    if (!Text(name, t)) return false;
    // The text has to survive the trip into a path and back, so that the path acted on is the one
    // the log spells.
    out = ToPath(t);
    if (FromPath(out) != t) return Bad(name);
    return true;
  }
  bool AbsolutePath(std::string_view name, fs::path& out) {
    if (!AnyPath(name, out)) return false;
    // Judged by the rules of the platform reading the log: a path with a drive letter is not
    // absolute on a POSIX system, so such a log is refused there.
    if (!out.is_absolute()) return Fail(TLogFault::TProblem::UnsafePath, name);
    return true;
  }
  // A path inside the folder; "" (the folder itself) only when allowEmpty.
  bool RelPath(std::string_view name, fs::path& out, bool allowEmpty) {
    std::string s;
    if (!String(name, s)) return false;
    // An empty text has to be handled before LogPathOf, which refuses it.
    if (s.empty() && allowEmpty) {
      out.clear();
      return true;
    }
    std::optional<fs::path> p = LogPathOf(s);
    if (!p) return Fail(TLogFault::TProblem::UnsafePath, name);
    out = std::move(*p);
    return true;
  }
  template <class E>
  bool Code(std::string_view name, CodeTable<E> table, E& out) {
    std::string s;
    if (!String(name, s)) return false;
    // A name that is not in the table fails the field and leaves out as it was.
    const std::optional<E> v = ValueOf(table, s);
    if (!v) return Bad(name);
    out = *v;
    return true;
  }
  bool Digest(std::string_view name, std::optional<TFileDigest>& out) {
    const Json* j = Get(name);
    if (!j) return false;
    // Null means that no digest was taken, which is no fault; callers test the optional.
    if (j->is_null()) {
      out.reset();
      return true;
    }
    if (!j->is_object()) return Bad(name);
    Fields f(*j, line_, fault_, prefix_ + std::string(name) + ".");
    TFileDigest d;
    std::string hex;
    if (!f.Uint("size", d.Size) || !f.String("sha256", hex)) return false;
    // Writing the parsed digest out again and comparing refuses a second spelling of the same
    // bytes, so a digest has one text.
    if (!ParseSha256Hex(hex, d.Sha256) || hex != Sha256Hex(d.Sha256)) return f.Bad("sha256");
    if (!f.Done()) return false;
    // Assigned last, so out is untouched when a part of the digest is refused.
    out = d;
    return true;
  }
  bool Error(std::string_view name, std::error_code& out) {
    const Json* j = Get(name);
    if (!j) return false;
    if (j->is_null()) {
      out.clear();
      return true;
    }
    if (!j->is_object()) return Bad(name);
    Fields f(*j, line_, fault_, prefix_ + std::string(name) + ".");
    return f.ErrorFields(out) && f.Done();
  }
  // Reads category and value but leaves Done to the caller, because in a detail they share their
  // object with kind.
  bool ErrorFields(std::error_code& out) {
    std::string category;
    int value = 0;
    if (!String("category", category) || !IntIn("value", value, INT32_MIN, INT32_MAX)) return false;
    // Zero would mean no error, which ErrorJson writes as null.
    if (value == 0) return Bad("value");
    if (category == "generic")
      out = std::error_code(value, std::generic_category());
    else if (category == "system")
      out = std::error_code(value, std::system_category());
    else
      return Bad("category");
    return true;
  }
  // Every field of the object was taken: no writer writes others.
  bool Done() {
    // Must come after the last Get, as it compares the object's keys with those taken so far. It
    // looks at this object's own keys only, so each nested object needs a Done of its own.
    if (!ok()) return false;
    for (const auto& [key, value] : obj_.items())
      if (!taken_.count(key)) return Fail(TLogFault::TProblem::UnknownField, key);
    return true;
  }
  size_t line() const { return line_; }
  TLogFault& fault() { return fault_; }
  const std::string& prefix() const { return prefix_; }

 private:
  const Json& obj_;
  size_t line_;
  TLogFault& fault_;
  std::string prefix_;
  std::set<std::string> taken_;
};

// Builds the type named by kind and stores it in out once its fields are read. Fields belonging to
// another kind are left untaken, and the final Done refuses them.
bool ReadDetail(Fields& parent, std::string_view name, TDetail& out) {
  const Json* j = parent.Get(name);
  if (!j) return false;
  if (j->is_null()) {
    out = std::monostate{};
    return true;
  }
  if (!j->is_object()) return parent.Bad(name);
  // Line, fault and prefix come from the parent, so a problem in here is reported as the parent's,
  // for example as field "detail.stop".
  Fields f(*j, parent.line(), parent.fault(), parent.prefix() + std::string(name) + ".");
  std::string kind;
  if (!f.String("kind", kind)) return false;
  if (kind == "system") {
    std::error_code e;
    if (!f.ErrorFields(e)) return false;
    out = e;
  } else if (kind == "damage") {
    TDamage d;
    if (!f.Code("stop", kDamageStops, d.Stop) || !f.Code("section", kSections, d.Section) ||
        !f.Bool("located", d.Located) || !f.Uint("at", d.At) || !f.Uint("size", d.Size) ||
        !f.Code("cause", kDamageCauses, d.Cause) || !f.Code("counted", kCounted, d.Counted) ||
        !f.Uint("announced", d.Announced) || !f.Uint("left", d.Left))
      return false;
    out = d;
  } else if (kind == "format") {
    TFormatFault d;
    if (!f.Code("check", kChecks, d.Check) || !f.Text("signature", d.Signature) ||
        !f.Uint("size", d.Size) || !f.IntIn("version", d.Version, INT32_MIN, INT32_MAX) ||
        !f.IntIn("low", d.Low, INT32_MIN, INT32_MAX) ||
        !f.IntIn("high", d.High, INT32_MIN, INT32_MAX))
      return false;
    out = d;
  } else if (kind == "image") {
    TImageFault d;
    if (!f.Code("problem", kImageProblems, d.Problem) || !f.Uint("count", d.Count) ||
        !f.IntIn("version", d.Version, INT32_MIN, INT32_MAX) || !f.Uint("index", d.Index) ||
        !f.Text("name", d.Name) || !f.Int("bytes", d.Bytes) || !f.Uint("held", d.Held))
      return false;
    out = d;
  } else if (kind == "write") {
    TWriteFault d;
    std::u16string what;
    if (!f.Code("stop", kWriteStops, d.Stop) || !f.Text("what", what)) return false;
    // Decoded to UTF-16 by Text and turned back into the UTF-8 the fault holds.
    d.What = ToUtf8(what);
    out = d;
  } else if (kind == "file") {
    TFileIssue d;
    if (!f.Code("issue", kIssues, d.Issue) || !f.AnyPath("name", d.Name) ||
        !f.Error("error", d.Error))
      return false;
    out = d;
  } else if (kind == "settings") {
    TSettingsFault d;
    if (!f.Code("problem", kSettingsProblems, d.Problem) || !f.Size("line", d.Line) ||
        !f.Size("lines", d.Lines) || !f.Text("text", d.Text) ||
        !f.IntIn("max_mode", d.MaxMode, INT32_MIN, INT32_MAX))
      return false;
    out = d;
  } else if (kind == "internal") {
    TInternalFault d;
    std::u16string what;
    if (!f.Text("what", what) || !f.IntIn("write_version", d.WriteVersion, INT32_MIN, INT32_MAX))
      return false;
    d.What = ToUtf8(what);
    out = d;
  } else {
    return f.Bad("kind");
  }
  return f.Done();
}

// The table must arrive at its full size: its length bounds the indexes, and entries that are not
// listed keep what they held.
bool ReadTable(Fields& parent, std::string_view name, std::vector<std::u16string>& table) {
  const Json* j = parent.Get(name);
  if (!j) return false;
  if (!j->is_array()) return parent.Bad(name);
  size_t last = 0;
  // Needed because last starts at 0: without it a first entry with index 0 would fail the test for
  // rising order. After [9, font], another 9 or anything lower is refused.
  bool first = true;
  for (const Json& e : *j) {
    if (!e.is_array() || e.size() != 2 || !e[0].is_number_unsigned() || !e[1].is_string())
      return parent.Bad(name);
    const uint64_t i = e[0].get<uint64_t>();
    std::optional<std::u16string> font = LogTextOf(e[1].get<std::string>());
    // In increasing order, each entry once, none empty: as written.
    if (i >= table.size() || (!first && i <= last) || !font || font->empty())
      return parent.Bad(name);
    table[size_t(i)] = std::move(*font);
    last = size_t(i);
    first = false;
  }
  return true;
}

bool ReadRules(Fields& parent, std::string_view name, TConvSettings& r) {
  const Json* j = parent.Get(name);
  if (!j) return false;
  if (!j->is_object()) return parent.Bad(name);
  Fields f(*j, parent.line(), parent.fault(), std::string(name) + ".");
  // A fresh value gives the tables their fixed sizes of 16, 256 and 265 blank entries before
  // ReadTable fills them.
  r = TConvSettings{};
  if (!f.Code("mode", kModes, r.Mode) || !f.Bool("dimensions", r.Dimensions) ||
      !f.Bool("blocks", r.Blocks) || !f.Text("other", r.FontOther))
    return false;
  const Json* pairs = f.Get("pairs");
  if (!pairs) return false;
  if (!pairs->is_array()) return f.Bad("pairs");
  for (const Json& p : *pairs) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string())
      return f.Bad("pairs");
    std::optional<std::u16string> from = LogTextOf(p[0].get<std::string>());
    std::optional<std::u16string> to = LogTextOf(p[1].get<std::string>());
    if (!from || !to) return f.Bad("pairs");
    // Kept in the order of the log, which decides the pair that wins.
    r.FontPairs.push_back({std::move(*from), std::move(*to)});
  }
  return ReadTable(f, "groups", r.FontGLay) && ReadTable(f, "layers", r.FontLay) &&
         ReadTable(f, "colors", r.FontCol) && f.Done();
}

bool ReadHeader(const Json& j, TLogHeader& h, TLogFault& fault) {
  Fields f(j, 1, fault);
  std::string type, kind;
  int64_t format = 0;
  if (!f.String("type", type) || type != "header" || !f.Int("format", format) ||
      format != kRunLogFormat) {
    // Assigned directly, because String or Int may already have set a field fault that Fail would
    // keep.
    fault = {TLogFault::TProblem::NotLog, 1, {}, {}};
    return false;
  }
  if (!f.String("kind", kind)) return false;
  if (kind == "convert")
    h.Kind = TLogKind::Convert;
  else if (kind == "restore")
    h.Kind = TLogKind::Restore;
  else
    return f.Bad("kind");
  const Json* id = f.Get("destination_id");
  if (!id) return false;
  if (!id->is_object()) return f.Bad("destination_id");
  // Device and file together identify the folder. FindFolder compares them with the folder it
  // finds, so a path that now leads to another folder does not match.
  Fields idf(*id, 1, fault, "destination_id.");
  if (!idf.Uint("device", h.DestinationId.Device) || !idf.Uint("file", h.DestinationId.File) ||
      !idf.Done())
    return false;
  if (!f.String("program", h.Program) || !f.String("start", h.Start) ||
      !f.AbsolutePath("destination", h.Destination))
    return false;
  // The two kinds carry different fields. Those of the other kind stay untaken, and Done refuses
  // them.
  if (h.Kind == TLogKind::Convert) {
    if (!ReadRules(f, "rules", h.Rules) ||
        !f.IntIn("write_version", h.WriteVersion, 0, kMaxWriteVersion) ||
        !f.IntIn("backups", h.BackupGenerations, 0, kMaxBackupGenerations) ||
        !f.Bool("resume", h.Resume))
      return false;
    // IntIn admitted the whole span from 0 up; apart from 0 itself, the values below
    // kMinWriteVersion are refused here.
    if (h.WriteVersion != 0 && h.WriteVersion < kMinWriteVersion) return f.Bad("write_version");
  } else if (!f.AnyPath("restores", h.Restores)) {
    return false;
  }
  return f.Done();
}

// ParseRunLog has already taken type through the same Fields, which is why Done accepts it here.
// This checks each field by itself; whether they agree with each other is left to CheckFile.
bool ReadFileLine(Fields& f, TLogFile& e) {
  std::optional<TFileDigest> noDigest;
  if (!f.Size("n", e.Index) || !f.AbsolutePath("source", e.Source) ||
      !f.RelPath("target", e.Target, true) || !f.Code("state", kStates, e.State))
    return false;
  const Json* stamp = f.Get("source_stamp");
  if (!stamp) return false;
  // A null stamp leaves SourceStamp empty.
  if (!stamp->is_null()) {
    if (!stamp->is_object()) return f.Bad("source_stamp");
    Fields sf(*stamp, f.line(), f.fault(), "source_stamp.");
    TFileStamp s;
    if (!sf.Uint("size", s.Size) || !sf.Int("time", s.Time) || !sf.Done()) return false;
    e.SourceStamp = s;
  }
  const Json* reason = f.Get("reason");
  if (!reason) return false;
  if (reason->is_null()) {
    e.Reason = TReason::None;
  } else if (!f.Code("reason", kReasons, e.Reason)) {
    return false;
  }
  if (!ReadDetail(f, "detail", e.Detail) || !f.Bool("unchanged", e.Unchanged) ||
      !f.Bool("up_to_date", e.UpToDate) || !f.IntIn("version", e.Version, 0, INT32_MAX) ||
      !f.IntIn("written_version", e.WrittenVersion, 0, INT32_MAX) || !f.Size("kept", e.Kept))
    return false;
  const Json* fonts = f.Get("fonts");
  if (!fonts) return false;
  if (!fonts->is_array()) return f.Bad("fonts");
  for (const Json& c : *fonts) {
    if (!c.is_object()) return f.Bad("fonts");
    // Each entry is an object with its own Fields. The prefix gives no position, so a fault names
    // the line and the field but not which entry it was in.
    Fields cf(c, f.line(), f.fault(), "fonts.");
    TFontChange change;
    if (!cf.Text("from", change.From) || !cf.Text("to", change.To) ||
        !cf.Size("texts", change.Texts) || !cf.Done())
      return false;
    e.Fonts.push_back(std::move(change));
  }
  const Json* warnings = f.Get("warnings");
  if (!warnings) return false;
  if (!warnings->is_array()) return f.Bad("warnings");
  for (const Json& w : *warnings) {
    if (!w.is_object()) return f.Bad("warnings");
    Fields wf(w, f.line(), f.fault(), "warnings.");
    TFileWarning warning{};
    if (!wf.Code("code", kWarnings, warning.Code) || !wf.Text("font", warning.Detail) || !wf.Done())
      return false;
    e.Warnings.push_back(std::move(warning));
  }
  const Json* backup = f.Get("backup");
  if (!backup) return false;
  // An empty text is refused here, so null alone means no backup, and Backup then stays empty.
  if (!backup->is_null() && !f.RelPath("backup", e.Backup, false)) return false;
  if (!f.Digest("backup_digest", e.BackupDigest) || !f.Digest("target_digest", e.TargetDigest) ||
      !f.Bool("created", e.Created))
    return false;
  return f.Done();
}

// Unlike a file line, a restore line must name a target: RestoreRun writes one only for a target
// the earlier run wrote.
bool ReadRestoreLine(Fields& f, TLogRestore& r) {
  if (!f.Size("n", r.Index) || !f.Size("of", r.Of) || !f.RelPath("target", r.Target, false) ||
      !f.Code("action", kActions, r.Action))
    return false;
  const Json* backup = f.Get("backup");
  if (!backup) return false;
  if (!backup->is_null() && !f.RelPath("backup", r.Backup, false)) return false;
  return f.Error("error", r.Error) && f.Done();
}

// The end time is kept as text and not interpreted, so any string is accepted.
bool ReadSummary(Fields& f, TLogSummary& s) {
  return f.Size("lines", s.Lines) && f.Bool("cancelled", s.Cancelled) && f.String("end", s.End) &&
         f.Done();
}

// For fields that are well formed by themselves but disagree with each other or with earlier
// lines.
TLogFault Contradiction(size_t line, std::string field) {
  return {TLogFault::TProblem::Contradiction, line, std::move(field), {}};
}

// What one file line says that no writer would write, or that lines before it deny.
TLogFault CheckFile(const TLogFile& e, size_t line, std::set<size_t>& indices,
                    std::set<fs::path>& written) {
  // Both converted states count alike below; the rest, skipped and failed, must carry a reason and
  // no facts about a written target.
  const bool converted =
      e.State == TFileState::Converted || e.State == TFileState::ConvertedWithWarnings;
  // The set spans the whole log, so a number used on an earlier line is caught here, and the
  // summary check can rely on distinct numbers.
  if (!indices.insert(e.Index).second) return Contradiction(line, "n");
  if (converted != (e.Reason == TReason::None)) return Contradiction(line, "reason");
  if (!converted && (e.Unchanged || e.UpToDate || e.TargetDigest || e.Created))
    return Contradiction(line, "state");
  if (e.UpToDate && !e.Unchanged) return Contradiction(line, "up_to_date");
  if (converted && e.Target.empty()) return Contradiction(line, "target");
  // The same rule as TResult::Grade: warnings present and the state that announces them go
  // together, in both directions.
  if ((e.State == TFileState::ConvertedWithWarnings) != !e.Warnings.empty())
    return Contradiction(line, "warnings");
  if (!e.Backup.empty() || e.BackupDigest) {
    // A backup is made only of a target the run replaced, always as its .BAK.
    if (!e.Wrote() || e.Created || e.Backup != ToPath(ChangeExtSafe(FromPath(e.Target), u".BAK")))
      return Contradiction(line, "backup");
  }
  // A target the run wrote either replaced a file and has a backup, or was created and has none.
  // Both at once or neither is refused, because a restore chooses between removing and putting
  // back by Created.
  if (e.Wrote() && e.Backup.empty() != e.Created) return Contradiction(line, "created");
  // A target may be written once in a run; with two lines for it, a restore would have two digests
  // for one file.
  if (e.Wrote() && !written.insert(e.Target).second) return Contradiction(line, "target");
  return {};
}

}  // namespace

// ---- Text and paths.

std::string LogText(std::u16string_view s) {
  // Copies the text in runs and breaks them for two things only: a surrogate without its partner,
  // which UTF-8 cannot hold, and a backslash that would read back as an escape. Everything else
  // stays readable in the log.
  std::string out;
  out.reserve(s.size());
  size_t run = 0;  // start of the text not yet converted
  // Converts the text from run up to end. The caller then moves run past the character it wrote as
  // an escape.
  auto flush = [&](size_t end) {
    out += ToUtf8(s.substr(run, end - run));
    run = end;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    // A proper pair stays in the run whole, so ToUtf8 is never handed half of one.
    const bool pair = IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1]);
    if (pair) {
      ++i;
      continue;
    }
    if (IsSurrogate(c)) {
      flush(i);
      if (c >= 0xDC80 && c <= 0xDCFF) {
        out += "\\x";
        out += kHexDigits[(c >> 4) & 15];
        out += kHexDigits[c & 15];
      } else {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(c >> shift) & 15];
      }
      run = i + 1;
    } else if (c == u'\\') {
      // A backslash that would read as the start of an escape is one itself.
      const std::u16string_view rest = s.substr(i + 1);
      // rest[0] is the letter and the digits follow it, so n digits need n + 1 units.
      auto hexAt = [&](size_t n) {
        if (rest.size() < n + 1) return false;
        for (size_t k = 1; k <= n; ++k)
          if (HexDigit(rest[k]) < 0) return false;
        return true;
      };
      if ((!rest.empty() && rest[0] == u'x' && hexAt(2)) ||
          (!rest.empty() && rest[0] == u'u' && hexAt(4))) {
        // The text \x41 is written as \x5cx41 and reads back as a backslash followed by x41. A
        // backslash before other characters, as in C:\new, needs no escape and stays.
        flush(i);
        out += "\\x5c";
        run = i + 1;
      }
    }
  }
  flush(s.size());
  return out;
}

// Reverses LogText and refuses a text LogText would not have written, so that two different lines
// cannot mean the same name.
std::optional<std::u16string> LogTextOf(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t run = 0;
  for (size_t i = 0; i < text.size();) {
    // Scanning byte by byte is enough, since no byte of a longer UTF-8 sequence equals a
    // backslash.
    if (text[i] != '\\') {
      ++i;
      continue;
    }
    out += FromUtf8(text.substr(run, i - run));
    if (i + 1 < text.size() && text[i + 1] == 'x' && IsHexRun(text, i + 2, 2)) {
      const int v = HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]);
      // The value 5c is the escaped backslash and 80 to ff are the units 0xDC80 to 0xDCFF. Lower
      // values, such as \x41 for a plain letter, are never written and are refused.
      if (v == 0x5c)
        out += u'\\';
      else if (v >= 0x80)
        out += char16_t(0xDC00 + v);
      else
        return std::nullopt;
      i += 4;
    } else if (i + 1 < text.size() && text[i + 1] == 'u' && IsHexRun(text, i + 2, 4)) {
      int v = 0;
      for (size_t k = 0; k < 4; ++k) v = v * 16 + HexValue(text[i + 2 + k]);
      if (!IsSurrogate(char32_t(v))) return std::nullopt;
      out += char16_t(v);
      i += 6;
    } else {
      // A backslash that starts no escape stands for itself.
      out += u'\\';
      ++i;
    }
    run = i;
  }
  out += FromUtf8(text.substr(run));
  // Only the one spelling a writer gives reads back: the escapes above, nothing else.
  if (LogText(out) != text) return std::nullopt;
  return out;
}

// An empty path gives an empty text, which RelPath accepts where the caller allows it.
std::string LogPathText(const fs::path& relative) {
  std::string out;
  for (const fs::path& part : relative) {
    if (!out.empty()) out += '/';
    out += LogText(FromPath(part));
  }
  return out;
}

// Splits at '/' and checks each piece after decoding it, so an escape cannot bring in a character
// the checks have not seen. One bad piece refuses the whole path.
std::optional<fs::path> LogPathOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  fs::path out;
  for (size_t start = 0;;) {
    const size_t slash = text.find('/', start);
    const std::string_view piece = text.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    std::optional<std::u16string> name = LogTextOf(piece);
    // Empty pieces rule out a leading, trailing or doubled '/', and refusing "." and ".." keeps
    // the path from climbing out of its folder.
    if (!name || name->empty() || *name == u"." || *name == u"..") return std::nullopt;
    for (char16_t c : *name) {
      if (c == u'\0' || c == u'/') return std::nullopt;
      // Where '\' is the delimiter it would split the piece further, and ':' can name a drive, so
      // neither may be part of a name there.
      if (PathDelimiter() == u'\\' && (c == u'\\' || c == u':')) return std::nullopt;
    }
    // The piece must convert without loss and be a single name. A root in it matters most, because
    // appending a rooted path replaces what was gathered so far.
    const fs::path part = ToPath(*name);
    if (FromPath(part) != *name || part.has_root_path() || part.filename() != part)
      return std::nullopt;
    out /= part;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// Gives an empty text for TReason::None, so LogFileLine tests for that first.
std::string_view ReasonCode(TReason reason) { return CodeOf(kReasons, reason); }
std::string_view StateCode(TFileState state) { return CodeOf(kStates, state); }
std::string_view RestoreActionCode(TRestoreAction action) { return CodeOf(kActions, action); }

// ---- Lines.

std::string LogHeaderLine(const TLogHeader& h) {
  // The JSON type keeps insertion order, so fields appear in the log in the order assigned here,
  // type first.
  Json j;
  j["type"] = "header";
  j["format"] = kRunLogFormat;
  j["kind"] = h.Kind == TLogKind::Convert ? "convert" : "restore";
  j["program"] = h.Program;
  j["start"] = h.Start;
  j["destination"] = PathJson(h.Destination);
  j["destination_id"] = {{"device", h.DestinationId.Device}, {"file", h.DestinationId.File}};
  // Writes the fields ReadHeader expects for this kind; adding one means taking it there too.
  if (h.Kind == TLogKind::Convert) {
    j["rules"] = RulesJson(h.Rules);
    j["write_version"] = h.WriteVersion;
    j["backups"] = h.BackupGenerations;
    j["resume"] = h.Resume;
  } else {
    j["restores"] = PathJson(h.Restores);
  }
  return Line(j);
}

std::string LogFileLine(const TLogFile& e) {
  // Each field is written for every file, with null or an empty list where there is nothing, since
  // the reader refuses a line that lacks one.
  Json j;
  j["type"] = "file";
  j["n"] = e.Index;
  j["source"] = PathJson(e.Source);
  j["source_stamp"] = e.SourceStamp
                          ? Json{{"size", e.SourceStamp->Size}, {"time", e.SourceStamp->Time}}
                          : Json(nullptr);
  // Empty for a file that got no target, which CheckFile accepts only when the file was not
  // converted.
  j["target"] = RelJson(e.Target);
  j["state"] = StateCode(e.State);
  j["reason"] = e.Reason == TReason::None ? Json(nullptr) : Json(ReasonCode(e.Reason));
  j["detail"] = DetailJson(e.Detail);
  j["unchanged"] = e.Unchanged;
  j["up_to_date"] = e.UpToDate;
  j["version"] = e.Version;
  j["written_version"] = e.WrittenVersion;
  Json fonts = Json::array();
  for (const TFontChange& c : e.Fonts)
    fonts.push_back({{"from", TextJson(c.From)}, {"to", TextJson(c.To)}, {"texts", c.Texts}});
  j["fonts"] = std::move(fonts);
  j["kept"] = e.Kept;
  Json warnings = Json::array();
  for (const TFileWarning& w : e.Warnings)
    warnings.push_back({{"code", CodeOf(kWarnings, w.Code)}, {"font", TextJson(w.Detail)}});
  j["warnings"] = std::move(warnings);
  j["backup"] = e.Backup.empty() ? Json(nullptr) : RelJson(e.Backup);
  j["backup_digest"] = DigestJson(e.BackupDigest);
  j["target_digest"] = DigestJson(e.TargetDigest);
  j["created"] = e.Created;
  return Line(j);
}

std::string LogRestoreLine(const TLogRestore& r) {
  Json j;
  j["type"] = "restore";
  // n numbers the lines of this log, while of is the number of the line in the log being restored.
  j["n"] = r.Index;
  j["of"] = r.Of;
  j["target"] = RelJson(r.Target);
  j["action"] = RestoreActionCode(r.Action);
  j["backup"] = r.Backup.empty() ? Json(nullptr) : RelJson(r.Backup);
  j["error"] = ErrorJson(r.Error);
  return Line(j);
}

std::string LogSummaryLine(const TLogSummary& s) {
  Json j;
  j["type"] = "summary";
  // Counts the file or restore lines, without the header and the summary itself; ParseRunLog
  // compares it with what it read.
  j["lines"] = s.Lines;
  j["cancelled"] = s.Cancelled;
  j["end"] = s.End;
  return Line(j);
}

TLogRead ParseRunLog(std::string_view text) {
  // Reads line by line and returns at the first fault, with the log holding what came before it.
  // Callers must test the result's Ok before using the log.
  TLogRead read;
  TRunLog& log = read.Log;
  TLogFault& fault = read.Fault;
  // Only whole lines count; a last one without its line end is a write cut short.
  const size_t end = text.rfind('\n');
  // Cut just after the last line feed, so the search for a line's end below always finds one. For
  // "h\nf\npart", end is 3, whole is the first 4 characters and the log is torn.
  const std::string_view whole =
      end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  log.Torn = whole.size() < text.size();
  if (whole.empty()) {
    fault.Problem = TLogFault::TProblem::Empty;
    return read;
  }
  std::set<size_t> indices;
  std::set<fs::path> targets;
  size_t lineNo = 0;
  for (size_t at = 0; at < whole.size();) {
    const size_t nl = whole.find('\n', at);
    const std::string_view line = whole.substr(at, nl - at);
    at = nl + 1;
    ++lineNo;
    Json j;
    if (!ParseObject(line, j)) {
      // A first line that is no JSON object suggests another sort of file; further down it means a
      // damaged log.
      fault = {
          lineNo == 1 ? TLogFault::TProblem::NotLog : TLogFault::TProblem::NotJson, lineNo, {}, {}};
      return read;
    }
    // The header comes first because its kind decides which lines are accepted after it.
    if (lineNo == 1) {
      if (!ReadHeader(j, log.Header, fault)) return read;
      continue;
    }
    if (log.Summary) {
      fault = {TLogFault::TProblem::AfterSummary, lineNo, {}, {}};
      return read;
    }
    Fields f(j, lineNo, fault);
    std::string type;
    if (!f.String("type", type)) return read;
    if (type == "summary") {
      TLogSummary s;
      if (!ReadSummary(f, s)) return read;
      // Compared with the lines of the header's kind, so a log that lost whole lines before its
      // summary is refused.
      const size_t lines =
          log.Header.Kind == TLogKind::Convert ? log.Files.size() : log.Restores.size();
      if (s.Lines != lines) {
        fault = Contradiction(lineNo, "lines");
        return read;
      }
      // Every line of the run is there, numbered 0 to lines - 1.
      if (!indices.empty() && *indices.rbegin() >= lines) {
        fault = Contradiction(lineNo, "lines");
        return read;
      }
      log.Summary = std::move(s);
    } else if (type == "file" && log.Header.Kind == TLogKind::Convert) {
      TLogFile e;
      if (!ReadFileLine(f, e)) return read;
      if (TLogFault c = CheckFile(e, lineNo, indices, targets);
          c.Problem != TLogFault::TProblem::None) {
        fault = std::move(c);
        return read;
      }
      // Kept in the order of the file, whose numbers need not rise; RestoreRun sorts them by
      // Index.
      log.Files.push_back(std::move(e));
    } else if (type == "restore" && log.Header.Kind == TLogKind::Restore) {
      TLogRestore r;
      if (!ReadRestoreLine(f, r)) return read;
      if (!indices.insert(r.Index).second) {
        fault = Contradiction(lineNo, "n");
        return read;
      }
      log.Restores.push_back(std::move(r));
    } else {
      // Covers unknown types, a second header, and lines belonging to the other kind of log.
      f.Bad("type");
      return read;
    }
  }
  // A piece cut short after the summary is still something after the summary, and its number is
  // one past the last whole line. Without a summary a torn end is no fault: it is what a killed
  // run leaves, and Torn reports it.
  if (log.Summary && log.Torn) fault = {TLogFault::TProblem::AfterSummary, lineNo + 1, {}, {}};
  return read;
}

TLogRead ReadRunLog(const fs::path& path) {
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  std::error_code error;
  TLogRead read;
  // The limit passed is one byte above the largest log accepted, so a log of exactly that size can
  // still be told from a larger one.
  if (!ReadFileBytes(path, bytes, size, kMaxRunLogBytes + 1, &error)) {
    read.Fault = {TLogFault::TProblem::Unreadable, 0, {}, error};
    return read;
  }
  if (size > kMaxRunLogBytes) {
    read.Fault = {TLogFault::TProblem::TooLarge, 0, {}, {}};
    return read;
  }
  return ParseRunLog(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// ---- Names and the writer.

namespace {

// Drops the sign and pads with zeros on the left: 7 in width 2 gives 07, -30 gives 30. A number
// wider than width is kept whole.
std::string Digits(int n, int width) {
  std::string s = std::to_string(n < 0 ? -n : n);
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), '0');
  return s;
}

}  // namespace

std::string LocalTimeText() {
  const TLocalTime t = LocalTimeNow();
  // Division and remainder both carry the sign of the offset, and Digits drops it, so the sign is
  // written once. An offset of -210 gives -3 and -30, written as -03:30.
  const int offset = t.OffsetMinutes;
  return Digits(t.Year, 4) + "-" + Digits(t.Month, 2) + "-" + Digits(t.Day, 2) + "T" +
         Digits(t.Hour, 2) + ":" + Digits(t.Minute, 2) + ":" + Digits(t.Second, 2) + "." +
         Digits(t.Millisecond, 3) + (offset < 0 ? "-" : "+") + Digits(offset / 60, 2) + ":" +
         Digits(offset % 60, 2);
}

// The first attempt adds no number and the second adds -2. The clock is read on each call, so a
// later attempt may also carry a later time. IsRunLogName must accept whatever is built here.
fs::path RunLogName(bool restore, int attempt) {
  const TLocalTime t = LocalTimeNow();
  std::string name = "zumelto-" + Digits(t.Year, 4) + Digits(t.Month, 2) + Digits(t.Day, 2) + "-" +
                     Digits(t.Hour, 2) + Digits(t.Minute, 2) + Digits(t.Second, 2);
  if (attempt > 0) name += "-" + std::to_string(attempt + 1);
  if (restore) name += "-restore";
  return fs::path(name + ".log.jsonl");
}

bool IsRunLogName(const fs::path& name) {
  const std::string s = PathUtf8(name);
  constexpr std::string_view kHead = "zumelto-", kTail = ".log.jsonl";
  // The 15 characters are eight date digits, a hyphen and six time digits. Testing the length
  // first keeps head, stamp and tail from overlapping.
  if (s.size() < kHead.size() + 15 + kTail.size() || s.compare(0, kHead.size(), kHead) != 0 ||
      s.compare(s.size() - kTail.size(), kTail.size(), kTail) != 0)
    return false;
  const std::string_view stamp(s.data() + kHead.size(), 15);
  // Checks the form only: position 8 is the hyphen and the others are digits, whether or not they
  // make a real date.
  for (size_t i = 0; i < stamp.size(); ++i)
    if (i == 8 ? stamp[i] != '-' : (stamp[i] < '0' || stamp[i] > '9')) return false;
  std::string_view rest(s.data() + kHead.size() + 15, s.size() - kHead.size() - 15 - kTail.size());
  // The ending is taken off before the number, as RunLogName puts it last: "-2-restore" leaves
  // "-2". Logs of restores pass as well, so LastRunLog still looks at the kind in the header.
  if (rest.size() >= 8 && rest.substr(rest.size() - 8) == "-restore") rest.remove_suffix(8);
  if (rest.empty()) return true;
  // What remains must be a hyphen with at least one digit after it.
  if (rest.size() < 2 || rest[0] != '-') return false;
  return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Starts the record Discard later checks against: which file was made and how many bytes went into
// it. Returns true so that the creating methods can end with it.
bool TRunLogWriter::Made(const fs::path& path) {
  path_ = path;
  written_ = 0;
  GetFileIdentity(path, made_);
  return true;
}

bool TRunLogWriter::CreateIn(const fs::path& folder, bool restore, std::error_code* error) {
  std::error_code last;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path path = folder / RunLogName(restore, attempt);
    if (file_.Create(path, &last)) return Made(path);
    // A taken name is the one failure another name can cure; anything else ends the search at once
    // and is reported.
    if (last != std::errc::file_exists) break;
  }
  if (error) *error = last;
  return false;
}

bool TRunLogWriter::CreateAt(const fs::path& path, std::error_code* error) {
  if (!file_.Create(path, error)) return false;
  return Made(path);
}

// The lock keeps lines from different threads whole. After the first failure nothing more is
// appended, so a line cut short stays the last thing in the file, where ParseRunLog takes it as a
// torn end.
bool TRunLogWriter::Write(std::string_view lines) {
  std::lock_guard lock(mutex_);
  if (error_) return false;
  if (!file_.Append(lines, &error_)) {
    // Makes sure a failure leaves an error behind, since later calls look at error_ to know that
    // the log has stopped.
    if (!error_) error_ = std::make_error_code(std::errc::io_error);
    return false;
  }
  // Counts successful appends only; Discard compares the sum with the size of the file.
  written_ += lines.size();
  return true;
}

void TRunLogWriter::Discard() {
  std::lock_guard lock(mutex_);
  // Closed before the removal, as Windows can refuse to delete a file that is still open.
  file_.Close();
  TFileIdentity now;
  TFileStamp stamp;
  // The path may meanwhile lead to something else, so the file is removed only when it is no link,
  // is the one created here and has exactly the size written.
  if (!IsLinkEntry(path_) && GetFileIdentity(path_, now) && now == made_ &&
      GetFileStamp(path_, stamp) && stamp.Size == written_) {
    std::error_code ec;
    fs::remove(path_, ec);
  }
}

std::error_code TRunLogWriter::Error() const {
  // Write may be setting the error in another thread.
  std::lock_guard lock(mutex_);
  return error_;
}

bool TRunLogWriter::Close() {
  std::lock_guard lock(mutex_);
  // A repeated call, or one on a log never created, does nothing and reports whether an error was
  // recorded.
  if (!file_.IsOpen()) return !error_;
  // An earlier failure makes syncing pointless. The second test of error_ reads it after Sync, to
  // fill in a code when Sync failed without giving one.
  if (!error_ && !file_.Sync(&error_) && !error_)
    error_ = std::make_error_code(std::errc::io_error);
  // Closed whether or not syncing worked; the result tells the caller if the lines reached the
  // disk.
  file_.Close();
  return !error_;
}

}  // namespace zumelto
