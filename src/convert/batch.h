// The batch pipeline: many drawings and figures converted into one output folder, for
// the desktop program and the command-line tool alike. It decides the source set, refuses
// unusable destinations, locks the output folder, backs up, converts, stages and commits,
// and gives one graded result per file; the front ends only turn results into words.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "convert/convertfile.h"
#include "convert/options.h"
#include "convert/runlog.h"
#include "convert/settings.h"
#include "util/fileutil.h"

namespace zumelto {

struct TBatchItem {
  std::filesystem::path Source;
  std::filesystem::path Dest;      // the file written
  std::filesystem::path Relative;  // Dest relative to the output folder; empty: the folder
  std::filesystem::path SourceFolder;
  std::filesystem::path DestFolder;  // the folder Dest is written into
  TFileResult Result;
};

// Why a whole run is refused before any file is touched.
enum class TRefusal {
  None,
  DestEmpty,     // no output folder given
  DestMissing,   // the output folder does not exist
  DestIsSource,  // the output folder is a source folder (Folder, SourceFolder say which)
  DestBusy,      // another conversion holds the output folder
  DestLock,      // the output folder cannot be locked, or the run log cannot be made in it
                 // or where it was asked to go (Log names it then; Error: why)
  // No file can be made in the output folder (Error: why). The desktop's convert command
  // checks it before a run (TConvertCommand::Open); a batch finds it file by file.
  DestNotWritable,
};

struct TBatchRefusal {
  TRefusal Code = TRefusal::None;
  std::filesystem::path Folder;        // the output folder concerned
  std::filesystem::path SourceFolder;  // with DestIsSource
  std::filesystem::path Log;           // with DestLock: the run log that cannot be made
  std::error_code Error;
  explicit operator bool() const { return Code != TRefusal::None; }
};

struct TBatchOptions {
  TConvSettings Rules;
  int WriteVersion = 0;  // 0 = the version read; else 220..700
  bool DryRun = false;   // read and decide, write nothing, lock nothing
  // On a dry run, also count the bytes each file would take and tell the targets that
  // hold them already (ConvertOptions::Measure); it takes about as long as writing them.
  bool Measure = false;
  // Older backups kept before a new one is made: the existing .BAK becomes .BK1, .BK1
  // becomes .BK2 … up to .BK<n>; 0 replaces the .BAK. At most kMaxBackupGenerations.
  int BackupGenerations = kDefaultBackupGenerations;
  // Becomes true to stop the run: no further file is started, files under way finish.
  const std::atomic<bool>* Cancel = nullptr;
  // While true, no further file is started: each worker puts what it has written in place
  // and waits before its next file (never inside one) until it turns false or the run is
  // cancelled. Files under way finish.
  const std::atomic<bool>* Pause = nullptr;
  // Called as each item has been handled, in each worker's order (calls never overlap;
  // with several workers they come from their threads). done counts the items handled.
  // A converted file's state may still turn to failed when its group is put in place;
  // Items() holds the final results once every worker has returned.
  std::function<void(const TBatchItem& item, size_t done, size_t total)> OnItemDone;
  // Called before a file is read, with the item about to be converted.
  std::function<void(const TBatchItem& item)> OnItemStart;
  // Stands in for the write system call that writes each converted file (tests use it to
  // fill the disk); empty: the system's. Backups are copied by the system's.
  WriteFn Write;
  // The run log (runlog.h): made by Open at a free name in the output folder, or at LogFile
  // when set (never over an existing file); none with NoLog, nor on a dry run. The lines of
  // a group of files are written once the group is in place. When the log cannot be
  // written the run stops as if cancelled (LogError tells why).
  bool NoLog = false;
  std::filesystem::path LogFile;
  // Skip the targets that an earlier run's log in the output folder shows up to date: made
  // under the same rules and write version from a source whose path, size and last-write
  // time are as logged, and holding still exactly what that run wrote (size and SHA-256).
  // They count as converted, Unchanged and UpToDate, and are not read.
  bool Resume = false;
  // Called after each group of log lines is on disk, with the lines written so far (tests
  // use it to stop a run at a known point).
  std::function<void(size_t lines)> OnLogged;
};

class TBatch {
 public:
  TBatch(std::filesystem::path outputDir, TBatchOptions options);
  ~TBatch();
  TBatch(const TBatch&) = delete;
  TBatch& operator=(const TBatch&) = delete;

  // The source set. A file is written under its name into the output folder; a missing
  // file, a name that is not .jww/.jws and anything but a plain file are kept as failed
  // or skipped items, so every path given has a result.
  void AddFile(const std::filesystem::path& source);
  // The .jww/.jws files of a folder in name order, then, with recursive, its subfolders
  // in name order, written to the same relative place under the output folder. Links to
  // folders are not followed; entries named like drawings that are not plain files, and
  // with recursive everything inside the output folder, are listed as skipped. A folder
  // that cannot be listed (no permission, a path too long) is a failed item with the
  // system's reason.
  void AddFolder(const std::filesystem::path& folder, bool recursive);
  // A source refused by the caller: kept as a failed item with this reason.
  void AddFailed(const std::filesystem::path& source, TReason reason, TDetail detail = {});
  // A folder the files come from, checked by Open even when no file of it is added.
  void AddSourceFolder(const std::filesystem::path& folder);

