// The desktop program's convert command over a selection of files.
#include "convert/convertcmd.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "convert/audit.h"
#include "util/encoding.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {

namespace fs = std::filesystem;

namespace {

// A name that stays inside its folder: no separator, no NUL, not "." or "..".
bool IsPlainFileName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  // JoinPath adds the name to the folder unchecked, so a name such as "../x" would reach a file
  // outside it; the slash is refused even where PathDelimiter() is another character.
  for (char16_t c : name)
    if (c == u'/' || c == u'\0' || c == PathDelimiter()) return false;
  return true;
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
  return folder + PathDelimiter() + name;
}

}  // namespace

TConvertCommand::TConvertCommand(std::u16string sourceFolder, std::u16string destFolder,
                                 std::vector<std::u16string> selectedNames,
                                 const TConvSettings& settings)
    : source_(std::move(sourceFolder)),
      dest_(std::move(destFolder)),
      names_(std::move(selectedNames)),
      settings_(settings) {
  // Names that fail IsPlainFileName are left out here, because AddSources turns them into failed
  // items. names_ itself stays whole and in order, which Result relies on.
  for (const std::u16string& name : names_)
    if (IsPlainFileName(name) && !IsConvertibleName(name)) unsupported_.push_back(name);
}

// The members override whatever the caller put in these options, and are read now, so later
// changes to them do not reach this batch. Assigning batch_ destroys an earlier batch, which gives
// up its folder lock before the new one is opened.
TBatch& TConvertCommand::MakeBatch(TBatchOptions options) {
  options.Rules = settings_;
  options.BackupGenerations = backupGenerations_;
  options.Resume = resume_;
  options.WriteVersion = writeVersion_;
  batch_ = std::make_unique<TBatch>(ToPath(dest_), std::move(options));
  AddSources(*batch_, false);
  return *batch_;
}

// For a real run each selected name gives one item, in the order of names_, so that item i belongs
// to names_[i]. A dry run drops the names that cannot be converted, so its positions do not match
// names_.
void TConvertCommand::AddSources(TBatch& batch, bool dry) const {
  if (wholeTree_) {
    batch.AddFolder(ToPath(source_), true);
    return;
  }
  // Registered separately so that Open can refuse an output folder equal to the source even when
  // no file is added.
  batch.AddSourceFolder(ToPath(source_));
  for (const std::u16string& name : names_) {
    if (dry) {
      if (IsPlainFileName(name) && IsConvertibleName(name))
        batch.AddFile(ToPath(JoinPath(source_, name)));
    } else if (IsPlainFileName(name)) {
      batch.AddFile(ToPath(JoinPath(source_, name)));
    } else {
      batch.AddFailed(ToPath(JoinPath(source_, name)), TReason::NotFound);
    }
  }
}

size_t TConvertCommand::Selected() const {
  // The size of a tree is known only once MakeBatch has walked it; before Open this is 0.
  if (wholeTree_) return batch_ ? batch_->Items().size() : 0;
  return names_.size();
}

TBatchRefusal TConvertCommand::Open() {
  TBatchOptions options;
  options.Cancel = nullptr;
  options.OnItemStart = [this](const TBatchItem& item) {
    if (!onStart_) return;
    // The position comes from the item's address, so item must be an element of Items() and not a
    // copy: the third element gives index 2 and is reported as 3.
    const size_t index = size_t(&item - batch_->Items().data());
    onStart_(item, index + 1, batch_->Items().size());
  };
  options.OnItemDone = [this](const TBatchItem& item, size_t done, size_t total) {
    if (onDone_) onDone_(item, done, total);
  };
  TBatch& batch = MakeBatch(std::move(options));
  TBatchRefusal refusal = batch.Open();
  // A folder that refuses new files refuses them all: once, before any is read. Where the
  // lock is a file of its own (Windows), not being able to make it says as much.
  std::error_code error;
  // Probed only after the batch has opened, so an earlier refusal keeps its own code and error.
  if (!refusal && !CanCreateFilesIn(ToPath(dest_), &error)) {
    refusal.Code = TRefusal::DestNotWritable;
    refusal.Error = error;
  } else if (refusal.Code == TRefusal::DestLock &&
             (ErrnoOf(refusal.Error) == EACCES || ErrnoOf(refusal.Error) == EPERM ||
              ErrnoOf(refusal.Error) == EROFS)) {
    refusal.Code = TRefusal::DestNotWritable;
  }
  // batch_ still exists after a refusal, so Run and Result test this flag as well as the pointer.
  if (refusal) refused_ = true;
  return refusal;
}

