// The main window's convert command.
#include "app/convertcontroller.h"

#include <algorithm>
#include <thread>

#include "app/qtstr.h"
#include "app/wording.h"
#include "util/fileutil.h"

namespace zumelto {

namespace {
// What unsupported() refers to while no command is open: it returns a reference, so the empty list
// must outlive the call.
const std::vector<std::u16string> kNoNames;
}  // namespace

ConvertController::ConvertController(QObject* parent) : QObject(parent) {}

ConvertController::~ConvertController() = default;

// The answer is also empty when the call was ignored, because a command is open or the worker is
// busy. The arguments are kept in opened_ for reopenResumed.
std::u16string ConvertController::open(const std::u16string& sourceFolder,
                                       const std::u16string& destFolder,
                                       std::vector<std::u16string> names,
                                       const TConvSettings& settings, int backupGenerations,
                                       ConvertChoices choices) {
  if (command_ || job_.isRunning()) return {};
  opened_ = {sourceFolder, destFolder, std::move(names), settings, backupGenerations, choices};
  return openCommand(false);
}

// Builds a command from opened_ alone, with every setting made before Open. Only an unrefused
// command reaches command_; a refused one is destroyed on return and isOpen() stays false.
std::u16string ConvertController::openCommand(bool resume) {
  auto command = std::make_unique<TConvertCommand>(opened_.Source, opened_.Dest, opened_.Names,
                                                   opened_.Settings);
  command->SetBackupGenerations(opened_.BackupGenerations);
  command->SetWholeTree(opened_.Choices.WholeTree);
  command->SetWriteVersion(opened_.Choices.WriteVersion);
  command->SetStandard(opened_.Choices.Standard);
  command->SetResume(resume);
  if (spaceFn_) command->SetSpaceFn(spaceFn_);
  const TBatchRefusal refusal = command->Open();
  if (!refusal) command_ = std::move(command);
  return RefusalMessage(refusal);
}

// The old command must go before the new one opens, as it holds the lock on the same destination.
// If the new one is refused, no command is left open.
std::u16string ConvertController::reopenResumed() {
  if (!command_ || job_.isRunning()) return {};
  command_.reset();  // its lock and its log go: it never ran
  return openCommand(true);
}

// A dry run finds the log and leaves its path in restoreLog_; the real restore then goes by that
// path, or looks for the last run itself when it is empty. The worker fills result and log, which
// are shared with the step that follows it.
bool ConvertController::startRestore(const std::u16string& destFolder, bool dryRun) {
  if (command_ || job_.isRunning()) return false;
  restoring_ = true;
  converting_ = false;
  auto result = std::make_shared<TRestoreResult>();
  auto log =
      std::make_shared<std::filesystem::path>(dryRun ? std::filesystem::path() : restoreLog_);
  job_.start(
      [destFolder, dryRun, result, log](const std::atomic<bool>&) {
        // A restore is never stopped halfway: each of its steps is checked and whole.
        if (dryRun) {
          TRestoreOptions options;
          options.DryRun = true;
          *log = LastRunLog(ToPath(destFolder));
          *result = log->empty() ? TConvertCommand::RestoreLastRun(destFolder, true)
                                 : RestoreRun(*log, options);
        } else if (log->empty()) {
          *result = TConvertCommand::RestoreLastRun(destFolder, false);
        } else {
          *result = RestoreRun(*log);
        }
      },
      [this, dryRun, result, log](bool) {
        // Set before the signal, so that a slot may start the real restore at once. The real one
        // clears the path, so a dry run's log serves one restore only.
        restoring_ = false;
        restoreLog_ = dryRun ? *log : std::filesystem::path();
        emit restoreFinished(*result, dryRun, *log);
      });
  return true;
}

const std::vector<std::u16string>& ConvertController::unsupported() const {
  return command_ ? command_->Unsupported() : kNoNames;
}

size_t ConvertController::selected() const { return command_ ? command_->Selected() : 0; }

// The worker may use the plain pointer to the command because open, reopenResumed and discard
// leave command_ alone while the job runs.
void ConvertController::startPreview() {
  if (!command_ || job_.isRunning()) return;
  converting_ = false;
  const TConvertCommand* command = command_.get();
  auto preview = std::make_shared<TConvertPreview>();
  auto skips = std::make_shared<size_t>(0);
  job_.start(
      [this, command, preview, skips](const std::atomic<bool>& cancel) {
        if (previewHook_) previewHook_(cancel);
        // hardware_concurrency may return 0 when the number is unknown; that gives 2 threads here,
        // while 8 stays 8.
        const size_t threads = std::max(2u, std::thread::hardware_concurrency());
        *preview = command->Preview(threads, &cancel);
        if (!cancel) *skips = command->ResumeSkips(threads, &cancel);
      },
      [this, preview, skips](bool cancelled) {
        resumeSkips_ = cancelled ? 0 : *skips;
        if (cancelled) command_.reset();  // lets the destination go again
        emit previewFinished(*preview, cancelled);
      });
}

void ConvertController::startRun() {
  if (!command_ || job_.isRunning()) return;
  converting_ = true;
  // Cleared before the command gets the pointer, so a pause left over from earlier cannot hold
  // this run.
  pause_ = false;
  TConvertCommand* command = command_.get();
  command->SetPause(&pause_);
  // The worker only posts to this object; every signal is sent on its thread.
  job_.start(
      [this, command](const std::atomic<bool>& cancel) {
        command->Run(
            &cancel,
            [this](const TBatchItem& item, size_t index, size_t total) {
              // The name is taken here since item is only a reference and the posted call runs
              // later.
              const QString name = QPath(item.Source.filename());
              QMetaObject::invokeMethod(
                  this,
                  [this, index, total, name] {
                    // Tested on delivery, not when posted, so a start still queued when the user
                    // cancels is dropped too. fileDone has no such test: files that finish after a
                    // cancel still count.
                    if (!job_.isCancelled()) emit fileStarted(index, total, name);
                  },
                  Qt::QueuedConnection);
              if (fileHook_) fileHook_(index);
            },
            [this](const TBatchItem&, size_t done, size_t total) {
              QMetaObject::invokeMethod(
                  this, [this, done, total] { emit fileDone(done, total); }, Qt::QueuedConnection);
            });
      },
      [this](bool) {
        converting_ = false;
        // Copied out before the command that holds it is destroyed.
        const ConvertCommandResult result = command_->Result();
        command_.reset();  // lets the destination go again
        emit runFinished(result);
      });
}

// Does nothing while the worker runs, since it still uses the command.
void ConvertController::discard() {
  if (!job_.isRunning()) command_.reset();
}

// Only sets the flag the work looks at; a restore ignores it and runs to its end.
void ConvertController::cancel() { job_.cancel(); }

}  // namespace zumelto