  // Checks the output folder against every source folder, then (unless a dry run) takes
  // the lock that keeps any other conversion out of it until the batch is destroyed,
  // and removes the temporary files an earlier, killed run left there. A refusal changes
  // nothing.
  TBatchRefusal Open();

  // Converts items until none are left; call it from as many threads as should work
  // (after Open succeeded). Items that share a backup name are converted by one worker
  // in their order, so results never depend on timing. Returns once its share is done
  // and every file it wrote is in place.
  void RunWorker();

  // How many threads will call RunWorker (1 unless set, before they start). A single
  // worker takes the items strictly in their order.
  void SetWorkers(size_t n) { workers_ = n == 0 ? 1 : n; }
  // The flag that stops the run (before the workers start); nullptr: none.
  void SetCancel(const std::atomic<bool>* cancel) { options_.Cancel = cancel; }
  // The flag that pauses the run (TBatchOptions::Pause), set as SetCancel.
  void SetPause(const std::atomic<bool>* pause) { options_.Pause = pause; }

  const std::vector<TBatchItem>& Items() const { return items_; }
  // Groups of items that must be converted in order by one worker.
  size_t ChainCount() const { return chains_.size(); }

  // Ends the run log with its summary line, once every worker has returned (the batch's
  // end does it otherwise). Nothing without a log. A batch that never ran (no RunWorker:
  // the run was given up at its confirmation) removes its log instead, still as it made it.
  void Close();
  // Where the run log is written; empty when there is none.
  const std::filesystem::path& LogFile() const;
  // Why the run log could not be written to its end (the run then stopped); none when it
  // was, or there is none.
  std::error_code LogError() const;
  // The earlier runs' records a resumed run goes by: how many targets they know.
  size_t ResumeRecords() const { return resume_.size(); }

 private:
  // A target an earlier run wrote, as its log tells.
  struct ResumeRecord {
    std::filesystem::path Source;  // absolute
    TFileStamp Stamp;
    TFileDigest Target;
    const TLogFile* Line;  // in resumeLogs_
  };

  class Worker;
  friend class Worker;

  void AddFolderRec(const std::filesystem::path& root, const std::filesystem::path& folder,
                    bool recursive, bool insideOutput);
  // Makes room for a new .BAK of target: moves the existing generations one up.
  TResult ShiftBackups(const std::filesystem::path& target);
  void Decide(TBatchItem& item, TFileState state, TReason reason, TDetail detail = {});
  void ReportDone(const TBatchItem& item);
  // Locks a destination subfolder on first use and clears its leftovers; not ok when
  // another run holds it or it cannot be locked.
  TResult LockSubfolder(const std::filesystem::path& folder);
  bool IsSource(const std::filesystem::path& file) const;
  // Backs up the old target of item, if any, once its source has loaded. Ok when the
  // conversion may go on; otherwise why not.
  TResult Backup(TBatchItem& item);
  // Makes the run log and writes its header; false with the refusal filled in.
  bool StartLog(TBatchRefusal& refusal);
  // Reads the earlier runs' logs in the output folder for a resumed run.
  void LoadResume();
  // Whether item's target is up to date by an earlier run's log; then its result is set.
  bool UpToDate(TBatchItem& item);
  // The log lines of items handled, their group in place; false once the log fails.
  void Log(const std::vector<const TBatchItem*>& items);
  bool Stopped() const;

  std::filesystem::path outputDir_;
  TBatchOptions options_;
  std::vector<TBatchItem> items_;
  std::vector<std::vector<size_t>> chains_;
  std::set<TFileIdentity> sources_;
  std::vector<std::filesystem::path> sourceFolders_;
  std::atomic<size_t> nextChain_{0};
  size_t workers_ = 1;
  std::atomic<size_t> done_{0};
  bool opened_ = false;
  std::mutex mutex_;        // guards the locks and the backups made
  std::mutex reportMutex_;  // keeps callbacks from overlapping
  std::vector<std::unique_ptr<TFolderLock>> locks_;
  std::vector<std::filesystem::path> lockedFolders_;
  std::set<std::u16string> backupsMade_;  // backup keys (BackupKey) made by this run
  std::unique_ptr<TRunLogWriter> log_;
  std::atomic<bool> logFailed_{false};
  std::atomic<size_t> logged_{0};
  bool closed_ = false;
  std::atomic<bool> started_{false};
  std::vector<TRunLog> resumeLogs_;
  std::multimap<std::filesystem::path, ResumeRecord> resume_;
};

}  // namespace zumelto
