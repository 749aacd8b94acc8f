// The batch pipeline shared by the desktop program and the command-line tool.
#include "convert/batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "convert/convertfile.h"
#include "util/filebuf.h"
#include "util/fileutil.h"
#include "util/sha256.h"
#include "util/strutil.h"
#include "util/system.h"

namespace zumelto {

namespace fs = std::filesystem;

namespace {

// Written files wait in a group and are put in place together: one disk flush per group
// rather than two per file.
constexpr size_t kGroupFiles = 32;
constexpr uint64_t kGroupBytes = 32u << 20;

bool IsDrawingName(const fs::path& p) { return GetLowerExt(FromPath(p.filename())) == u".jww"; }

// The key under which two targets would share a backup: its path, with the letter case
// folded only where the file system folds it (CASE.jww and case.jww are two files on Linux).
std::u16string BackupKey(const fs::path& dest) {
  std::u16string key = ChangeExtSafe(FromPath(dest), u".BAK");
  return FileNamesFoldCase() ? UpperStr(key) : key;
}

// The backup of target of generation g: .BAK for 0, then .BK1, .BK2 …
fs::path BackupName(const fs::path& target, int g) {
  return ToPath(ChangeExtSafe(FromPath(target), g == 0 ? u".BAK" : u".BK" + IntToText(g)));
}

fs::path ParentOf(const fs::path& p) {
  return p.parent_path().empty() ? fs::path(".") : p.parent_path();
}

// A log groups at most this many lines of files that wrote nothing (failed, skipped,
// unchanged) before it writes them.
constexpr size_t kGroupLines = 64;

fs::path AbsoluteOf(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  return (ec ? p : abs).lexically_normal();
}

// The SHA-256 of files, on a thread of its own, in the order asked: a worker hands it each
// file it writes (the complete temporary file) or leaves as it was, and its backups, and
// goes on converting meanwhile.
class Hasher {
 public:
  Hasher() = default;
  ~Hasher() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  // Hashes path into *out (left empty when it cannot be read); gives the job's number.
  uint64_t Submit(fs::path path, std::optional<TFileDigest>* out) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back({std::move(path), out});
      ++submitted_;
      if (!thread_.joinable() && !inline_) {
        try {
          thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
          inline_ = true;  // no thread to be had: hashed when waited for
        }
      }
    }
    wake_.notify_all();
    return submitted_;
  }
  // Returns once every job up to number n is done.
  void WaitFor(uint64_t n) {
    std::unique_lock lock(mutex_);
    if (inline_) {
      while (done_ < n && RunOne(lock)) {
      }
      return;
    }
    finished_.wait(lock, [&] { return done_ >= n; });
  }

 private:
  struct Job {
    fs::path Path;
    std::optional<TFileDigest>* Out;
  };
  static void Hash(const Job& job) {
    TFileDigest d;
    if (HashFile(job.Path, d.Sha256, d.Size)) *job.Out = d;
  }
  // Hashes the next job, the lock let go meanwhile; false when there is none.
  bool RunOne(std::unique_lock<std::mutex>& lock) {
    if (jobs_.empty()) return false;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Hash(job);
    lock.lock();
    ++done_;
    return true;
  }
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
      if (!RunOne(lock)) return;
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<Job> jobs_;
  uint64_t submitted_ = 0, done_ = 0;
  bool stop_ = false;
  bool inline_ = false;
  std::thread thread_;
};

}  // namespace

