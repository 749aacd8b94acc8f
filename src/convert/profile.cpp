/*
 * Turns JSON text into a conversion profile and back, and reads plain "old;new" lists into font
 * pairs. ParseProfile first lets the JSON library build a tree while a callback looks for repeated
 * keys, then the Read functions walk that tree and fill a local TProfile. A value they cannot take
 * goes to Refuse, whose exception ParseProfile turns into the caller's TProfileFault. ProfileText
 * writes the keys in spellings the readers accept, so the two sides have to change together.
 */
#include "convert/profile.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <vector>

#include "util/encoding.h"
#include "util/filebuf.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {

namespace {

using Json = nlohmann::ordered_json;
using TProblem = TProfileFault::TProblem;

// Where reading stopped, thrown inside the reader only.
struct Refused {
  TProfileFault fault;
};

// Ends the reading from any depth, so the readers need no error returns. Call it only beneath the
// try block in ParseProfile that catches Refused.
[[noreturn]] void Refuse(TProblem problem, std::string key, std::u16string text = {}) {
  TProfileFault f;
  f.Problem = problem;
  f.Key = std::move(key);
  f.Text = std::move(text);
  throw Refused{std::move(f)};
}

std::u16string TextOf(const Json& j) {
  // A string is shown as its bare text, anything else in its JSON form, such as true or 5.
  return j.is_string() ? FromUtf8(j.get_ref<const std::string&>()) : FromUtf8(j.dump());
}

const std::string& Str(const Json& j, const std::string& key) {
  if (!j.is_string()) Refuse(TProblem::WrongType, key, TextOf(j));
  return j.get_ref<const std::string&>();
}
std::u16string Font(const Json& j, const std::string& key) {
  // Stripped before any caller looks at the name, so the tests for a duplicate or a leading "@"
  // see the text that is kept.
  return StripControlChars(FromUtf8(Str(j, key)));
}
bool Bool(const Json& j, const std::string& key) {
  if (!j.is_boolean()) Refuse(TProblem::WrongType, key, TextOf(j));
  return j.get<bool>();
}
const Json& Object(const Json& j, const std::string& key) {
  if (!j.is_object()) Refuse(TProblem::WrongType, key, TextOf(j));
  return j;
}
const Json& Array(const Json& j, const std::string& key) {
  if (!j.is_array()) Refuse(TProblem::WrongType, key, TextOf(j));
  return j;
}
// The JSON pointer token of key.
std::string Token(const std::string& key) {
  std::string t;
  // Escaping goes character by character, so the "~" that a "/" brings in is not escaped again:
  // "a/b~c" becomes "a~1b~0c".
  for (char c : key) t += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
  return t;
}
// j has to be an object already; at is its JSON pointer without a trailing slash, "" for the top
// level.
void OnlyKeys(const Json& j, const std::string& at, std::initializer_list<std::string_view> keys) {
  for (const auto& [k, v] : j.items())
    if (std::find(keys.begin(), keys.end(), k) == keys.end())
      Refuse(TProblem::UnknownKey, at + "/" + Token(k), FromUtf8(k));
}

// "0".."15" or one hexadecimal digit, as the command line takes a group or layer.
int LayerIndex(std::string_view t) {
  if (t.size() == 1) {
    const char c = t[0];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }
  // Two characters serve for 10 to 15 only: "12" gives 10 + 2 = 12, while "07" and "16" give -1.
  if (t.size() == 2 && t[0] == '1' && t[1] >= '0' && t[1] <= '5') return 10 + (t[1] - '0');
  return -1;
}
int ColourNumber(std::string_view t) {
  // Refusing a leading zero leaves each colour one spelling, and the limit of three digits keeps n
  // below 1000.
  if (t.empty() || t.size() > 3 || (t.size() > 1 && t[0] == '0')) return -1;
  int n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return PenColourIndex(n) >= 0 ? n : -1;
}
const char kHex[] = "0123456789ABCDEF";

// The code points of s, surrogate pairs joined.
std::vector<char32_t> CodePoints(std::u16string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      // D842 DFB7 gives 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7. A surrogate without its partner
      // skips this step and stays a code point of its own.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}
std::u16string FromCodePoint(char32_t c) {
  if (c < 0x10000) return std::u16string(1, char16_t(c));
  c -= 0x10000;
  return {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
}

void ReadPairs(const Json& j, TConvSettings& s) {
  const std::string at = "/rules/pairs";
  // A list in the profile replaces the pairs s holds instead of adding to them.
  s.FontPairs.clear();
  for (size_t i = 0; i < Array(j, at).size(); ++i) {
    const std::string here = at + "/" + std::to_string(i);
    const Json& pair = Object(j[i], here);
    OnlyKeys(pair, here, {"from", "to"});
    if (!pair.contains("from")) Refuse(TProblem::WrongType, here + "/from");
    // A pair without "to" gets an empty Dest, the same as one with "to": "".
    TFontPair p{Font(pair["from"], here + "/from"),
                pair.contains("to") ? Font(pair["to"], here + "/to") : std::u16string()};
    if (!TFontPair::CanBeSource(p.Source)) Refuse(TProblem::BadSource, here + "/from", p.Source);
    for (const TFontPair& q : s.FontPairs)
      if (q.Source == p.Source) Refuse(TProblem::DuplicatePair, here + "/from", p.Source);
    s.FontPairs.push_back(std::move(p));
  }
}

// Fills only the entries the object names; the others keep their value. index turns a key into a
// position, or -1 when it is malformed. The table's own size is the upper bound, so it has to be
// sized before this call.
void ReadTable(const Json& j, const std::string& at, std::vector<std::u16string>& table,
               int (*index)(std::string_view)) {
  for (const auto& [k, v] : Object(j, at).items()) {
    const int i = index(k);
    if (i < 0 || size_t(i) >= table.size())
      Refuse(TProblem::BadIndex, at + "/" + Token(k), FromUtf8(k));
    table[size_t(i)] = Font(v, at + "/" + Token(k));
  }
}
int GroupKey(std::string_view k) { return LayerIndex(k); }
// The position is group * 16 + layer: "A-3" gives 10 * 16 + 3 = 163, and "F-F" gives 255. A second
// dash stays in the layer part, where LayerIndex refuses it.
int LayerKey(std::string_view k) {
  const size_t dash = k.find('-');
  if (dash == std::string_view::npos) return -1;
  const int g = LayerIndex(k.substr(0, dash)), l = LayerIndex(k.substr(dash + 1));
  return g < 0 || l < 0 ? -1 : g * 16 + l;
}
int ColourKey(std::string_view k) {
  // ColourNumber returns the colour's number, not its place in FontCol, so PenColourIndex is asked
  // once more.
  const int n = ColourNumber(k);
  return n < 0 ? -1 : PenColourIndex(n);
}

// Each member is read only after contains() has found it: j is const, and operator[] on a const
// nlohmann object must not be given a missing key. An absent key leaves its field of p as the
// caller set it.
void ReadRules(const Json& j, TProfile& p) {
  const std::string at = "/rules";
  Object(j, at);
  OnlyKeys(j, at,
           {"mode", "pairs", "other", "groups", "layers", "colors", "dimensions", "blocks",
            "write_version"});
  TConvSettings& s = p.Rules;
  if (j.contains("mode")) {
    const std::string& name = Str(j["mode"], at + "/mode");
    const auto row = std::find_if(kRuleModes.begin(), kRuleModes.end(),
                                  [&](const TRuleModeRow& r) { return r.CliName == name; });
    if (row == kRuleModes.end()) Refuse(TProblem::UnknownMode, at + "/mode", FromUtf8(name));
    s.Mode = row->Mode;
  }
  // Every table is read, whatever the mode, as the settings file keeps them all: the mode
  // says which one the conversion follows.
  struct Table {
    const char* key;
    std::vector<std::u16string> TConvSettings::*table;
    int (*index)(std::string_view);
  };
  for (const Table& t : {Table{"groups", &TConvSettings::FontGLay, GroupKey},
                         Table{"layers", &TConvSettings::FontLay, LayerKey},
                         Table{"colors", &TConvSettings::FontCol, ColourKey}})
    if (j.contains(t.key)) ReadTable(j[t.key], at + "/" + t.key, s.*t.table, t.index);
  if (j.contains("pairs")) ReadPairs(j["pairs"], s);
  if (j.contains("other")) s.FontOther = Font(j["other"], at + "/other");
  if (j.contains("dimensions")) s.Dimensions = Bool(j["dimensions"], at + "/dimensions");
  if (j.contains("blocks")) s.Blocks = Bool(j["blocks"], at + "/blocks");
  if (j.contains("write_version")) {
    const Json& v = j["write_version"];
    // To the JSON library 600.0 is a floating-point number, so it is refused here. The range test
    // that follows comes before the cast to int, which therefore cannot lose anything.
    if (!v.is_number_integer()) Refuse(TProblem::WrongType, at + "/write_version", TextOf(v));
    const int64_t n = v.get<int64_t>();
    if (n != 0 && (n < 220 || n > 700))
      Refuse(TProblem::BadVersion, at + "/write_version", TextOf(v));
    p.WriteVersion = int(n);
  }
}

void ReadStandard(const Json& j, TStandard& st) {
  const std::string at = "/standard";
  Object(j, at);
  OnlyKeys(j, at, {"allowed_fonts", "forbidden_characters", "vertical_fonts"});
  if (j.contains("allowed_fonts")) {
    const Json& a = Array(j["allowed_fonts"], at + "/allowed_fonts");
    for (size_t i = 0; i < a.size(); ++i)
      st.AllowedFonts.push_back(Font(a[i], at + "/allowed_fonts/" + std::to_string(i)));
  }
  if (j.contains("forbidden_characters")) {
    const Json& a = Array(j["forbidden_characters"], at + "/forbidden_characters");
    for (size_t i = 0; i < a.size(); ++i) {
      const std::string here = at + "/forbidden_characters/" + std::to_string(i);
      const std::u16string text = FromUtf8(Str(a[i], here));
      const std::vector<char32_t> cps = CodePoints(text);
      // "A" is one code point and gives the range A to A; "A-C" is three and gives A to C. "AB"
      // and the reversed "C-A" end in the refusal. Counting code points instead of UTF-16 units
      // lets a character above U+FFFF stand at either end.
      if (cps.size() == 1) {
        st.Forbidden.push_back({cps[0], cps[0]});
      } else if (cps.size() == 3 && cps[1] == U'-' && cps[0] <= cps[2]) {
        st.Forbidden.push_back({cps[0], cps[2]});
      } else {
        Refuse(TProblem::BadRange, here, text);
      }
    }
  }
  if (j.contains("vertical_fonts")) {
    for (const auto& [k, v] : Object(j["vertical_fonts"], at + "/vertical_fonts").items()) {
      const std::string here = at + "/vertical_fonts/" + Token(k);
      std::u16string form = Font(v, here);
      if (form.empty() || form[0] != u'@') Refuse(TProblem::BadVertical, here, form);
      st.Vertical.push_back({StripControlChars(FromUtf8(k)), std::move(form)});
    }
  }
}

// The line of byte offset at in text, 1-based.
size_t LineAt(std::string_view text, size_t at) {
  return 1 + size_t(std::count(text.begin(), text.begin() + std::min(at, text.size()), '\n'));
}

}  // namespace

bool TStandard::AllowsFont(std::u16string_view font) const {
  return AllowedFonts.empty() ||
         std::find(AllowedFonts.begin(), AllowedFonts.end(), font) != AllowedFonts.end();
}

char32_t TStandard::FirstForbidden(std::u16string_view text) const {
  if (Forbidden.empty()) return 0;
  // The text is the outer loop, so of several hits the one earliest in text is returned, whatever
  // the order of the ranges.
  for (char32_t c : CodePoints(text))
    for (const auto& [lo, hi] : Forbidden)
      if (c >= lo && c <= hi) return c;
  return 0;
}

bool ParseProfile(std::string_view text, TProfile& profile, TProfileFault& fault) {
  fault = {};
  if (text.size() > kMaxProfileBytes) {
    fault.Problem = TProblem::TooLarge;
    return false;
  }
  // Duplicate keys are refused: JSON readers differ on which one they keep.
  std::vector<std::set<std::string>> open;
  std::string duplicate;
  // open holds one set of keys for each object still being read, the innermost last, so "from" may
  // stand in every pair but not twice in one. The callback always returns true, which makes the
  // library keep every value; a duplicate is only noted, and a syntax error further on is reported
  // in its place.
  const auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) open.emplace_back();
    if (event == Json::parse_event_t::object_end && !open.empty()) open.pop_back();
    if (event == Json::parse_event_t::key && !open.empty() && duplicate.empty() &&
        !open.back().insert(parsed.get<std::string>()).second)
      duplicate = parsed.get<std::string>();
    return true;
  };
  Json j;
  try {
    j = Json::parse(text.begin(), text.end(), watch);
  } catch (const Json::parse_error& e) {
    fault.Problem = TProblem::Syntax;
    // e.byte counts from 1 and LineAt takes an offset from 0, hence the minus one.
    fault.Line = LineAt(text, e.byte > 0 ? e.byte - 1 : 0);
    return false;
  } catch (const Json::exception&) {
    // A number too large for any type (1e999999): no JSON this program can read, and the
    // reader does not tell where.
    fault.Problem = TProblem::Syntax;
    return false;
  }
  if (!duplicate.empty()) {
    fault.Problem = TProblem::DuplicateKey;
    fault.Key = "/" + Token(duplicate);
    fault.Text = FromUtf8(duplicate);
    // The line of its second appearance.
    const std::string quoted = "\"" + duplicate + "\"";
    // When the key is not found twice in this quoted form, for instance because one of the two is
    // spelt with an escape, Line stays 0.
    const size_t first = text.find(quoted);
    const size_t second = first == std::string_view::npos ? first : text.find(quoted, first + 1);
    if (second != std::string_view::npos) fault.Line = LineAt(text, second);
    return false;
  }
  try {
    if (!j.is_object() || !j.contains("zumelto_profile") ||
        !j["zumelto_profile"].is_number_integer())
      Refuse(TProblem::NotProfile, "/zumelto_profile");
    // The version is judged before the keys, so a profile of a later version is reported as that
    // and not for a key unknown here.
    const int64_t version = j["zumelto_profile"].get<int64_t>();
    if (version > kProfileVersion)
      Refuse(TProblem::NewerVersion, "/zumelto_profile", TextOf(j["zumelto_profile"]));
    if (version < 1) Refuse(TProblem::NotProfile, "/zumelto_profile", TextOf(j["zumelto_profile"]));
    OnlyKeys(j, "", {"zumelto_profile", "name", "rules", "standard"});
    // Filled aside and moved into profile only after every part has been read, so a refusal
    // half-way leaves the caller's profile untouched.
    TProfile p;
    // A profile's rules start where the command line's do: nothing changes but what it
    // names.
    p.Rules.FontOther.clear();
    if (j.contains("name")) p.Name = StripControlChars(FromUtf8(Str(j["name"], "/name")));
    if (j.contains("rules")) ReadRules(j["rules"], p);
    if (j.contains("standard")) ReadStandard(j["standard"], p.Standard);
    profile = std::move(p);
    return true;
  } catch (Refused& r) {
    fault = std::move(r.fault);
    // The line of the key refused, where its last token is found quoted in the text (an
    // array's index is not, and gives no line).
    const size_t slash = fault.Key.rfind('/');
    const std::string last = slash == std::string::npos ? fault.Key : fault.Key.substr(slash + 1);
    const size_t at = last.empty() ? std::string_view::npos : text.find("\"" + last + "\"");
    if (at != std::string_view::npos) fault.Line = LineAt(text, at);
    return false;
  }
}

