// The thumbnails kept on disk between runs, so that a folder opened again shows at once: one
// PNG file per thumbnail in a folder of the program's own in the user's cache folder, named
// by the SHA-256 of the file's full path, size and last-write time (and the thumbnail's
// size), so that a changed file is drawn again. A file that cannot be shown because of what
// it holds (damaged, no drawing) is kept too, as a tiny image carrying the reason.
//
// The cache touches only files of its own naming scheme (64 hexadecimal digits and ".png",
// or that and ".tmp-" with six letters or digits while one is written) in its own folder.
// A cache that cannot be made or written is no cache: every call then just does nothing.
// Its members may be called from any number of threads at once.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/thumbnail.h"
#include "util/fileutil.h"

namespace zumelto {

class ThumbnailCache {
 public:
  // What the cache may hold before Prune removes its oldest entries: some hundred
  // thousand thumbnails.
  static constexpr uint64_t kDefaultLimit = 300ull << 20;

  // The entries go into folder, made when the first is stored; an empty folder is no cache.
  explicit ThumbnailCache(std::filesystem::path folder, uint64_t limit = kDefaultLimit);

  // The thumbnails' folder in the program's cache folder (ProgramCacheFolder); empty when
  // the user has none.
  static std::filesystem::path DefaultFolder();

  // The entry's name (without extension) for file as stamp tells, drawn side pixels large.
  static QString Key(const std::filesystem::path& file, const TFileStamp& stamp, int side);
  // Whether fileName is an entry's or a temporary file's of the cache.
  static bool IsOwnFile(const QString& fileName);

  const std::filesystem::path& folder() const { return folder_; }
  // False once storing has failed: the folder cannot be made or written.
  bool usable() const { return usable_; }

  // The thumbnail stored under key; nothing when there is none, or when the file there
  // cannot be read as one (it is removed so that a new one can take its place).
  std::optional<Thumbnail> load(const QString& key) const;
  // Stores t under key (the image, or a lasting reason), written to a temporary file and
  // renamed into place; an entry already there stays. False when it could not be stored.
  bool store(const QString& key, const Thumbnail& t);
  // Removes the oldest entries (by last use) while all of them take more than the limit,
  // down to three quarters of it, and temporary files left for an hour by a writer that
  // died. Gives how many files were removed.
  size_t prune();

 private:
  std::filesystem::path pathOf(const QString& key, const char* ext) const;

  std::filesystem::path folder_;
  uint64_t limit_;
  std::atomic<bool> usable_{true};
};

}  // namespace zumelto
