// Work on a thread of its own.
#include "app/backgroundjob.h"

#include <system_error>
#include <utility>

namespace zumelto {

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob() {
  cancel_ = true;
  // The finish the work posts last is dropped with this object.
  if (thread_.joinable()) thread_.join();
}

bool BackgroundJob::start(Work work, Then then) {
  if (running_) return false;
  running_ = true;
  cancel_ = false;
  then_ = std::move(then);
  auto body = [this, work = std::move(work)] {
    work(cancel_);
    QMetaObject::invokeMethod(
        this, [this] { finish(); }, Qt::QueuedConnection);
  };
  try {
    thread_ = std::thread(body);
  } catch (const std::system_error&) {
    body();
  }
  return true;
}

void BackgroundJob::cancel() {
  if (running_) cancel_ = true;
}

void BackgroundJob::finish() {
  if (thread_.joinable()) thread_.join();
  running_ = false;
  const Then then = std::exchange(then_, nullptr);
  if (then) then(cancel_);
}

}  // namespace zumelto