bool LoadProfile(const std::filesystem::path& file, TProfile& profile, TProfileFault& fault) {
  fault = {};
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  std::error_code error;
  if (!ReadFileBytes(file, bytes, size, kMaxProfileBytes + 1, &error)) {
    fault.Problem = TProblem::Unreadable;
    fault.Error = error;
    return false;
  }
  // A BOM counts towards the limit here, while ParseProfile measures the text without it.
  if (size > kMaxProfileBytes) {
    fault.Problem = TProblem::TooLarge;
    return false;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a BOM an editor added
  return ParseProfile(text, profile, fault);
}

std::string ProfileText(const TProfile& p) {
  const TConvSettings& s = p.Rules;
  // ordered_json keeps keys in the order they are set, so the order of these statements is the
  // order a person finds in the file.
  Json rules;
  rules["mode"] = std::string(RuleModeRow(s.Mode).CliName);
  Json pairs = Json::array();
  for (const TFontPair& pair : s.FontPairs)
    pairs.push_back({{"from", ToUtf8(pair.Source)}, {"to", ToUtf8(pair.Dest)}});
  rules["pairs"] = pairs;
  rules["other"] = ToUtf8(s.FontOther);
  // The tables with the entries that say something; an entry left out keeps its texts'
  // fonts.
  Json groups = Json::object(), layers = Json::object(), colours = Json::object();
  for (int g = 0; g < kFontGLayN; ++g)
    if (!s.FontGLay[size_t(g)].empty())
      groups[std::string(1, kHex[g])] = ToUtf8(s.FontGLay[size_t(g)]);
  // The reverse of LayerKey: 163 gives 163 / 16 = 10 and 163 % 16 = 3, written "A-3".
  for (int i = 0; i < kFontLayN; ++i)
    if (!s.FontLay[size_t(i)].empty())
      layers[std::string{kHex[i / 16], '-', kHex[i % 16]}] = ToUtf8(s.FontLay[size_t(i)]);
  // Walks the colour numbers, not the table's positions, because the number is the key. Numbers
  // for which PenColourIndex gives a negative index are passed over.
  for (int c = 1; c <= 356; ++c) {
    const int i = PenColourIndex(c);
    if (i >= 0 && !s.FontCol[size_t(i)].empty())
      colours[std::to_string(c)] = ToUtf8(s.FontCol[size_t(i)]);
  }
  rules["groups"] = groups;
  rules["layers"] = layers;
  rules["colors"] = colours;
  rules["dimensions"] = s.Dimensions;
  rules["blocks"] = s.Blocks;
  rules["write_version"] = p.WriteVersion;

  Json standard;
  Json allowed = Json::array();
  for (const auto& f : p.Standard.AllowedFonts) allowed.push_back(ToUtf8(f));
  standard["allowed_fonts"] = allowed;
  Json forbidden = Json::array();
  // A range with equal ends is written as the single character, which ReadStandard reads back as
  // the same range.
  for (const auto& [lo, hi] : p.Standard.Forbidden)
    forbidden.push_back(
        ToUtf8(lo == hi ? FromCodePoint(lo) : FromCodePoint(lo) + u"-" + FromCodePoint(hi)));
  standard["forbidden_characters"] = forbidden;
  Json vertical = Json::object();
  for (const auto& [font, form] : p.Standard.Vertical) vertical[ToUtf8(font)] = ToUtf8(form);
  standard["vertical_fonts"] = vertical;

  Json j;
  j["zumelto_profile"] = kProfileVersion;
  j["name"] = ToUtf8(p.Name);
  j["rules"] = rules;
  j["standard"] = standard;
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool SaveProfile(const std::filesystem::path& file, const TProfile& profile,
                 std::error_code* error) {
  const std::string text = ProfileText(profile);
  return WriteFileAtomic(
      file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), {}, error);
}

TProfile ProfileOfSettings(const TSettingsFile& settings, std::u16string name) {
  TProfile p;
  p.Name = std::move(name);
  // WriteVersion and Standard keep their defaults: 0, and a standard that restricts nothing.
  p.Rules = settings.Conv;
  return p;
}

bool ParseMappingList(std::string_view text, std::vector<TFontPair>& pairs, TProfileFault& fault) {
  fault = {};
  if (text.size() > kMaxProfileBytes) {
    fault.Problem = TProblem::TooLarge;
    return false;
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // UTF-8 when every sequence is; else the files of Japanese Windows programs: Shift-JIS.
  bool utf8 = true;
  // In Shift-JIS a name such as "ＭＳ 明朝" begins with the byte 0x82, which cannot start a UTF-8
  // sequence, so one such name settles the question. Plain ASCII passes as UTF-8.
  for (std::string_view rest = text; !rest.empty();) {
    const Utf8Sequence seq = DecodeUtf8Sequence(rest);
    if (!seq.valid) {
      utf8 = false;
      break;
    }
    rest.remove_prefix(seq.length);
  }
  const std::u16string all =
      utf8 ? FromUtf8(text)
           : AnsiBytesToStr(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  std::vector<TFontPair> out;
  size_t line = 0;
  // Runs once even for an empty text, which gives no pairs and counts as success. A last line
  // without a newline ends at all.size(), where the breaks below leave the loop.
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find(u'\n', start);
    if (end == std::u16string::npos) end = all.size();
    std::u16string_view l(all.data() + start, end - start);
    ++line;
    start = end + 1;
    // The "\r" of a CRLF line end has to go before trim, which does not drop it and would stop at
    // it.
    if (!l.empty() && l.back() == u'\r') l.remove_suffix(1);
    const auto trim = [](std::u16string_view v) {
      while (!v.empty() && (v.front() == u' ' || v.front() == u'\t' || v.front() == u'\u3000'))
        v.remove_prefix(1);
      while (!v.empty() && (v.back() == u' ' || v.back() == u'\t' || v.back() == u'\u3000'))
        v.remove_suffix(1);
      return v;
    };
    const std::u16string_view t = trim(l);
    if (t.empty() || t[0] == u'#' || t[0] == u';') {
      if (end == all.size()) break;
      continue;
    }
    const size_t semi = t.find(u';');
    // Returns false, so that one return statement both fills in the fault and ends the function,
    // with pairs left as it was.
    const auto refuse = [&](TProblem problem, std::u16string_view what) {
      fault.Problem = problem;
      fault.Line = line;
      fault.Text = std::u16string(what);
      return false;
    };
    // Exactly one ";" may stand in the line: "A;B" passes, "A" and "A;B;C" do not. "A;" passes
    // this test too and gives an empty Dest.
    if (semi == std::u16string_view::npos || t.find(u';', semi + 1) != std::u16string_view::npos)
      return refuse(TProblem::MappingLine, t);
    TFontPair p{StripControlChars(std::u16string(trim(t.substr(0, semi)))),
                StripControlChars(std::u16string(trim(t.substr(semi + 1))))};
    if (p.Source.empty() || !TFontPair::CanBeSource(p.Source))
      return refuse(TProblem::BadSource, t);
    for (const TFontPair& q : out)
      if (q.Source == p.Source) return refuse(TProblem::DuplicatePair, p.Source);
    out.push_back(std::move(p));
    if (end == all.size()) break;
  }
  // Reached only when no line was refused; the new list replaces the caller's pairs and is not
  // added to them.
  pairs = std::move(out);
  return true;
}

}  // namespace zumelto
