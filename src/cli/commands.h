// Commands of zumelto-cli, one function each, writing to the streams they are given.
// Each returns the process exit status: 0 when every file was handled, 1 when a file
// failed (unreadable, not a drawing, not written), 2 for a refusal.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "convert/options.h"
#include "convert/profile.h"
#include "convert/settings.h"

namespace zumelto::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// info: format, version, memo, Unicode form, entity counts per kind, block definitions
// and bound images of one drawing or figure. Images are listed, never unpacked.
struct InfoOptions {
  std::filesystem::path File;
  bool Json = false;
};
int Info(const InfoOptions& o, std::ostream& out, std::ostream& err);

// list: the rows of the file list of a folder for one of the six file types (0..5), in
// ascending name order.
struct ListOptions {
  std::filesystem::path Folder;
  int Type = 0;
  bool Json = false;
};
int List(const ListOptions& o, std::ostream& out, std::ostream& err);

// fonts: the font usage report of files and of the .jww/.jws files of folders (in name
// order).
struct FontsOptions {
  std::vector<std::filesystem::path> Paths;
  bool Json = false;
};
int Fonts(const FontsOptions& o, std::ostream& out, std::ostream& err);

// Where the rules of a run come from: the rule options, a settings file or a profile.
struct RulesOrigin {
  enum class Kind { Options, Settings, Profile };
  Kind From = Kind::Options;
  std::filesystem::path File;  // the settings file or the profile
  std::u16string Name;         // the profile's name
};

// convert: every .jww/.jws file of the paths (folders in name order, with Recursive their
// subfolders too, written to the same relative place under OutputDir) converted by the
// rules into OutputDir through the batch pipeline, on Jobs worker threads; the output does
// not depend on Jobs. When interrupted becomes true no further file is started.
struct ConvertCliOptions {
  std::vector<std::filesystem::path> Paths;
  std::filesystem::path OutputDir;
  TConvSettings Rules;
  int WriteVersion = 0;  // 0 = as read
  bool Recursive = false;
  int Jobs = 1;
  bool DryRun = false;
  bool Json = false;
  int BackupGenerations = kDefaultBackupGenerations;  // older backups kept (0..9)
  std::filesystem::path LogFile;  // the run log's place; empty: a free name in OutputDir
  bool NoLog = false;             // write no run log
  bool Resume = false;            // skip targets the logs in OutputDir show up to date
  // Where the rules come from, as the output names them.
  RulesOrigin Origin;
  // With a profile: its standard; a dry run then counts the texts that would still break it.
  std::optional<TStandard> Standard;
};
int Convert(const ConvertCliOptions& o, const std::atomic<bool>* interrupted, std::ostream& out,
            std::ostream& err);

// render: one SVG picture per drawing or figure, written into OutputDir as its name with
// ".svg" appended (plan.jww -> plan.jww.svg), through a temporary file renamed into place.
// With After, the picture shows the file as the rules would convert it, the texts whose
// font changes outlined. A file that cannot be read fails with its reason as convert's
// does, and the others go on; so does one whose target exists and is not a picture this
// program wrote (left as it was), or one whose target another file of the run takes.
struct RenderOptions {
  std::vector<std::filesystem::path> Files;
  std::filesystem::path OutputDir;
  bool After = false;
  TConvSettings Rules;  // with After
  int WidthPx = 1024;
  bool Json = false;
};
int Render(const RenderOptions& o, std::ostream& out, std::ostream& err);

// audit: the fonts of every drawing and figure of the paths (as convert finds them), which
// of them are not installed here, and with a profile every text that breaks its standard,
// as it is and after a conversion by the profile's rules (or by Rules without a profile:
// only the fonts after). As a table, one JSON document or CSV on out, and with Html a
// page written to that file (never over an existing one unless Force). 0 when every
// file was read and no text breaks the standard, 1 otherwise, 2 when refused.
struct AuditOptions {
  std::vector<std::filesystem::path> Paths;
  bool Recursive = false;
  int Jobs = 1;
  std::optional<TConvSettings> Rules;
  RulesOrigin Origin;
  std::optional<TStandard> Standard;
  bool Json = false;
  bool Csv = false;
  std::filesystem::path Html;
  bool Force = false;
  // The installed families (tests give their own); empty: the system's font list.
  std::function<bool(std::set<std::u16string>&)> FontFamilies;
};
int Audit(const AuditOptions& o, const std::atomic<bool>* interrupted, std::ostream& out,
          std::ostream& err);

// profile import-settings / import-mapping: a profile made of a settings file or a mapping
// list, written to Output (never over an existing file unless Force); profile check: the
// profile loaded and printed as it is read, or why it is refused (exit 1).
struct ProfileOptions {
  enum class Action { ImportSettings, ImportMapping, Check };
  Action Do = Action::Check;
  std::filesystem::path Input;   // the settings file, the mapping list or the profile
  std::filesystem::path Output;  // the profile written
  std::u16string Name;           // empty: Output's stem
  bool Force = false;
};
int Profile(const ProfileOptions& o, std::ostream& out, std::ostream& err);

// log: a run log (of a conversion or a restore) as a table, or as JSON.
struct LogOptions {
  std::filesystem::path File;
  bool Json = false;
};
int Log(const LogOptions& o, std::ostream& out, std::ostream& err);

// restore: puts back what the run of a log replaced and removes what it created, where
// the targets are still what it wrote. 0 when every target it wrote was restored, 1 when
// some were left alone or could not be, 2 when the restore was refused (a log not as
// written, its folder gone, a conversion holding the folder).
struct RestoreOptions {
  std::filesystem::path LogFile;
  bool DryRun = false;
  bool Json = false;
};
int Restore(const RestoreOptions& o, std::ostream& out, std::ostream& err);

}  // namespace zumelto::cli