TBatchOptions TConvertCommand::DryOptions(TBatchOptions options) const {
  options.Rules = settings_;
  options.DryRun = true;
  options.WriteVersion = writeVersion_;
  return options;
}

TConvertPreview TConvertCommand::Preview(size_t threads, const std::atomic<bool>* cancel) const {
  TBatchOptions options;
  options.Measure = true;
  options.Cancel = cancel;
  TBatch dry(ToPath(dest_), DryOptions(std::move(options)));
  AddSources(dry, true);
  TConvertPreview p;
  p.Dest = dest_;
  p.Rules = settings_;
  p.WholeTree = wholeTree_;
  p.WriteVersion = writeVersion_;
  p.Unsupported = unsupported_;
  // A refused folder gives a preview with only the settings and the unsupported names filled in;
  // SpaceKnown is not set from a measurement.
  if (dry.Open()) return p;
  RunDry(dry, threads);
  for (const TBatchItem& item : dry.Items()) {
    if (!item.Result.Converted()) {
      p.Failed.push_back(item);
      continue;
    }
    ++p.Files;
    p.Sources.push_back(item.Source);
    p.KeptTexts += item.Result.Fonts.Kept;
    if (item.Result.Unchanged) {
      ++p.Unchanged;
    } else {
      p.WriteBytes += item.Result.Bytes;
      std::error_code ec;
      // symlink_status does not follow links, so a link at the destination is not counted as
      // replaced. An old file of 200 bytes replaced by one of 300 adds 300 to WriteBytes and 200
      // to BackupBytes.
      if (fs::is_regular_file(fs::symlink_status(item.Dest, ec))) {
        ++p.Replaced;
        const uintmax_t size = fs::file_size(item.Dest, ec);
        // On failure file_size returns the largest uintmax_t, which would wrap the sum.
        if (!ec) p.BackupBytes += size;
      }
    }
    for (const TFontChange& c : item.Result.Fonts.Changes) {
      auto it = std::find_if(p.Changes.begin(), p.Changes.end(), [&](const TFontChangeTotal& t) {
        return t.From == c.From && t.To == c.To;
      });
      // A new pair starts at zero and is counted below like a known one: 5 texts in one file and 3
      // in another end as Texts 8, Files 2.
      if (it == p.Changes.end()) it = p.Changes.insert(p.Changes.end(), {c.From, c.To, 0, 0});
      it->Texts += c.Texts;
      ++it->Files;
    }
  }
  // Most texts first; pairs with equal counts stay in the order they were met.
  std::stable_sort(
      p.Changes.begin(), p.Changes.end(),
      [](const TFontChangeTotal& a, const TFontChangeTotal& b) { return a.Texts > b.Texts; });
  if (standard_ && (!standard_->AllowedFonts.empty() || !standard_->Forbidden.empty())) {
    p.StandardChecked = true;
    TAuditOptions audit;
    audit.Standard = standard_;
    audit.Rules = settings_;
    audit.Workers = threads;
    audit.Cancel = cancel;
    for (const TViolation& v : RunAudit(p.Sources, audit).After) {
      // A text can break both rules, so the two counts below may add up to more than this one.
      ++p.BreakingTexts;
      if (v.FontNotAllowed) ++p.FontNotAllowedTexts;
      if (v.Forbidden != 0) ++p.ForbiddenTexts;
    }
  }
  const fs::path dest = ToPath(dest_);
  p.SpaceKnown = spaceFn_ ? spaceFn_(dest, p.FreeBytes) : AvailableSpace(dest, p.FreeBytes);
  return p;
}

