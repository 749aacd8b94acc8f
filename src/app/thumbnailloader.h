// Makes the thumbnails of one folder's files on worker threads of the lowest priority (at
// most one per processor), taking them from the disk cache where it has them: the window
// asks for names and is handed each thumbnail as it is ready, never waiting for one. The
// names shown last come first, then the rest in the order asked; asking for another folder
// drops every request of the one left behind, and a thumbnail of it that was under way is
// not handed over.
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "app/thumbnail.h"
#include "app/thumbnailcache.h"

namespace zumelto {

class ThumbnailLoader : public QObject {
  Q_OBJECT

 public:
  // cacheFolder: the disk cache's folder (ThumbnailCache::DefaultFolder); empty for none.
  explicit ThumbnailLoader(std::filesystem::path cacheFolder, QObject* parent = nullptr);
  // Drops the requests not started and waits for the files under way (one per worker).
  ~ThumbnailLoader() override;
  ThumbnailLoader(const ThumbnailLoader&) = delete;
  ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

  // At most n workers (at least 1); QThread::idealThreadCount at first.
  void setWorkers(int n);
  int workers() const { return maxWorkers_; }
  // The side of the thumbnails asked for from now on, in device pixels.
  void setSide(int pixels);
  int side() const { return side_; }

  // The folder whose files the names are: every request goes (even for the same folder,
  // whose files may have changed since).
  void setFolder(const QString& folder);
  QString folder() const { return folder_; }
  // Asks for name's thumbnail, once however often asked (nothing when it is under way): an
  // urgent one (shown now) before every other, the newest urgent first; the others in the
  // order asked.
  void request(const QString& name, bool urgent);
  // Whether every thumbnail asked for has been handed over.
  bool idle() const;

  ThumbnailCache& cache() { return cache_; }
  // How many thumbnails were drawn, and how many taken from the disk cache, so far.
  int rendered() const { return rendered_; }
  int fromCache() const { return fromCache_; }
  // For tests: runs on the worker before a file is drawn.
  void setRenderHook(std::function<void(const QString& name)> hook) { hook_ = std::move(hook); }

 signals:
  // A thumbnail of the folder in force, on this object's thread.
  void ready(const QString& name, const Thumbnail& thumbnail);

 private:
  struct Job {
    uint64_t Generation = 0;
    std::filesystem::path Folder;
    QString Name;
    int Side = kThumbnailSide;
  };
  // The next request, or none; a worker without one ends.
  std::optional<Job> take();
  void startWorkers();  // with mutex_ held
  void work();
  void process(const Job& job);
  void deliver(const Job& job, const Thumbnail& t);

  mutable std::mutex mutex_;
  uint64_t generation_ = 0;
  std::filesystem::path folderPath_;
  QString folder_;
  uint64_t nextSeq_ = 0;
  std::map<uint64_t, QString> urgent_;  // by the time asked: the newest last
  QHash<QString, uint64_t> urgentSeq_;  // each name's place in urgent_
  std::deque<QString> rest_;
  QSet<QString> queued_;   // the names waiting, in urgent_ or rest_ (or both)
  QSet<QString> working_;  // the names of the folder in force under way
  int inFlight_ = 0;       // taken, not yet handed over
  int running_ = 0;        // workers started that have not ended
  int maxWorkers_;
  int side_ = kThumbnailSide;
  int storedSincePrune_ = 0;

  std::atomic<int> rendered_{0};
  std::atomic<int> fromCache_{0};
  std::function<void(const QString&)> hook_;
  ThumbnailCache cache_;
  QThreadPool pool_;  // last: its threads end before the rest goes
};

}  // namespace zumelto