// One worker: its own drawing objects and its own groups of written files.
class TBatch::Worker {
 public:
  explicit Worker(TBatch& batch) : b_(batch) {
    // Every bound image is carried into the converted drawing.
    jww_.BindImageExp = jww_.BindImageExr = true;
  }
  ~Worker() { Finish(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Process(TBatchItem& item) {
    bool staged = false;
    if (item.Result.State == TFileState::Pending) {
      try {
        staged = Convert(item);
      } catch (const std::bad_alloc&) {
        Fail(item, {TReason::OutOfMemory});
      } catch (const std::exception& e) {
        Fail(item, {TReason::Internal, TInternalFault{e.what(), 0}});
      }
    }
    b_.ReportDone(item);
    if (!b_.log_ && !staged) return;
    if (b_.log_) open_.Logged.push_back(&item);
    if (open_.Files.size() >= kGroupFiles || open_.Files.bytes() >= kGroupBytes ||
        open_.Logged.size() >= kGroupLines)
      SendOff();
  }

  // Puts every file still waiting in place.
  void Finish() {
    WaitForFlight();
    CommitGroup(open_);
    open_ = Group{};
  }

 private:
  // A digest the hasher fills in for an item, given to the item when its group is in place
  // (the item itself may be read by a callback meanwhile).
  struct Digest {
    TBatchItem* Item;
    bool Backup;  // the backup's, else the target's
    std::optional<TFileDigest> Value;
    std::shared_ptr<TTrailingHasher::Job> Job;  // hashed as it was written: its job
  };
  struct Group {
    TStagedWrites Files;
    std::vector<TBatchItem*> Items;         // in the order staged
    std::set<std::u16string> BackupKeys;    // theirs
    std::vector<const TBatchItem*> Logged;  // every item handled, for the log
    std::vector<std::unique_ptr<Digest>> Digests;
    uint64_t LastHash = 0;  // the hasher's job number of the last of them
  };

  static void Fail(TBatchItem& item, TResult why) {
    item.Result.State = TFileState::Failed;
    item.Result.Reason = why.Reason;
    item.Result.Detail = std::move(why.Detail);
  }

  // Puts a group's files in place and fails the items whose file could not be, then logs
  // every item of the group. It changes nothing else of the group: the worker reads its
  // backup keys meanwhile.
  void CommitGroup(Group& g) {
    // The temporary files are hashed before they are renamed.
    if (g.LastHash > 0) hasher_.WaitFor(g.LastHash);
    const std::vector<std::error_code> done = g.Files.Commit();
    // Those hashed as they were written read their own descriptors: renamed or not.
    for (const auto& d : g.Digests)
      if (d->Job) d->Value = trailing_.Wait(*d->Job);
    for (size_t i = 0; i < done.size() && i < g.Items.size(); ++i)
      if (done[i]) Fail(*g.Items[i], {TReason::WriteFailed, done[i]});
    for (const auto& d : g.Digests)
      (d->Backup ? d->Item->Result.BackupDigest : d->Item->Result.TargetDigest) = d->Value;
    if (!g.Logged.empty()) b_.Log(g.Logged);
  }

  void HashLater(Group& g, TBatchItem& item, bool backup, fs::path path) {
    auto& d = g.Digests.emplace_back(std::make_unique<Digest>(Digest{&item, backup, {}, {}}));
    g.LastHash = hasher_.Submit(std::move(path), &d->Value);
  }

  void WaitForFlight() {
    if (!flight_.valid()) return;
    flight_.get();
    flying_ = Group{};
  }

  // A full group is put in place on a thread of its own while the worker goes on; at most
  // one group per worker is in flight.
  void SendOff() {
    WaitForFlight();
    flying_ = std::move(open_);
    open_ = Group{};
    try {
      flight_ = std::async(std::launch::async, [this] { CommitGroup(flying_); });
    } catch (const std::system_error&) {  // no thread to be had: put them in place here
      CommitGroup(flying_);
      flying_ = Group{};
    }
  }

  // Holds the worker before its next file while the run is paused; what it has written
  // goes in place first, so that nothing waits half done behind the pause.
  void WaitWhilePaused() {
    const TBatchOptions& o = b_.options_;
    auto paused = [&] { return o.Pause && o.Pause->load() && !b_.Stopped(); };
    if (!paused()) return;
    Finish();
    while (paused()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Converts item; true when its new file waits in the open group.
  bool Convert(TBatchItem& item) {
    const TBatchOptions& o = b_.options_;
    WaitWhilePaused();
    if (b_.Stopped()) {
      item.Result.State = TFileState::Skipped;
      item.Result.Reason = TReason::Interrupted;
      return false;
    }
    if (b_.IsSource(item.Dest)) {
      Fail(item, {TReason::WouldReplaceSource,
                  TFileIssue{TFileIssue::TIssue::TargetIsSource, item.Dest, {}}});
      return false;
    }
    if (o.Resume && b_.UpToDate(item)) return false;
    if (b_.log_) {
      TFileStamp stamp;
      if (GetFileStamp(item.Source, stamp)) item.Result.SourceStamp = stamp;
    }
    std::shared_ptr<TTrailingHasher::Job> job;
    const bool staged = ConvertRead(item, job);
    if (staged) {
      open_.Items.push_back(&item);
      open_.BackupKeys.insert(BackupKey(item.Dest));
    }
    if (b_.log_ && item.Result.Converted()) {
      if (!item.Result.Backup.empty()) HashLater(open_, item, true, item.Result.Backup);
      // Hashed as it was written, unless the platform could not.
      if (job) {
        open_.Digests.push_back(std::make_unique<Digest>(Digest{&item, false, {}, std::move(job)}));
      } else if (item.Result.Unchanged) {
        HashLater(open_, item, false, item.Dest);
      } else if (staged) {
        HashLater(open_, item, false, open_.Files.TempPath(open_.Files.size() - 1));
      }
    }
    return staged;
  }

  bool ConvertRead(TBatchItem& item, std::shared_ptr<TTrailingHasher::Job>& job) {
    const TBatchOptions& o = b_.options_;
    auto fail = [&](TResult why) {
      Fail(item, std::move(why));
      return false;
    };
    // A file sharing a backup name with one still waiting sees that one in place first,
    // as it would had each file been put in place at once.
    const std::u16string key = BackupKey(item.Dest);
    if (open_.BackupKeys.count(key) > 0 || flying_.BackupKeys.count(key) > 0) Finish();
    if (!o.DryRun && item.DestFolder != b_.outputDir_) {
      std::error_code ec;
      fs::create_directories(item.DestFolder, ec);
      if (ec) return fail({TReason::FolderFailed, ec});
      if (TResult locked = b_.LockSubfolder(item.DestFolder); !locked)
        return fail(std::move(locked));
    }
    if (o.OnItemStart) {
      std::lock_guard lock(b_.reportMutex_);
      o.OnItemStart(item);
    }
    const bool drawing = IsDrawingName(item.Source);
    std::error_code readError;
    if (drawing ? !TJwwData::FileCheck(item.Source, &readError)
                : !TJwsData::FileCheck(item.Source, &readError)) {
      // A file that could not be opened (no permission, too many open files) says why.
      if (readError && !IsNotRegularFile(readError)) return fail({TReason::Unreadable, readError});
      // Which it is: an empty file, the other kind under this one's name, or another file.
      return fail({TReason::NotDrawing, FormatFaultOf(item.Source, drawing)});
    }
    ConvertOptions opt;
    opt.WriteVersion = o.WriteVersion;
    opt.DryRun = o.DryRun;
    opt.Measure = o.Measure;
    opt.Staged = &open_.Files;
    opt.Reuse = &bytes_;
    opt.Write = o.Write;
    if (b_.log_) {
      opt.Hasher = &trailing_;
      opt.HashJob = &job;
    }
    // The old target is backed up only once the source has loaded.
    opt.BeforeWrite = [&] { return b_.Backup(item); };
    TFileResult r = drawing ? ConvertJww(jww_, o.Rules, item.Source, item.Dest, opt)
                            : ConvertJws(jws_, o.Rules, item.Source, item.Dest, opt);
    r.Backup = std::move(item.Result.Backup);  // made by Backup during the conversion
    r.SourceStamp = item.Result.SourceStamp;
    item.Result = std::move(r);
    return item.Result.Converted() && !o.DryRun && !item.Result.Unchanged;
  }

  TBatch& b_;
  TJwwData jww_;
  TJwsData jws_;
  std::vector<uint8_t> bytes_;  // the window the new bytes of each file go through
  TTrailingHasher trailing_;    // the new files' digests, as they are written
  Hasher hasher_;               // before the groups, which wait for it as they go
  Group open_;                  // being filled
  Group flying_;                // being put in place by flight_
  std::future<void> flight_;
};

TBatch::TBatch(fs::path outputDir, TBatchOptions options)
    : outputDir_(std::move(outputDir)), options_(std::move(options)) {}

TBatch::~TBatch() { Close(); }

void TBatch::Decide(TBatchItem& item, TFileState state, TReason reason, TDetail detail) {
  item.Result.State = state;
  item.Result.Reason = reason;
  item.Result.Detail = std::move(detail);
}

void TBatch::AddSourceFolder(const fs::path& folder) {
  if (std::find(sourceFolders_.begin(), sourceFolders_.end(), folder) == sourceFolders_.end())
    sourceFolders_.push_back(folder);
}

void TBatch::AddFile(const fs::path& source) {
  TBatchItem& item = items_.emplace_back();
  item.Source = source;
  item.SourceFolder = ParentOf(source);
  item.DestFolder = outputDir_;
  item.Dest = outputDir_ / source.filename();
  item.Relative = source.filename();
  AddSourceFolder(item.SourceFolder);
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(source, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    Decide(item, TFileState::Failed, TReason::Unreadable, ec);
  } else if (!fs::exists(link)) {  // a mistyped name is no file to skip
    Decide(item, TFileState::Failed, TReason::NotFound);
  } else if (!IsConvertibleName(FromPath(source.filename()))) {
    Decide(item, TFileState::Skipped, TReason::NotConvertible);
  } else if (!fs::is_regular_file(fs::status(source, ec))) {
    Decide(item, TFileState::Skipped, TReason::NotRegularFile);
  }
}

void TBatch::AddFailed(const fs::path& source, TReason reason, TDetail detail) {
  TBatchItem& item = items_.emplace_back();
  item.Source = source;
  item.SourceFolder = ParentOf(source);
  item.DestFolder = outputDir_;
  item.Dest = outputDir_ / source.filename();
  item.Relative = source.filename();
  Decide(item, TFileState::Failed, reason, std::move(detail));
}

void TBatch::AddFolder(const fs::path& folder, bool recursive) {
  AddSourceFolder(folder);
  AddFolderRec(folder, folder, recursive, false);
}

// The folder's own files first, then its subfolders, each in name order.
void TBatch::AddFolderRec(const fs::path& root, const fs::path& folder, bool recursive,
                          bool insideOutput) {
  std::vector<fs::path> files, odd, folders;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    const bool link = it->is_symlink(ec2);
    const bool dir = it->is_directory(ec2);
    if (IsConvertibleName(FromPath(it->path().filename()))) {
      (it->is_regular_file(ec2) ? files : odd).push_back(it->path());
    }
    if (dir && !link && recursive) folders.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::sort(odd.begin(), odd.end());
  std::sort(folders.begin(), folders.end());
  fs::path rel = folder.lexically_relative(root);
  if (rel == ".") rel.clear();
  const fs::path destFolder = rel.empty() ? outputDir_ : outputDir_ / rel;
  if (ec) {  // what was listed before the failure still goes on
    TBatchItem& item = items_.emplace_back();
    item.Source = item.SourceFolder = folder;
    item.Dest = item.DestFolder = destFolder;
    item.Relative = rel;
    Decide(item, TFileState::Failed, TReason::Unreadable, ec);
  }
  auto add = [&](const fs::path& f) -> TBatchItem& {
    TBatchItem& item = items_.emplace_back();
    item.Source = f;
    item.SourceFolder = folder;
    item.DestFolder = destFolder;
    item.Dest = destFolder / f.filename();
    item.Relative = rel / f.filename();
    return item;
  };
  for (const fs::path& f : files) {
    TBatchItem& item = add(f);
    if (insideOutput) Decide(item, TFileState::Skipped, TReason::InsideOutput);
  }
  for (const fs::path& f : odd) Decide(add(f), TFileState::Skipped, TReason::NotRegularFile);
  for (const fs::path& sub : folders) {
    // Converted files are never picked up again: the output folder's own files are
    // listed, not converted.
    const bool output = insideOutput || SameFolder(sub, outputDir_);
    AddFolderRec(root, sub, recursive, output);
  }
}

bool TBatch::IsSource(const fs::path& file) const {
  TFileIdentity id;
  return GetFileIdentity(file, id) && sources_.count(id) > 0;
}

TBatchRefusal TBatch::Open() {
  TBatchRefusal refusal;
  refusal.Folder = outputDir_;
  if (outputDir_.empty()) {
    refusal.Code = TRefusal::DestEmpty;
    return refusal;
  }
  if (!FolderExist(outputDir_)) {
    refusal.Code = TRefusal::DestMissing;
    return refusal;
  }
  // The output folder against every source folder, and every existing output subfolder
  // against its own source.
  std::set<std::pair<fs::path, fs::path>> pairs;
  for (const fs::path& f : sourceFolders_) pairs.emplace(f, outputDir_);
  for (const TBatchItem& item : items_)
    if (item.Result.State == TFileState::Pending) pairs.emplace(item.SourceFolder, item.DestFolder);
  for (const auto& [source, dest] : pairs) {
    const bool same = SameFolder(source, outputDir_) ||
                      (dest != outputDir_ && FolderExist(dest) && SameFolder(source, dest));
    if (same) {
      refusal.Code = TRefusal::DestIsSource;
      refusal.SourceFolder = source;
      return refusal;
    }
  }
  if (!options_.DryRun) {
    auto lock = std::make_unique<TFolderLock>();
    std::error_code error;
    if (!lock->Lock(outputDir_, &error)) {
      refusal.Code = lock->Busy() ? TRefusal::DestBusy : TRefusal::DestLock;
      refusal.Error = error;
      return refusal;
    }
    RemoveStagingLeftovers(outputDir_);
    locks_.push_back(std::move(lock));
    lockedFolders_.push_back(outputDir_);
  }
  // Earlier runs' logs are read before this run's is made.
  if (options_.Resume) LoadResume();
  if (!options_.DryRun && !options_.NoLog && !StartLog(refusal)) {
    locks_.clear();
    lockedFolders_.clear();
    return refusal;
  }

  for (const TBatchItem& item : items_) {
    TFileIdentity id;
    if (item.Result.State == TFileState::Pending && GetFileIdentity(item.Source, id))
      sources_.insert(id);
  }
  // Files that share a backup name (plan.jww and plan.jws, or one target named twice) go
  // to one worker in their order.
  std::map<std::u16string, size_t> chainOf;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].Result.State != TFileState::Pending) {
      chains_.push_back({i});
      continue;
    }
    auto [it, added] = chainOf.emplace(BackupKey(items_[i].Dest), chains_.size());
    if (added) chains_.emplace_back();
    chains_[it->second].push_back(i);
  }
  opened_ = true;
  return refusal;
}

TResult TBatch::LockSubfolder(const fs::path& folder) {
  std::lock_guard guard(mutex_);
  if (std::find(lockedFolders_.begin(), lockedFolders_.end(), folder) != lockedFolders_.end())
    return {};
  auto lock = std::make_unique<TFolderLock>();
  std::error_code error;
  if (!lock->Lock(folder, &error)) {
    if (lock->Busy())
      return {TReason::FolderBusy, TFileIssue{TFileIssue::TIssue::FolderBusy, folder, {}}};
    return {TReason::FolderBusy, error};
  }
  // A folder reached through a link may be anyone's: it is written into, never cleaned.
  if (ReachedWithoutLinks(outputDir_, folder)) RemoveStagingLeftovers(folder);
  locks_.push_back(std::move(lock));
  lockedFolders_.push_back(folder);
  return {};
}

TResult TBatch::Backup(TBatchItem& item) {
  using TIssue = TFileIssue::TIssue;
  const fs::path& target = item.Dest;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(target, ec);
  if (!fs::exists(st)) return {};
  if (!fs::is_regular_file(fs::status(target, ec)))
    return {TReason::BackupFailed, TFileIssue{TIssue::TargetNotPlain, target.filename(), {}}};
  const fs::path bak = ToPath(ChangeExtSafe(FromPath(target), u".BAK"));
  if (IsSource(bak))
    return {TReason::WouldReplaceSource, TFileIssue{TIssue::BackupIsSource, bak, {}}};
  const std::u16string key = BackupKey(target);
  {
    std::lock_guard guard(mutex_);
    if (backupsMade_.count(key) > 0)
      return {TReason::BackupConflict, TFileIssue{TIssue::BackupTaken, bak.filename(), {}}};
  }
  // Only a plain file is replaced by a backup or looked into, never a pipe or a device.
  const fs::file_status old = fs::symlink_status(bak, ec);
  if (fs::exists(old) && !fs::is_regular_file(old))
    return {TReason::BackupFailed, TFileIssue{TIssue::BackupNotPlain, bak.filename(), {}}};
  // A backup of a drawing is never replaced by one of a figure, nor the other way round.
  if (fs::is_regular_file(old)) {
    const bool drawing = IsDrawingName(target);
    if (drawing ? TJwsData::FileCheck(bak) : TJwwData::FileCheck(bak))
      return {TReason::BackupConflict,
              TFileIssue{
                  drawing ? TIssue::BackupOfFigure : TIssue::BackupOfDrawing, bak.filename(), {}}};
  }
  // A .BAK that already holds the target (made by a run killed before the new file took
  // its place) is its backup: another copy would only push an older generation out.
  const bool backedUp = fs::is_regular_file(old) && SameFileBytes(target, bak);
  if (!backedUp) {
    // The older generations move up only once the copy is complete beside the .BAK: a copy
    // that fails (a full disk, an old target that cannot be read) leaves every one as it was.
    TResult shifted;
    std::error_code error;
    const bool copied = CopyFileKeepTime(target, bak, &error, [&] {
      shifted = ShiftBackups(target);
      return shifted.Ok();
    });
    if (!shifted) return shifted;
    if (!copied) return {TReason::BackupFailed, error};
  }
  {
    std::lock_guard guard(mutex_);
    backupsMade_.insert(key);
  }
  item.Result.Backup = bak;
  return {};
}

// The generations move up oldest first, each by a rename into a free name, so that at
// every moment each of them exists under some name: a crash loses none. Only the first
// free place is filled (a missing .BK2 ends the move there); when every place up to the
// number kept is taken, the oldest goes.
TResult TBatch::ShiftBackups(const fs::path& target) {
  using TIssue = TFileIssue::TIssue;
  const int kept = std::clamp(options_.BackupGenerations, 0, kMaxBackupGenerations);
  if (kept == 0) return {};  // the new .BAK replaces the old
  int free = -1;
  for (int g = 0; g <= kept && free < 0; ++g) {
    std::error_code ec;
    const fs::path name = BackupName(target, g);
    const fs::file_status st = fs::symlink_status(name, ec);
    if (!fs::exists(st)) {
      free = g;
    } else if (!fs::is_regular_file(st)) {
      return {TReason::BackupFailed, TFileIssue{TIssue::BackupNotPlain, name.filename(), {}}};
    }
  }
  if (free == 0) return {};
  if (free < 0) {
    std::error_code ec;
    if (!fs::remove(BackupName(target, kept), ec) || ec)
      return {TReason::BackupFailed,
              TFileIssue{TIssue::OldestNotRemoved, BackupName(target, kept).filename(), ec}};
    free = kept;
  }
  for (int g = free; g > 0; --g) {
    std::error_code ec;
    fs::rename(BackupName(target, g - 1), BackupName(target, g), ec);
    if (ec)
      return {TReason::BackupFailed,
              TFileIssue{TIssue::NotRenamed, BackupName(target, g - 1).filename(), ec}};
  }
  return {};
}

bool TBatch::Stopped() const {
  return (options_.Cancel && options_.Cancel->load()) || logFailed_.load();
}

bool TBatch::StartLog(TBatchRefusal& refusal) {
  auto log = std::make_unique<TRunLogWriter>();
  std::error_code error;
  const bool made = options_.LogFile.empty() ? log->CreateIn(outputDir_, false, &error)
                                             : log->CreateAt(options_.LogFile, &error);
  if (!made) {
    refusal.Code = TRefusal::DestLock;
    refusal.Log = options_.LogFile.empty() ? outputDir_ : options_.LogFile;
    refusal.Error = error;
    return false;
  }
  TLogHeader h;
  h.Kind = TLogKind::Convert;
  h.Program = ZUMELTO_VERSION;
  h.Start = LocalTimeText();
  h.Destination = AbsoluteOf(outputDir_);
  GetFileIdentity(outputDir_, h.DestinationId);
  h.Rules = options_.Rules;
  h.WriteVersion = options_.WriteVersion;
  h.BackupGenerations = std::clamp(options_.BackupGenerations, 0, kMaxBackupGenerations);
  h.Resume = options_.Resume;
  if (!log->Write(LogHeaderLine(h))) {
    refusal.Code = TRefusal::DestLock;
    refusal.Log = log->Path();
    refusal.Error = log->Error();
    return false;
  }
  log_ = std::move(log);
  return true;
}

void TBatch::LoadResume() {
  TFileIdentity folder;
  if (!GetFileIdentity(outputDir_, folder)) return;
  std::error_code ec;
  for (fs::directory_iterator it(outputDir_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (!IsRunLogName(it->path().filename()) || !it->is_regular_file(ec2) || it->is_symlink(ec2))
      continue;
    TLogRead read = ReadRunLog(it->path());
    const TLogHeader& h = read.Log.Header;
    // A log that is not all as written is no evidence; nor is one of another folder or of
    // other rules.
    if (!read.Ok() || h.Kind != TLogKind::Convert || !(h.DestinationId == folder) ||
        !(h.Rules == options_.Rules) || h.WriteVersion != options_.WriteVersion)
      continue;
    resumeLogs_.push_back(std::move(read.Log));
  }
  for (const TRunLog& log : resumeLogs_)
    for (const TLogFile& line : log.Files)
      if (line.TargetDigest && line.SourceStamp && line.Reason == TReason::None)
        resume_.emplace(line.Target,
                        ResumeRecord{line.Source, *line.SourceStamp, *line.TargetDigest, &line});
}

bool TBatch::UpToDate(TBatchItem& item) {
  const auto [first, last] = resume_.equal_range(item.Relative);
  if (first == last) return false;
  TFileStamp stamp;
  if (!GetFileStamp(item.Source, stamp)) return false;
  const fs::path source = AbsoluteOf(item.Source);
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(item.Dest, ec))) return false;
  TFileStamp target;
  if (!GetFileStamp(item.Dest, target)) return false;
  std::optional<TFileDigest> held;  // the target's, hashed once when some record may fit
  for (auto it = first; it != last; ++it) {
    const ResumeRecord& r = it->second;
    if (r.Source != source || !(r.Stamp == stamp) || r.Target.Size != target.Size) continue;
    if (!held) {
      TFileDigest d;
      if (!HashFile(item.Dest, d.Sha256, d.Size)) return false;
      held = d;
    }
    if (!(*held == r.Target)) continue;
    TFileResult& result = item.Result;
    result.State = r.Line->State;
    result.Reason = TReason::None;
    result.Warnings = r.Line->Warnings;
    result.Version = r.Line->Version;
    result.WrittenVersion = r.Line->WrittenVersion;
    result.Fonts.Changes = r.Line->Fonts;
    result.Fonts.Kept = r.Line->Kept;
    result.TextsChanged = 0;
    for (const TFontChange& c : r.Line->Fonts) result.TextsChanged += c.Texts;
    result.Unchanged = result.UpToDate = true;
    result.SourceStamp = stamp;
    result.TargetDigest = held;
    return true;
  }
  return false;
}

