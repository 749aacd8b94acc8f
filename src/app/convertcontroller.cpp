// The main window's convert command.
#include "app/convertcontroller.h"

#include <algorithm>
#include <thread>

#include "app/qtstr.h"
#include "app/wording.h"

namespace zumelto {

namespace {
const std::vector<std::u16string> kNoNames;
}  // namespace

ConvertController::ConvertController(QObject* parent) : QObject(parent) {}

ConvertController::~ConvertController() = default;

std::u16string ConvertController::open(const std::u16string& sourceFolder,
                                       const std::u16string& destFolder,
                                       std::vector<std::u16string> names,
                                       const TConvSettings& settings, int backupGenerations) {
  if (command_) return {};
  auto command =
      std::make_unique<TConvertCommand>(sourceFolder, destFolder, std::move(names), settings);
  command->SetBackupGenerations(backupGenerations);
  if (spaceFn_) command->SetSpaceFn(spaceFn_);
  const TBatchRefusal refusal = command->Open();
  if (!refusal) command_ = std::move(command);
  return RefusalMessage(refusal);
}

const std::vector<std::u16string>& ConvertController::unsupported() const {
  return command_ ? command_->Unsupported() : kNoNames;
}

size_t ConvertController::selected() const { return command_ ? command_->Selected() : 0; }

void ConvertController::startPreview() {
  if (!command_ || job_.isRunning()) return;
  converting_ = false;
  const TConvertCommand* command = command_.get();
  auto preview = std::make_shared<TConvertPreview>();
  job_.start(
      [this, command, preview](const std::atomic<bool>& cancel) {
        if (previewHook_) previewHook_(cancel);
        *preview = command->Preview(std::max(2u, std::thread::hardware_concurrency()), &cancel);
      },
      [this, preview](bool cancelled) {
        if (cancelled) command_.reset();  // lets the destination go again
        emit previewFinished(*preview, cancelled);
      });
}

void ConvertController::startRun() {
  if (!command_ || job_.isRunning()) return;
  converting_ = true;
  pause_ = false;
  TConvertCommand* command = command_.get();
  command->SetPause(&pause_);
  // The worker only posts to this object; every signal is sent on its thread.
  job_.start(
      [this, command](const std::atomic<bool>& cancel) {
        command->Run(
            &cancel,
            [this](const TBatchItem& item, size_t index, size_t total) {
              const QString name = QPath(item.Source.filename());
              QMetaObject::invokeMethod(
                  this,
                  [this, index, total, name] {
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
        const ConvertCommandResult result = command_->Result();
        command_.reset();  // lets the destination go again
        emit runFinished(result);
      });
}

void ConvertController::discard() {
  if (!job_.isRunning()) command_.reset();
}

void ConvertController::cancel() { job_.cancel(); }

}  // namespace zumelto
