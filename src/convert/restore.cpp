// Undoing a conversion by its run log.
#include "convert/restore.h"

#include <algorithm>
#include <map>
#include <memory>

#include "util/fileutil.h"
#include "util/sha256.h"
#include "util/strutil.h"

namespace zumelto {

namespace fs = std::filesystem;

namespace {

fs::path ParentOf(const fs::path& p) {
  return p.parent_path().empty() ? fs::path(".") : p.parent_path();
}

fs::path Generation(const fs::path& target, int g) {
  return ToPath(ChangeExtSafe(FromPath(target), g == 0 ? u".BAK" : u".BK" + IntToText(g)));
}

// Whether p is a plain file reached as itself (not through a link).
bool IsPlainEntry(const fs::path& p) {
  std::error_code ec;
  return !IsLinkEntry(p) && fs::is_regular_file(fs::symlink_status(p, ec));
}

// What the plain file at p holds; false with error when it cannot be read.
bool DigestOf(const fs::path& p, TFileDigest& d, std::error_code& error) {
  return HashFile(p, d.Sha256, d.Size, &error);
}

// Whether the file at p is, right now, exactly expected: same file before and after it
// is hashed, and the bytes as logged.
bool StillIs(const fs::path& p, const TFileDigest& expected) {
  TFileIdentity before, after;
  TFileDigest d;
  std::error_code ec;
  return IsPlainEntry(p) && GetFileIdentity(p, before) && DigestOf(p, d, ec) &&
         GetFileIdentity(p, after) && before == after && d == expected;
}

// The folder the log belongs to: its own folder or the one it names, whichever is the
// folder it was written for.
bool FindFolder(const fs::path& logPath, const TLogHeader& h, fs::path& folder) {
  for (const fs::path& candidate : {ParentOf(logPath), h.Destination}) {
    TFileIdentity id;
    if (GetFileIdentity(candidate, id) && id == h.DestinationId && FolderExist(candidate)) {
      folder = candidate;
      return true;
    }
  }
  return false;
}

class Restorer {
 public:
  Restorer(const fs::path& folder, const TRestoreOptions& options)
      : folder_(folder), options_(options) {}

  void Item(const TLogFile& line, TRestoreItem& item) {
    item.Of = line.Index;
    item.Target = line.Target;
    item.Action = Decide(line, item);
  }

 private:
  TRestoreAction Decide(const TLogFile& line, TRestoreItem& item) {
    const fs::path target = folder_ / line.Target;
    const fs::path parent = ParentOf(target);
    if (!FolderExist(parent)) return TRestoreAction::LeftMissing;
    if (!ReachedWithoutLinks(folder_, parent)) return TRestoreAction::NotPlain;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(target, ec);
    if (!IsLinkEntry(target) && !fs::exists(st)) return TRestoreAction::LeftMissing;
    if (!IsPlainEntry(target)) return TRestoreAction::NotPlain;
    if (!line.TargetDigest) return TRestoreAction::NoDigest;
    TFileDigest now;
    if (!DigestOf(target, now, item.Error)) return TRestoreAction::Failed;
    if (!(now == *line.TargetDigest)) return TRestoreAction::LeftChanged;
    if (line.Created) return Remove(target, *line.TargetDigest, item);
    if (!line.BackupDigest) return TRestoreAction::NoDigest;
    // The backup the run made: whichever generation holds it now.
    fs::path backup;
    for (int g = 0; g <= kMaxBackupGenerations && backup.empty(); ++g) {
      const fs::path name = Generation(target, g);
      TFileStamp stamp;
      TFileDigest d;
      std::error_code hashError;
      if (IsPlainEntry(name) && GetFileStamp(name, stamp) &&
          stamp.Size == line.BackupDigest->Size && DigestOf(name, d, hashError) &&
          d == *line.BackupDigest)
        backup = name;
    }
    if (backup.empty()) return TRestoreAction::BackupMissing;
    item.Backup = line.Target.parent_path() / backup.filename();
    if (options_.DryRun) return TRestoreAction::Restored;
    // The copy replaces the target only when it holds the backup's bytes and the target is
    // still what the run wrote, both checked right before the rename.
    TSha256Digest copied{};
    bool backupChanged = false, targetChanged = false;
    std::error_code error;
    const bool done = CopyFileKeepTime(
        backup, target, &error,
        [&] {
          backupChanged = copied != line.BackupDigest->Sha256;
          targetChanged = !backupChanged && !StillIs(target, *line.TargetDigest);
          return !backupChanged && !targetChanged;
        },
        &copied);
    if (done) return TRestoreAction::Restored;
    if (backupChanged) return TRestoreAction::BackupMissing;
    if (targetChanged) return TRestoreAction::LeftChanged;
    item.Error = error;
    return TRestoreAction::Failed;
  }

  TRestoreAction Remove(const fs::path& target, const TFileDigest& expected, TRestoreItem& item) {
    if (options_.DryRun) return TRestoreAction::Removed;
    if (!StillIs(target, expected)) return TRestoreAction::LeftChanged;
    std::error_code ec;
    if (!fs::remove(target, ec) || ec) {
      item.Error = ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory);
      return TRestoreAction::Failed;
    }
    return TRestoreAction::Removed;
  }