void TBatch::Log(const std::vector<const TBatchItem*>& items) {
  if (!log_ || logFailed_.load()) return;
  std::string lines;
  for (const TBatchItem* item : items) {
    const TFileResult& r = item->Result;
    TLogFile e;
    e.Index = size_t(item - items_.data());
    e.Source = AbsoluteOf(item->Source);
    e.SourceStamp = r.SourceStamp;
    e.Target = item->Relative;
    e.State = r.State == TFileState::Pending ? TFileState::Skipped : r.State;
    e.Reason = r.Reason;
    e.Detail = r.Detail;
    e.Version = r.Version;
    e.WrittenVersion = r.WrittenVersion;
    e.Warnings = r.Warnings;
    if (r.Converted()) {
      e.Unchanged = r.Unchanged;
      e.UpToDate = r.UpToDate;
      e.Fonts = r.Fonts.Changes;
      e.Kept = r.Fonts.Kept;
      e.TargetDigest = r.TargetDigest;
      if (!r.Unchanged) {
        if (!r.Backup.empty()) {
          e.Backup = ToPath(ChangeExtSafe(FromPath(item->Relative), u".BAK"));
          e.BackupDigest = r.BackupDigest;
        } else {
          e.Created = true;
        }
      }
    } else {
      e.Warnings.clear();
    }
    lines += LogFileLine(e);
  }
  if (!log_->Write(lines)) {
    logFailed_ = true;
    return;
  }
  const size_t total = logged_ += items.size();
  if (options_.OnLogged) options_.OnLogged(total);
}

