// Work on a thread of its own, one piece at a time, for a window that must keep answering
// meanwhile: the work is handed a flag that asks it to stop, and what follows the work runs
// back on this object's thread once it has returned.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

namespace zumelto {

class BackgroundJob : public QObject {
  Q_OBJECT

 public:
  using Work = std::function<void(const std::atomic<bool>& cancel)>;
  using Then = std::function<void(bool cancelled)>;

  explicit BackgroundJob(QObject* parent = nullptr);
  // Asks the work under way to stop and waits for it; what would have followed it does
  // not run.
  ~BackgroundJob() override;
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Runs work on a new thread, then, on this object's thread, then (which may start the
  // next work) with whether cancel was called meanwhile. False, and nothing runs, while
  // other work is under way. Where no thread can be had, the work runs here and now.
  bool start(Work work, Then then);
  // Asks the work under way to stop; then still follows.
  void cancel();

  // From start until just before then is called.
  bool isRunning() const { return running_; }
  bool isCancelled() const { return cancel_; }

 private:
  void finish();

  std::atomic<bool> cancel_{false};
  Then then_;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace zumelto