  fs::path folder_;
  const TRestoreOptions& options_;
};

}  // namespace

TRestoreResult RestoreRun(const fs::path& path, const TRestoreOptions& options) {
  TRestoreResult result;
  TLogRead read = ReadRunLog(path);
  if (!read.Ok()) {
    result.Refusal = TRestoreRefusal::LogRefused;
    result.Fault = read.Fault;
    return result;
  }
  const TRunLog& log = read.Log;
  result.Torn = log.Torn;
  result.Incomplete = !log.Summary;
  if (log.Header.Kind != TLogKind::Convert) {
    result.Refusal = TRestoreRefusal::NotConvertLog;
    return result;
  }
  fs::path folder;
  if (!FindFolder(path, log.Header, folder)) {
    result.Refusal = TRestoreRefusal::NoFolder;
    result.Folder = log.Header.Destination;
    return result;
  }
  result.Folder = folder;

  std::vector<const TLogFile*> lines;
  for (const TLogFile& line : log.Files)
    if (line.Wrote()) lines.push_back(&line);
  std::sort(lines.begin(), lines.end(),
            [](const TLogFile* a, const TLogFile* b) { return a->Index < b->Index; });

  // The folder and every subfolder acted in, locked against any conversion for the whole
  // restore, before anything is done.
  std::vector<std::unique_ptr<TFolderLock>> locks;
  std::vector<fs::path> lockedFolders;
  auto lock = [&](const fs::path& f) {
    if (std::find(lockedFolders.begin(), lockedFolders.end(), f) != lockedFolders.end())
      return true;
    auto l = std::make_unique<TFolderLock>();
    std::error_code error;
    if (!l->Lock(f, &error)) {
      result.Refusal = l->Busy() ? TRestoreRefusal::FolderBusy : TRestoreRefusal::FolderLock;
      result.Folder = f;
      result.Error = error;
      return false;
    }
    locks.push_back(std::move(l));
    lockedFolders.push_back(f);
    return true;
  };
  if (!lock(folder)) return result;
  for (const TLogFile* line : lines) {
    const fs::path parent = ParentOf(folder / line->Target);
    if (FolderExist(parent) && ReachedWithoutLinks(folder, parent) && !lock(parent)) return result;
  }
  // What a killed run or restore left half made goes, as a conversion's start removes it:
  // only the program's own temporary files, and only in the folders now locked.
  if (!options.DryRun)
    for (const fs::path& f : lockedFolders) RemoveStagingLeftovers(f);

  TRunLogWriter writer;
  const bool logging = !options.DryRun && !options.NoLog;
  if (logging) {
    std::error_code error;
    const bool made = options.LogFile.empty() ? writer.CreateIn(folder, true, &error)
                                              : writer.CreateAt(options.LogFile, &error);
    TLogHeader h;
    h.Kind = TLogKind::Restore;
    h.Program = ZUMELTO_VERSION;
    h.Start = LocalTimeText();
    std::error_code ec;
    const fs::path abs = fs::absolute(folder, ec);
    h.Destination = (ec ? folder : abs).lexically_normal();
    h.DestinationId = log.Header.DestinationId;
    const fs::path logAbs = fs::absolute(path, ec);
    h.Restores = (ec ? path : logAbs).lexically_normal();
    if (!made || !writer.Write(LogHeaderLine(h))) {
      result.Refusal = TRestoreRefusal::LogFailed;
      result.Error = made ? writer.Error() : error;
      result.Log = options.LogFile.empty() ? folder : options.LogFile;
      return result;
    }
    result.Log = writer.Path();
  }

  Restorer restorer(folder, options);
  for (const TLogFile* line : lines) {
    TRestoreItem& item = result.Items.emplace_back();
    restorer.Item(*line, item);
    if (logging) {
      TLogRestore r;
      r.Index = result.Items.size() - 1;
      r.Of = item.Of;
      r.Target = item.Target;
      r.Action = item.Action;
      r.Backup = item.Backup;
      r.Error = item.Error;
      writer.Write(LogRestoreLine(r));
    }
  }
  if (logging) {
    TLogSummary s;
    s.Lines = result.Items.size();
    s.End = LocalTimeText();
    writer.Write(LogSummaryLine(s));
    writer.Close();
  }
  return result;
}

fs::path LastRunLog(const fs::path& folder) {
  fs::path best;
  std::string bestStart;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    const fs::path& p = it->path();
    if (!IsRunLogName(p.filename()) || it->is_symlink(ec2) || !it->is_regular_file(ec2)) continue;
    const TLogRead read = ReadRunLog(p);
    if (!read.Ok() || read.Log.Header.Kind != TLogKind::Convert) continue;
    const std::string& start = read.Log.Header.Start;
    if (best.empty() || start > bestStart || (start == bestStart && p > best)) {
      best = p;
      bestStart = start;
    }
  }
  return best;
}

}  // namespace zumelto
