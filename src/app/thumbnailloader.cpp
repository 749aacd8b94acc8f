// The thumbnails' workers.
#include "app/thumbnailloader.h"

#include <QImageReader>
#include <QThread>
#include <algorithm>
#include <iterator>

#include "app/qtstr.h"
#include "util/fileutil.h"

namespace zumelto {

namespace {

// The cache is pruned again after this many thumbnails stored.
constexpr int kStoresPerPrune = 500;

}  // namespace

ThumbnailLoader::ThumbnailLoader(std::filesystem::path cacheFolder, QObject* parent)
    : QObject(parent),
      maxWorkers_(std::max(1, QThread::idealThreadCount())),
      cache_(std::move(cacheFolder)) {
  pool_.setMaxThreadCount(maxWorkers_);
  pool_.setThreadPriority(QThread::LowestPriority);
  // The image format plugins are looked for here, on the window's thread, before a worker
  // reads or writes the first cached picture: found first from a worker, under wine the
  // program then never ended (its last thread waiting at exit).
  (void)QImageReader::supportedImageFormats();
  // What earlier runs left beyond the cache's limit goes first.
  pool_.start([this] { cache_.prune(); });
}

ThumbnailLoader::~ThumbnailLoader() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    urgent_.clear();
    urgentSeq_.clear();
    rest_.clear();
    queued_.clear();
  }
  pool_.waitForDone();
}

void ThumbnailLoader::setWorkers(int n) {
  std::lock_guard lock(mutex_);
  maxWorkers_ = std::max(1, n);
  pool_.setMaxThreadCount(maxWorkers_);
  startWorkers();
}

void ThumbnailLoader::setSide(int pixels) {
  std::lock_guard lock(mutex_);
  side_ = std::max(16, pixels);
}

void ThumbnailLoader::setFolder(const QString& folder) {
  std::lock_guard lock(mutex_);
  ++generation_;
  folder_ = folder;
  folderPath_ = PathOf(folder);
  urgent_.clear();
  urgentSeq_.clear();
  rest_.clear();
  queued_.clear();
  working_.clear();  // what is under way is dropped when done
}

void ThumbnailLoader::request(const QString& name, bool urgent) {
  std::lock_guard lock(mutex_);
  if (folder_.isEmpty() || working_.contains(name)) return;
  if (urgent) {
    if (const auto old = urgentSeq_.constFind(name); old != urgentSeq_.cend()) urgent_.erase(*old);
    const uint64_t seq = ++nextSeq_;
    urgent_.emplace(seq, name);
    urgentSeq_.insert(name, seq);
    queued_.insert(name);
  } else if (!queued_.contains(name)) {
    rest_.push_back(name);
    queued_.insert(name);
  }
  startWorkers();
}

bool ThumbnailLoader::idle() const {
  std::lock_guard lock(mutex_);
  return queued_.isEmpty() && inFlight_ == 0;
}

void ThumbnailLoader::startWorkers() {
  while (running_ < maxWorkers_ && running_ < queued_.size()) {
    ++running_;
    pool_.start([this] { work(); });
  }
}

std::optional<ThumbnailLoader::Job> ThumbnailLoader::take() {
  std::lock_guard lock(mutex_);
  auto job = [this](const QString& name) {
    ++inFlight_;
    working_.insert(name);
    return Job{generation_, folderPath_, name, side_};
  };
  while (!urgent_.empty()) {
    const auto newest = std::prev(urgent_.end());
    const QString name = newest->second;
    urgent_.erase(newest);
    urgentSeq_.remove(name);
    if (queued_.remove(name)) return job(name);
  }
  while (!rest_.empty()) {
    const QString name = rest_.front();
    rest_.pop_front();
    if (queued_.remove(name)) return job(name);
  }
  --running_;
  return std::nullopt;
}

void ThumbnailLoader::work() {
  while (const std::optional<Job> job = take()) process(*job);
}

void ThumbnailLoader::process(const Job& job) {
  const std::filesystem::path file = job.Folder / PathOf(job.Name);
  TFileStamp before;
  const bool stamped = GetFileStamp(file, before);
  QString key;
  if (stamped) {
    key = ThumbnailCache::Key(file, before, job.Side);
    if (std::optional<Thumbnail> kept = cache_.load(key)) {
      ++fromCache_;
      deliver(job, *kept);
      return;
    }
  }
  if (hook_) hook_(job.Name);
  ++rendered_;
  const Thumbnail t = RenderThumbnail(file, job.Side);
  // Kept only when the file did not change while it was read.
  TFileStamp after;
  if (stamped && (t.Ok() || t.Lasting) && GetFileStamp(file, after) && after == before &&
      cache_.store(key, t)) {
    bool prune = false;
    {
      std::lock_guard lock(mutex_);
      prune = ++storedSincePrune_ >= kStoresPerPrune;
      if (prune) storedSincePrune_ = 0;
    }
    if (prune) cache_.prune();
  }
  deliver(job, t);
}

void ThumbnailLoader::deliver(const Job& job, const Thumbnail& t) {
  QMetaObject::invokeMethod(
      this,
      [this, name = job.Name, generation = job.Generation, t] {
        {
          std::lock_guard lock(mutex_);
          --inFlight_;
          if (generation != generation_) return;
          working_.remove(name);
        }
        emit ready(name, t);
      },
      Qt::QueuedConnection);
}

}  // namespace zumelto
