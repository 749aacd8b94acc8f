// Undoing a conversion by its run log: every target the run replaced gets back the backup
// the run made (found by its SHA-256 among the backup generations, wherever later runs
// moved it), and every target it created where there was no file is removed; but only
// where the target is still the file the run wrote. The log is outside input: nothing is
// touched outside the folder it belongs to, nor through a link, and a log that is not
// exactly as written is refused whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <system_error>
#include <vector>

#include "convert/runlog.h"

namespace zumelto {

// Why a restore did nothing at all.
enum class TRestoreRefusal : uint8_t {
  None,
  LogRefused,     // the log cannot be read, or is not as written (Fault)
  NotConvertLog,  // the log is a restore's, not a conversion's
  NoFolder,       // neither the log's folder nor the folder it names is the one it was
                  // written for (a folder moved to another disk, or replaced)
  FolderBusy,     // a conversion holds the folder (Folder) or a subfolder of it
  FolderLock,     // the folder cannot be locked (Error)
  LogFailed,      // the restore's own log cannot be made (Log, Error)
};

struct TRestoreItem {
  size_t Of = 0;                 // the restored log's line (its n)
  std::filesystem::path Target;  // relative to Folder
  TRestoreAction Action = TRestoreAction::Failed;
  std::filesystem::path Backup;  // the generation put back (relative); empty when none
  std::error_code Error;         // with Failed
};

struct TRestoreResult {
  TRestoreRefusal Refusal = TRestoreRefusal::None;
  TLogFault Fault;                  // with LogRefused
  std::error_code Error;            // with FolderLock, LogFailed
  std::filesystem::path Folder;     // the folder restored (or refused)
  std::filesystem::path Log;        // the restore's own log; empty when none was written
  bool Torn = false;                // the restored log ends in a line cut short
  bool Incomplete = false;          // it has no summary: the run was killed
  std::vector<TRestoreItem> Items;  // each target the run wrote, in the run's order
  explicit operator bool() const { return Refusal == TRestoreRefusal::None; }
};

struct TRestoreOptions {
  bool DryRun = false;            // decide and tell, change nothing, write no log
  bool NoLog = false;             // write no log of the restore
  std::filesystem::path LogFile;  // the restore's log goes here; empty: a free name in Folder
};

// Restores what the run of the log at path replaced or created. Holds the folder's lock
// (and each subfolder's it acts in) throughout; replaces a target only through a temporary
// file renamed over it, once the backup's copy and the target are checked against their
// logged SHA-256 right before; removes a file only right after its hash is checked. Writes
// its own log (kind restore) line by line as it acts.
TRestoreResult RestoreRun(const std::filesystem::path& path, const TRestoreOptions& options = {});

// The log of the run that started last in folder (a conversion's, read and checked); empty
// when the folder has none.
std::filesystem::path LastRunLog(const std::filesystem::path& folder);

}  // namespace zumelto
