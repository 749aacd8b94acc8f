// The desktop program's convert command: checks the destination folder, then converts the
// selected files of the source folder into it through the batch pipeline, and gives the
// results as values for the window to word.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/batch.h"
#include "convert/profile.h"
#include "convert/restore.h"
#include "convert/settings.h"

namespace zumelto {

// What a run did; empty when the destination was refused.
struct ConvertCommandResult {
  int Count = 0;                       // files converted
  std::vector<std::u16string> Failed;  // .jww/.jws names not converted, in selection order
                                       // (of the whole tree: paths relative to the source)
  std::vector<TBatchItem> Items;       // every selected name's result, in selection order
  bool Cancelled = false;              // the run was stopped before every file was started
  std::filesystem::path Log;           // the run log written into the destination
  std::error_code LogError;            // why the log could not be written to its end (the
                                       // run then stopped as if cancelled)
};

// One change of font over the whole selection.
struct TFontChangeTotal {
  std::u16string From, To;
  size_t Texts = 0;
  size_t Files = 0;
};

// What a conversion of the selection would do, found by reading every selected file.
struct TConvertPreview {
  std::u16string Dest;
  TConvSettings Rules;                         // the rules in force
  bool WholeTree = false;                      // the files are those of the source's whole tree
  int WriteVersion = 0;                        // the version written; 0: each file's own
  size_t Files = 0;                            // files that would be converted
  std::vector<std::filesystem::path> Sources;  // those files, in the batch's order
  std::vector<TFontChangeTotal> Changes;       // most texts first
  size_t KeptTexts = 0;                        // texts that keep their font
  // Of those files: the ones whose existing target is backed up and replaced, and those
  // whose target holds what a run would write already, which is left as it is.
  size_t Replaced = 0;
  size_t Unchanged = 0;
  uint64_t WriteBytes = 0;   // the size of the files a run writes
  uint64_t BackupBytes = 0;  // the size of the backups it makes, of the targets replaced
  bool SpaceKnown = false;   // FreeBytes tells the free space of the destination
  uint64_t FreeBytes = 0;
  std::vector<TBatchItem> Failed;           // files that cannot be converted, with why
  std::vector<std::u16string> Unsupported;  // selected names that are no drawing or figure
  // With a standard that lists fonts or forbids characters (SetStandard): the texts of the
  // files above that the conversion would leave breaking it, and of those the ones in a
  // font it does not allow and the ones holding a character it forbids (a text may be
  // both). StandardChecked is false when there was no such standard.
  bool StandardChecked = false;
  size_t BreakingTexts = 0;
  size_t FontNotAllowedTexts = 0;
  size_t ForbiddenTexts = 0;

  // Less space is free than the files and backups a run writes take.
  bool LowSpace() const { return SpaceKnown && FreeBytes < WriteBytes + BackupBytes; }
};

// Tells the free space of the volume that holds a folder: false when it cannot be told.
using TSpaceFn = std::function<bool(const std::filesystem::path& folder, uint64_t& bytes)>;

// The convert command in steps, for a front end that runs the conversion on a thread of
// its own: Open checks the destination and locks it, Preview reads what a run would do,
// Run converts (on any one thread), Result gathers the outcome.
class TConvertCommand {
 public:
  TConvertCommand(std::u16string sourceFolder, std::u16string destFolder,
                  std::vector<std::u16string> selectedNames, const TConvSettings& settings);
  TConvertCommand(const TConvertCommand&) = delete;
  TConvertCommand& operator=(const TConvertCommand&) = delete;

  // Refuses an empty destination, a missing one, one that is the source folder however it
  // is written, one another conversion is writing into, and one no file can be made in
  // (found by making one there and removing it at once, CanCreateFilesIn); otherwise locks
  // it until the command is destroyed and makes the run log there (LogFile; a log that
  // cannot be made refuses the run as DestLock with the refusal's Log set). A command
  // destroyed without Run removes its log again. The refusal, if any.
  TBatchRefusal Open();

  // Older backups kept before a new .BAK is made (TBatchOptions); set before Open.
  void SetBackupGenerations(int n) { backupGenerations_ = n; }
  // Stands in for the system's free space of the destination (tests fake a full disk);
  // empty: the system's (AvailableSpace). Set before Preview.
  void SetSpaceFn(TSpaceFn fn) { spaceFn_ = std::move(fn); }
  // While pause is true, Run starts no further file (TBatchOptions::Pause). Set before Run.
  void SetPause(const std::atomic<bool>* pause) { pause_ = pause; }

