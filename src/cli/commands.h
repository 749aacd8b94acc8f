// Commands of zumelto-cli, one function each, writing to the streams they are given.
// Each returns the process exit status: 0 when every file was handled, 1 when a file
// failed (unreadable, not a drawing, not written), 2 for a refusal.
#pragma once

#include <atomic>
#include <filesystem>
#include <ostream>
#include <vector>

#include "convert/options.h"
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
