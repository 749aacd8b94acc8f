// The main window's convert command from the check of its destination to its last file.
// It owns the command, which keeps the destination locked while it lives, and the worker
// that reads the selection for the confirmation and then converts it; the window only
// starts the steps and shows what the signals tell, which always come on its own thread.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backgroundjob.h"
#include "convert/convertcmd.h"

namespace zumelto {

// What the window chooses beyond the rules and the selection.
struct ConvertChoices {
  bool WholeTree = false;  // the source folder's whole tree instead of the selected names
  int WriteVersion = 0;    // TConvertCommand::SetWriteVersion
  // The profile's standard the preview checks the converted texts against
  // (TConvertCommand::SetStandard); none: no profile in use.
  std::optional<TStandard> Standard;
};

class ConvertController : public QObject {
  Q_OBJECT

 public:
  explicit ConvertController(QObject* parent = nullptr);
  // Stops the worker after the files under way and waits for it.
  ~ConvertController() override;

  // A command for names in sourceFolder, into destFolder: checks the destination and locks
  // it. The refusal to show, empty when the command is open. Nothing while one is open.
  std::u16string open(const std::u16string& sourceFolder, const std::u16string& destFolder,
                      std::vector<std::u16string> names, const TConvSettings& settings,
                      int backupGenerations, ConvertChoices choices = {});
  // The open command again, resumed (TConvertCommand::SetResume): it lets the destination
  // go (its log with it, as it never ran) and opens it anew at once. The refusal to show,
  // empty when the resumed command is open. Only after the preview, before the run.
  std::u16string reopenResumed();
  // The open command's selected names that it does not convert, and how many names it has.
  const std::vector<std::u16string>& unsupported() const;
  size_t selected() const;

  // Reads the selection on the worker to tell what a run would do, and how many of its
  // files earlier runs' logs show up to date (resumeSkips); previewFinished follows. A
  // cancelled preview ends the command.
  void startPreview();
  size_t resumeSkips() const { return resumeSkips_; }
  // Converts the selection on the worker: fileStarted and fileDone as it goes, then
  // runFinished, when the command has ended.
  void startRun();
  // Undoes the last run into destFolder on the worker (TConvertCommand::RestoreLastRun),
  // with dryRun only telling what it would do; restoreFinished follows. The real one goes
  // by the log its dry run went by. False, and nothing starts, while a command is open or
  // the worker is busy.
  bool startRestore(const std::u16string& destFolder, bool dryRun);
  bool isRestoring() const { return job_.isRunning() && restoring_; }

  // Ends the open command without a run (its confirmation was declined), which lets the
  // destination go.
  void discard();
  // Stops the preview or the run after the files under way; its signal still follows.
  void cancel();
  // Holds the run before its next file (the files under way finish) until resume, or
  // until it is cancelled: for a question that decides whether it goes on.
  void pause() { pause_ = true; }
  void resume() { pause_ = false; }

  // From a successful open until the command ends.
  bool isOpen() const { return command_ != nullptr; }
  // The worker reads or converts.
  bool isWorking() const { return job_.isRunning(); }
  bool isConverting() const { return job_.isRunning() && converting_; }
  bool isCancelling() const { return job_.isRunning() && job_.isCancelled(); }

  // For tests: run on the worker thread, before the preview reads a file (handed the flag
  // that cancels it) and as each file of the run starts (1-based index), after the
  // fileStarted for it has been posted.
  void setPreviewHook(std::function<void(const std::atomic<bool>& cancel)> hook) {
    previewHook_ = std::move(hook);
  }
  void setFileHook(std::function<void(size_t index)> hook) { fileHook_ = std::move(hook); }
  // For tests: stands in for the system's free space of the destination in the commands
  // opened from now on (TConvertCommand::SetSpaceFn).
  void setSpaceFn(TSpaceFn fn) { spaceFn_ = std::move(fn); }

 signals:
  void previewFinished(const TConvertPreview& preview, bool cancelled);
  // Not after cancel.
  void fileStarted(size_t index, size_t total, const QString& name);
  void fileDone(size_t done, size_t total);
  void runFinished(const ConvertCommandResult& result);
  // log: the conversion's log the restore went by; empty when there was none.
  void restoreFinished(const TRestoreResult& result, bool dryRun, const std::filesystem::path& log);

 private:
  std::u16string openCommand(bool resume);

  std::function<void(const std::atomic<bool>&)> previewHook_;
  std::function<void(size_t)> fileHook_;
  TSpaceFn spaceFn_;
  std::unique_ptr<TConvertCommand> command_;
  // What the open command was opened with, for reopenResumed.
  struct Opened {
    std::u16string Source, Dest;
    std::vector<std::u16string> Names;
    TConvSettings Settings;
    int BackupGenerations = 0;
    ConvertChoices Choices;
  } opened_;
  size_t resumeSkips_ = 0;
  bool converting_ = false;
  bool restoring_ = false;
  std::filesystem::path restoreLog_;  // the log the last dry run of a restore went by
  std::atomic<bool> pause_{false};    // read by the worker
  // Last, so that it is gone, its worker stopped, before what the worker uses.
  BackgroundJob job_;
};

}  // namespace zumelto