void TConvertCommand::RunDry(TBatch& dry, size_t threads) const {
  // More threads than chains would find nothing to do: 8 threads for 3 chains become 3, and no
  // chains still gives 1.
  threads = std::max<size_t>(1, std::min(threads, dry.ChainCount()));
  dry.SetWorkers(threads);
  std::vector<std::thread> pool;
  // The calling thread is a worker too, so the pool holds one fewer than threads. All are joined
  // before the caller reads the items, whose results are final only then.
  for (size_t i = 1; i < threads; ++i) pool.emplace_back([&dry] { dry.RunWorker(); });
  dry.RunWorker();
  for (std::thread& t : pool) t.join();
}

size_t TConvertCommand::ResumeSkips(size_t threads, const std::atomic<bool>* cancel) const {
  TBatchOptions options;
  options.Resume = true;
  options.Cancel = cancel;
  TBatch dry(ToPath(dest_), DryOptions(std::move(options)));
  AddSources(dry, true);
  // Without earlier records nothing can be skipped, so the sources are not read at all.
  if (dry.Open() || dry.ResumeRecords() == 0) return 0;
  RunDry(dry, threads);
  return size_t(std::count_if(dry.Items().begin(), dry.Items().end(),
                              [](const TBatchItem& item) { return item.Result.UpToDate; }));
}

TRestoreResult TConvertCommand::RestoreLastRun(const std::u16string& destFolder, bool dryRun) {
  const fs::path log = LastRunLog(ToPath(destFolder));
  // No log is reported in the same form as an unreadable one, so callers handle a single kind of
  // result.
  if (log.empty()) {
    TRestoreResult none;
    none.Refusal = TRestoreRefusal::LogRefused;
    none.Fault.Problem = TLogFault::TProblem::Unreadable;
    none.Fault.Error = std::make_error_code(std::errc::no_such_file_or_directory);
    none.Folder = ToPath(destFolder);
    return none;
  }
  TRestoreOptions options;
  options.DryRun = dryRun;
  return RestoreRun(log, options);
}

fs::path TConvertCommand::LogFile() const { return batch_ ? batch_->LogFile() : fs::path(); }

void TConvertCommand::Run(
    const std::atomic<bool>* cancel,
    std::function<void(const TBatchItem& item, size_t index, size_t total)> onStart,
    std::function<void(const TBatchItem& item, size_t done, size_t total)> onDone) {
  if (!batch_ || refused_) return;
  onStart_ = std::move(onStart);
  onDone_ = std::move(onDone);
  batch_->SetCancel(cancel);
  batch_->SetPause(pause_);
  // One worker on the calling thread: items go strictly in order and the callbacks run on this
  // thread.
  batch_->RunWorker();
  batch_->Close();
  // Read after Close, so a failure to write the summary line counts too. A flag raised during the
  // last file also marks the run as cancelled.
  cancelled_ = (cancel && cancel->load()) || batch_->LogError();
  onStart_ = nullptr;
  onDone_ = nullptr;
}

ConvertCommandResult TConvertCommand::Result() const {
  ConvertCommandResult r;
  if (!batch_ || refused_) return r;
  r.Items = batch_->Items();
  r.Cancelled = cancelled_;
  r.Log = batch_->LogFile();
  r.LogError = batch_->LogError();
  for (size_t i = 0; i < r.Items.size(); ++i) {
    const TFileResult& result = r.Items[i].Result;
    if (result.Converted()) {
      ++r.Count;
    } else if (result.Reason != TReason::NotConvertible) {
      // Indexing names_ by i holds only because AddSources added one item per name. Files skipped
      // as not convertible are neither counted nor listed as failed.
      r.Failed.push_back(wholeTree_ ? FromPath(r.Items[i].Relative) : names_[i]);
    }
  }
  return r;
}

}  // namespace zumelto