  // Takes the source folder whole, with its subfolders, each written to the same relative
  // place under the destination (TBatch::AddFolder recursive), in place of the selected
  // names. Set before Open, Preview and ResumeSkips.
  void SetWholeTree(bool wholeTree) { wholeTree_ = wholeTree; }
  bool WholeTree() const { return wholeTree_; }
  // The version the files are written in (TBatchOptions::WriteVersion; 0: the version each
  // was read in). Set before Open, Preview and ResumeSkips.
  void SetWriteVersion(int version) { writeVersion_ = version; }
  // The office's standard that Preview checks the converted texts against (none: no
  // check; nor for a standard that allows any font and forbids no character). Set before
  // Preview.
  void SetStandard(std::optional<TStandard> standard) { standard_ = std::move(standard); }

  // Skip the targets that earlier runs' logs in the destination show up to date
  // (TBatchOptions::Resume); set before Open.
  void SetResume(bool resume) { resume_ = resume; }

  // How many selected files a resumed run would skip as up to date (reads the logs in the
  // destination and hashes the targets they name; writes nothing, locks nothing).
  size_t ResumeSkips(size_t threads, const std::atomic<bool>* cancel = nullptr) const;

  // Restores what the last conversion into destFolder (by the logs there) replaced or
  // created (RestoreRun); a restore with no log to go by is refused as LogRefused with the
  // fault Unreadable, no such file. Call it with no command open on that folder.
  static TRestoreResult RestoreLastRun(const std::u16string& destFolder, bool dryRun);

  // The selected names the command does not convert (neither .jww nor .jws), in order.
  const std::vector<std::u16string>& Unsupported() const { return unsupported_; }
  // The selected names (with the whole tree, how many there are is known only once the
  // batch lists it: the files of the tree after Open).
  size_t Selected() const;

  // Reads every selected drawing and figure under the rules, with this many threads, and
  // tells what a run would change and write: the files, the fonts, the targets it
  // replaces and the space it takes, beside the space free; with a standard, the texts
  // that would still break it (read once more, as RunAudit's after-check reads them).
  // Writes nothing. When cancel
  // becomes true, no further file is read and what it tells is incomplete.
  TConvertPreview Preview(size_t threads, const std::atomic<bool>* cancel = nullptr) const;

  // Converts the selection (file names in the source folder) in order. An existing
  // destination file is first copied to a .BAK backup with its times, once its source has
  // loaded; when that backup cannot be made (or would replace a selected source file, or a
  // backup that must be kept) the destination file is left alone and the name fails.
  // Source files are only read. onStart comes before a file is read, onDone after each
  // name is handled (done of total). When cancel becomes true, no further file is started;
  // the file under way is finished or left as it was, never half written.
  void Run(const std::atomic<bool>* cancel,
           std::function<void(const TBatchItem& item, size_t index, size_t total)> onStart,
           std::function<void(const TBatchItem& item, size_t done, size_t total)> onDone);

  ConvertCommandResult Result() const;
  // Where the run log is written (after Open); empty when there is none.
  std::filesystem::path LogFile() const;

 private:
  TBatch& MakeBatch(TBatchOptions options);
  // The options of a dry run under the command's rules and version.
  TBatchOptions DryOptions(TBatchOptions options) const;
  // Adds the files to convert: the whole tree, or the selection (for a dry run only its
  // drawings and figures).
  void AddSources(TBatch& batch, bool dry) const;
  // A dry run over the selection's drawings and figures, with this many threads.
  void RunDry(TBatch& dry, size_t threads) const;

  std::u16string source_, dest_;
  std::vector<std::u16string> names_;
  std::vector<std::u16string> unsupported_;
  TConvSettings settings_;
  int backupGenerations_ = kDefaultBackupGenerations;
  TSpaceFn spaceFn_;
  const std::atomic<bool>* pause_ = nullptr;
  bool resume_ = false;
  bool wholeTree_ = false;
  int writeVersion_ = 0;
  std::optional<TStandard> standard_;
  std::unique_ptr<TBatch> batch_;
  std::function<void(const TBatchItem&, size_t, size_t)> onStart_, onDone_;
  bool refused_ = false;
  bool cancelled_ = false;
};

}  // namespace zumelto