void TBatch::Close() {
  if (closed_ || !log_) return;
  closed_ = true;
  if (!started_.load()) {
    log_->Discard();
    return;
  }
  if (logFailed_.load()) {
    log_->Close();
    return;
  }
  TLogSummary s;
  s.Lines = logged_.load();
  s.Cancelled = options_.Cancel && options_.Cancel->load();
  s.End = LocalTimeText();
  if (!log_->Write(LogSummaryLine(s)) || !log_->Close()) logFailed_ = true;
}

const fs::path& TBatch::LogFile() const {
  static const fs::path none;
  return log_ ? log_->Path() : none;
}

std::error_code TBatch::LogError() const { return log_ ? log_->Error() : std::error_code(); }

void TBatch::ReportDone(const TBatchItem& item) {
  const size_t done = ++done_;
  if (!options_.OnItemDone) return;
  std::lock_guard lock(reportMutex_);
  options_.OnItemDone(item, done, items_.size());
}

void TBatch::RunWorker() {
  if (!opened_) return;
  started_ = true;
  Worker worker(*this);
  if (workers_ == 1) {
    if (nextChain_.exchange(chains_.size()) == 0)
      for (TBatchItem& item : items_) worker.Process(item);
  } else {
    for (size_t c; (c = nextChain_.fetch_add(1)) < chains_.size();)
      for (size_t i : chains_[c]) worker.Process(items_[i]);
  }
  worker.Finish();
}

}  // namespace zumelto
