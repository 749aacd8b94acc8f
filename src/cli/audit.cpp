// zumelto-cli audit and profile: the fonts of an archive checked against a profile, and
// profiles made from what an office has.
#include "cli/audit.h"

#include <CLI/CLI.hpp>
#include <span>
#include <thread>

#include "cli/output.h"
#include "convert/audit.h"
#include "convert/auditreport.h"
#include "convert/fontreport.h"
#include "util/encoding.h"
#include "util/filebuf.h"
#include "util/fileutil.h"
#include "util/fonts.h"
#include "util/system.h"

namespace zumelto::cli {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// "1 file", "2 files".
std::string Count(uint64_t n, const char* thing) {
  // The plural only adds an "s", so thing must be a word that takes one; zero counts as plural, "0
  // files".
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// Goes through a u8string so that the bytes are read as UTF-8; a path built from a plain
// std::string would take them in the system's narrow encoding, which on Windows breaks names
// outside the code page.
fs::path ArgPath(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Looks at the name itself and not at what a link points to, so a dangling symbolic link counts as
// existing. A status that cannot be found out gives false, not an exception.
bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Indexed by TViolation::Place. WhereText and ViolationsJson treat the places from kCountBlockMoji
// on as lying in a block, so the block names must stay at the end.
constexpr const char* kPlaces[] = {"text", "dimension", "block text", "block dimension"};

// Shows the character and its code point, for control characters and lookalikes that cannot be
// told apart on screen. Above U+FFFF it takes a surrogate pair: for U+1F600 the rest is F600,
// whose upper bits give D83D and whose lower ten give DE00. The code has at least four digits, as
// in U+0041.
std::string CharText(char32_t c) {
  std::u16string s;
  if (c < 0x10000) {
    s = char16_t(c);
  } else {
    s = {char16_t(0xD800 + ((c - 0x10000) >> 10)), char16_t(0xDC00 + ((c - 0x10000) & 0x3FF))};
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", unsigned(c));
  return ToUtf8(s) + " (" + hex + ")";
}

// A text can break both rules at once; they are then joined, as in "font not allowed; forbidden
// character A (U+0041)". Forbidden is 0 when no character is at fault.
std::string RuleText(const TViolation& v) {
  std::string rule;
  if (v.FontNotAllowed) rule = "font not allowed";
  if (v.Forbidden)
    rule += (rule.empty() ? "" : "; ") + ("forbidden character " + CharText(v.Forbidden));
  return rule;
}

// The block's name is added for the block places only, so a text in block DOOR gives "block text
// DOOR" and one outside blocks just "text".
std::string WhereText(const TViolation& v) {
  std::string where = kPlaces[v.Place];
  if (v.Place >= kCountBlockMoji) where += " " + ToUtf8(v.Block);
  return where;
}

std::string FileError(const TAuditFile& f) { return ReasonText(f.Result.Reason, f.Result.Detail); }

// Each violation holds its file as an index into audit.Files, so list must come from the same
// audit. The block and the character are null where they do not apply, so that every entry has the
// same keys.
Json ViolationsJson(const std::vector<TViolation>& list, const TAudit& audit) {
  // Starts as an array because a default Json is null: an empty list must print as [] and not as
  // null.
  Json a = Json::array();
  for (const TViolation& v : list)
    a.push_back(
        {{"file", PathText(audit.Files[v.File].Path)},
         {"where", kPlaces[v.Place]},
         {"block", v.Place >= kCountBlockMoji ? Json(ToUtf8(v.Block)) : Json(nullptr)},
         {"text", ToUtf8(v.Text)},
         {"font", ToUtf8(v.Font)},
         {"font_not_allowed", v.FontNotAllowed},
         {"forbidden_character", v.Forbidden ? Json(CharText(v.Forbidden)) : Json(nullptr)}});
  return a;
}

// The files of a font are indexes into audit.Files, turned into paths here. "installed" is null
// when the installed fonts could not be listed, since Missing then tells nothing.
Json FontsJson(const std::vector<TAuditFont>& fonts, const TAudit& audit) {
  Json a = Json::array();
  for (const TAuditFont& f : fonts) {
    Json files = Json::array();
    for (size_t i : f.Files) files.push_back(PathText(audit.Files[i].Path));
    a.push_back({{"name", ToUtf8(f.Font)},
                 {"texts", f.Counts[0]},
                 {"dimensions", f.Counts[1]},
                 {"block_texts", f.Counts[2]},
                 {"block_dimensions", f.Counts[3]},
                 {"total", f.Texts()},
                 {"installed", audit.InstalledKnown ? Json(!f.Missing) : Json(nullptr)},
                 {"files", files}});
  }
  return a;
}

// Each row is built in the order of the header: the name, the four counts, the number of files,
// the installed state. The last argument names the number columns, TEXTS to FILES, counted from 0,
// and must follow when a column is added.
void PrintFontsTable(const std::vector<TAuditFont>& fonts, const TAudit& audit, std::ostream& out) {
  std::vector<std::vector<std::string>> rows;
  for (const TAuditFont& f : fonts) {
    std::vector<std::string> row = {ToUtf8(f.Font)};
    for (int64_t n : f.Counts) row.push_back(std::to_string(n));
    row.push_back(std::to_string(f.Files.size()));
    // InstalledKnown is asked first: without a list of installed fonts neither "yes" nor "no"
    // would be true.
    row.push_back(!audit.InstalledKnown ? "?" : f.Missing ? "no" : "yes");
    rows.push_back(std::move(row));
  }
  PrintTable(
      out, {"FONT", "TEXTS", "DIMENSIONS", "BLOCK_TEXTS", "BLOCK_DIMENSIONS", "FILES", "INSTALLED"},
      rows, {1, 2, 3, 4, 5});
}

void PrintViolationsTable(const std::vector<TViolation>& list, const TAudit& audit,
                          std::ostream& out) {
  std::vector<std::vector<std::string>> rows;
  for (const TViolation& v : list)
    rows.push_back({PathText(audit.Files[v.File].Path), WhereText(v), ToUtf8(v.Text),
                    ToUtf8(v.Font), RuleText(v)});
  PrintTable(out, {"FILE", "WHERE", "TEXT", "FONT", "RULE"}, rows);
}

// Local time to the minute, padded with zeros so that month 5 prints as "05" and the texts sort by
// time.
std::u16string CreatedText() {
  const TLocalTime t = LocalTimeNow();
  char s[64];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute);
  return FromUtf8(s);
}

bool WriteText(const fs::path& file, const std::string& text, std::error_code& error) {
  return WriteFileAtomic(
      file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), {}, &error);
}

}  // namespace

// Clashes with other rule sources are refused before the profile is opened. origin is set only on
// success, so a caller must not use it after false.
bool ProfileOfArgs(const std::string& file, const RuleArgs& rules, const std::string& settings,
                   TProfile& profile, RulesOrigin& origin, std::string& error) {
  if (rules.Any()) {
    error = "--profile: not with rule options (the profile holds the rules)";
    return false;
  }
  if (!settings.empty()) {
    error = "--profile: not with --settings (the profile holds the rules)";
    return false;
  }
  TProfileFault fault;
  if (!LoadProfile(ArgPath(file), profile, fault)) {
    error = "--profile " + file + ": refused: " + ProfileFaultText(fault);
    return false;
  }
  // A profile without a name goes by its file name less the extension, so office.txt becomes
  // "office"; Audit later shows this name as the profile's.
  origin = {RulesOrigin::Kind::Profile, ArgPath(file),
            profile.Name.empty() ? FromPath(ArgPath(file).stem()) : profile.Name};
  return true;
}

// The options are bound to the members of a by reference and filled when app parses, so a must
// stay in place until then. Paths remain plain text here; FinishAudit turns them into paths.
CLI::App* AddAudit(CLI::App& app, AuditArgs& a) {
  // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1. It is set
  // before parsing, so --jobs replaces it.
  a.options.Jobs = int(std::max(1u, std::thread::hardware_concurrency()));
  auto* c = app.add_subcommand(
      "audit",
      "Report the fonts of files and folders, those not installed here, and with --profile "
      "every text that breaks its standard (exit 1 then, or when a file cannot be read).");
  c->add_flag("--recursive", a.options.Recursive, "Also the files of subfolders");
  c->add_option("--profile", a.profileFile,
                "Profile whose standard the texts are checked against, before and after a "
                "conversion by its rules");
  AddRuleOptions(*c, a.rules);
  c->add_option("--settings", a.settingsFile,
                "Settings file whose rules give the fonts after the conversion")
      ->check(CLI::ExistingFile);
  c->add_option("--jobs", a.options.Jobs, "Files read at once (default: number of cores)")
      ->check(CLI::Range(1, 256));
  // Kept so that --csv can exclude it: giving both is then a parse error, and Audit needs no rule
  // for the pair.
  auto* json = c->add_flag("--json", a.options.Json, "Print one JSON document");
  c->add_flag("--csv", a.options.Csv, "Print the tables as CSV (UTF-8 with BOM)")->excludes(json);
  c->add_option("--html", a.html, "Write the report as one HTML page to FILE");
  c->add_flag("--force", a.options.Force, "Let --html replace an existing file");
  c->add_option("PATH", a.paths, ".jww/.jws files or folders")->required();
  return c;
}

// Runs once after parsing, since it moves the options out of a. The rules come from one source:
// the profile, else the rule options, else the settings file; with none of them no rules are set
// here and the audit only reports fonts as they are.
bool FinishAudit(AuditArgs& a, const CliEnv& env, AuditOptions& o, std::string& error) {
  o = std::move(a.options);
  for (const std::string& p : a.paths) o.Paths.push_back(ArgPath(p));
  o.FontFamilies = env.FontFamilies;
  if (!a.profileFile.empty()) {
    TProfile profile;
    if (!ProfileOfArgs(a.profileFile, a.rules, a.settingsFile, profile, o.Origin, error))
      return false;
    o.Rules = profile.Rules;
    // Only a profile brings a standard; rule options and settings files bring rules alone.
    o.Standard = profile.Standard;
  } else if (a.rules.Any()) {
    if (!a.settingsFile.empty()) {
      error = "--settings: not with rule options (they start from the defaults)";
      return false;
    }
    TConvSettings rules;
    if (!BuildRules(a.rules, rules, error)) return false;
    o.Rules = rules;
  } else if (!a.settingsFile.empty()) {
    // Checked before loading because the outcome of LoadSettings is not looked at: an unfit file
    // has to be refused here, with its reason.
    if (const TResult checked = CheckSettingsFile(ArgPath(a.settingsFile)); !checked) {
      error = "--settings " + a.settingsFile + ": " + ReasonText(checked.Reason, checked.Detail);
      return false;
    }
    TSettingsFile file;
    LoadSettings(ArgPath(a.settingsFile), file);
    o.Rules = file.Conv;
    o.Origin = {RulesOrigin::Kind::Settings, ArgPath(a.settingsFile), {}};
  }
  if (!a.html.empty()) {
    o.Html = ArgPath(a.html);
    // Asked before the audit starts, so that a refused report costs no reading of files.
    if (Exists(o.Html) && !o.Force) {
      error = "--html " + a.html + ": refused: the file exists (--force replaces it)";
      return false;
    }
  }
  return true;
}

// Runs the audit, tells failures on err, writes the HTML page if asked, then prints one of CSV,
// JSON or tables on out. The result is kExitFailed when a file was not read, a text breaks the
// profile or the page could not be written.
int Audit(const AuditOptions& o, const std::atomic<bool>* interrupted, std::ostream& out,
          std::ostream& err) {
  TAuditOptions options;
  options.Recursive = o.Recursive;
  options.Standard = o.Standard;
  options.Rules = o.Rules;
  // Raised to at least 1 before the cast, as a negative number would become a huge size_t.
  options.Workers = size_t(std::max(o.Jobs, 1));
  options.Cancel = interrupted;
  std::set<std::u16string> families;
  // A FontFamilies function from the environment replaces the system's own list when it is set.
  const bool known = o.FontFamilies ? o.FontFamilies(families) : InstalledFontFamilies(families);
  // Left unset when the listing failed; an empty set would say that no font at all is installed.
  if (known) options.Installed = std::move(families);
  const TAudit audit = RunAudit(o.Paths, options);

  // These go to err in every output format, so that out holds nothing but the CSV, the JSON
  // document or the tables.
  for (const TAuditFile& f : audit.Files)
    if (!f.Result.Ok())
      err << "zumelto-cli: " << ShownPath(f.Path) << ": " << ShownText(FileError(f)) << "\n";
  if (!known) err << "zumelto-cli: the installed fonts cannot be listed; none is called missing\n";

  TAuditReportFacts facts;
  facts.Profile = o.Origin.From == RulesOrigin::Kind::Profile ? o.Origin.Name : std::u16string();
  facts.Created = CreatedText();
  facts.Reason = [](const TResult& r) { return ReasonText(r.Reason, r.Detail); };
  // Only the texts as they are now count. One violation that the conversion would mend still gives
  // kExitFailed, and those left after it change nothing here.
  int status = audit.FailedFiles() > 0 || !audit.Before.empty() ? kExitFailed : kExitOk;
  std::string htmlError;
  // Written before anything is printed on out, because the JSON document carries the final exit
  // code and the page's path. htmlError stays set after a failure, so that neither JSON nor tables
  // name a page that was not written.
  if (!o.Html.empty()) {
    std::error_code error;
    if (!WriteText(o.Html, AuditHtml(audit, facts), error)) {
      htmlError = "--html " + PathText(o.Html) + ": not written: " + SystemErrorText(error);
      err << "zumelto-cli: " << ShownText(htmlError) << "\n";
      status = kExitFailed;
    }
  }

  if (o.Csv) {
    out << AuditCsv(audit, facts);
    return status;
  }
  if (o.Json) {
    Json files = Json::array();
    for (const TAuditFile& f : audit.Files)
      files.push_back({{"file", PathText(f.Path)},
                       {"ok", f.Result.Ok()},
                       {"error", f.Result.Ok() ? Json(nullptr) : Json(FileError(f))},
                       {"texts", f.Texts}});
    // ordered_json prints keys in the order they are added. Lists that were not made are left out
    // of the document, while the summary always has its keys, with null for what was not checked
    // or is not known.
    Json doc;
    doc["files"] = files;
    doc["fonts"] = FontsJson(audit.Fonts, audit);
    if (audit.Converted) {
      // The rules are dereferenced here and for the table heading, which relies on Converted being
      // true only when rules were given.
      doc["rules"] = RulesText(o.Origin, *o.Rules);
      doc["fonts_after"] = FontsJson(audit.FontsAfter, audit);
    }
    doc["profile"] = facts.Profile.empty() ? Json(nullptr) : Json(ToUtf8(facts.Profile));
    if (audit.Checked) doc["violations"] = ViolationsJson(audit.Before, audit);
    if (audit.CheckedAfter) doc["violations_after"] = ViolationsJson(audit.After, audit);
    Json summary;
    summary["files"] = audit.Files.size();
    summary["not_read"] = audit.FailedFiles();
    summary["texts"] = audit.Texts();
    summary["fonts"] = audit.Fonts.size();
    summary["missing_fonts"] = known ? Json(audit.MissingFonts()) : Json(nullptr);
    summary["violations"] = audit.Checked ? Json(audit.Before.size()) : Json(nullptr);
    summary["violations_after"] = audit.CheckedAfter ? Json(audit.After.size()) : Json(nullptr);
    doc["summary"] = summary;
    doc["html"] = o.Html.empty() || !htmlError.empty() ? Json(nullptr) : Json(PathText(o.Html));
    doc["exit"] = status;
    PrintJson(out, std::move(doc));
    return status;
  }

  PrintFontsTable(audit.Fonts, audit, out);
  if (audit.Converted) {
    out << "\nfonts after the conversion (" << ShownText(RulesText(o.Origin, *o.Rules)) << "):\n";
    PrintFontsTable(audit.FontsAfter, audit, out);
  }
  // An empty list prints no table; the closing lines still tell the number, as "0 texts break the
  // profile".
  if (audit.Checked && !audit.Before.empty()) {
    out << "\ntexts that break the profile:\n";
    PrintViolationsTable(audit.Before, audit, out);
  }
  if (audit.CheckedAfter && !audit.After.empty()) {
    out << "\ntexts that would still break it after the conversion:\n";
    PrintViolationsTable(audit.After, audit, out);
  }
  // Reads for example "3 files (1 not read), 40 texts, 5 fonts".
  out << "\n"
      << Count(audit.Files.size(), "file") << " (" << audit.FailedFiles() << " not read), "
      << Count(audit.Texts(), "text") << ", " << Count(audit.Fonts.size(), "font");
  if (known) out << " (" << audit.MissingFonts() << " not installed here)";
  out << "\n";
  if (audit.Checked) {
    out << Count(audit.Before.size(), "text") << (audit.Before.size() == 1 ? " breaks" : " break")
        << " the profile " << ShownText(ToUtf8(facts.Profile));
    if (audit.CheckedAfter) out << ", " << audit.After.size() << " after the conversion";
    out << "\n";
  }
  if (!o.Html.empty() && htmlError.empty()) out << "report: " << ShownPath(o.Html) << "\n";
  return status;
}

// The subcommands share a.input and two of them a.output, which works because exactly one can be
// parsed. Their pointers are kept in a for FinishProfile to ask which it was.
CLI::App* AddProfileCommand(CLI::App& app, ProfileArgs& a) {
  auto* p = app.add_subcommand("profile",
                               "Make a profile of a settings file or a mapping list, "
                               "or check one.");
  p->require_subcommand(1, 1);
  auto* s = p->add_subcommand("import-settings", "A profile of a settings file's rules.");
  // Not required: an empty input stands for the desktop program's settings file, which
  // FinishProfile fills in.
  s->add_option("SETTINGS", a.input, "Settings file (default: the desktop program's)")
      ->check(CLI::ExistingFile);
  auto* m = p->add_subcommand("import-mapping", "A profile of a list of \"old;new\" lines.");
  m->add_option("LIST", a.input, "The mapping list (UTF-8 or Shift-JIS)")->required();
  for (CLI::App* c : {s, m}) {
    c->add_option("--output", a.output, "The profile written")->required();
    c->add_option("--name", a.name, "The profile's name (default: the output's name)");
    c->add_flag("--force", a.options.Force, "Replace an existing file");
  }
  auto* k =
      p->add_subcommand("check", "Load a profile and print it as read, or why it is refused.");
  k->add_option("FILE", a.input, "The profile")->required();
  a.importSettings = s;
  a.importMapping = m;
  a.check = k;
  return p;
}

bool FinishProfile(ProfileArgs& a, const CliEnv& env, ProfileOptions& o, std::string& error) {
  o = a.options;
  o.Input = ArgPath(a.input);
  o.Output = ArgPath(a.output);
  o.Name = FromUtf8(a.name);
  // Returns before the tests of the output, as check has no --output and writes nothing.
  if (a.check->parsed()) {
    o.Do = ProfileOptions::Action::Check;
    return true;
  }
  o.Do = a.importSettings->parsed() ? ProfileOptions::Action::ImportSettings
                                    : ProfileOptions::Action::ImportMapping;
  if (o.Do == ProfileOptions::Action::ImportSettings && a.input.empty()) {
    o.Input = env.SettingsFile;
    // The parser's ExistingFile check covers only a typed name, so the default file is tested
    // here.
    if (!Exists(o.Input)) {
      error = "import-settings: no settings file at " + PathText(o.Input) + "; name one";
      return false;
    }
  }
  if (Exists(o.Output) && !o.Force) {
    error = "--output " + a.output + ": refused: the file exists (--force replaces it)";
    return false;
  }
  // Without --name the output's file name less its extension is used, so plans.txt gives "plans".
  if (o.Name.empty()) o.Name = FromPath(o.Output.stem());
  return true;
}

// Check prints the profile and returns from inside the switch. Both imports only fill profile and
// break, so that saving and its failure are handled once, after the switch.
int Profile(const ProfileOptions& o, std::ostream& out, std::ostream& err) {
  TProfile profile;
  TProfileFault fault;
  switch (o.Do) {
    case ProfileOptions::Action::Check:
      if (!LoadProfile(o.Input, profile, fault))
        return ReportFailure(out, err, false,
                             PathText(o.Input) + ": refused: " + ProfileFaultText(fault),
                             kExitFailed);
      out << ProfileText(profile);
      return kExitOk;
    case ProfileOptions::Action::ImportSettings: {
      if (const TResult checked = CheckSettingsFile(o.Input); !checked)
        return ReportFailure(out, err, false,
                             PathText(o.Input) + ": " + ReasonText(checked.Reason, checked.Detail),
                             kExitFailed);
      TSettingsFile settings;
      LoadSettings(o.Input, settings);
      profile = ProfileOfSettings(settings, o.Name);
      break;
    }
    case ProfileOptions::Action::ImportMapping: {
      std::vector<uint8_t> bytes;
      uint64_t size = 0;
      std::error_code error;
      // The limit is one byte above the largest size allowed, so a list of exactly
      // kMaxProfileBytes still passes and a longer one is caught by the test of size below.
      if (!ReadFileBytes(o.Input, bytes, size, kMaxProfileBytes + 1, &error))
        return ReportFailure(out, err, false,
                             PathText(o.Input) + ": cannot be read: " + SystemErrorText(error),
                             kExitFailed);
      std::vector<TFontPair> pairs;
      // Only a view of bytes, which must stay unchanged while the list is parsed.
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (size > kMaxProfileBytes || !ParseMappingList(text, pairs, fault)) {
        // An oversized list is never parsed, so fault has not been filled and gets its problem
        // here; otherwise it holds what ParseMappingList found.
        if (size > kMaxProfileBytes) fault.Problem = TProfileFault::TProblem::TooLarge;
        return ReportFailure(out, err, false,
                             PathText(o.Input) + ": refused: " + ProfileFaultText(fault),
                             kExitFailed);
      }
      profile.Name = o.Name;
      profile.Rules = TConvSettings{};
      profile.Rules.Mode = TRuleMode::Pairs;
      profile.Rules.FontPairs = std::move(pairs);
      profile.Rules.FontOther.clear();  // texts no pair names keep their font
      break;
    }
  }
  std::error_code error;
  if (!SaveProfile(o.Output, profile, &error))
    return ReportFailure(out, err, false,
                         PathText(o.Output) + ": not written: " + SystemErrorText(error),
                         kExitFailed);
  out << "profile " << ShownText(ToUtf8(profile.Name)) << " written to " << ShownPath(o.Output)
      << ": " << ShownText(RulesSummary(profile.Rules)) << "\n";
  return kExitOk;
}

}  // namespace zumelto::cli
