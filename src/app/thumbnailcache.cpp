// The thumbnails' disk cache: PNG files through QImageReader and QImageWriter.
#include "app/thumbnailcache.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "app/qtstr.h"
#include "util/sha256.h"
#include "util/system.h"

namespace zumelto {

namespace fs = std::filesystem;

namespace {

// Every entry carries this text: a PNG without it is none of the cache's.
const QString kMarkKey = QStringLiteral("Zumelto");
const QString kMarkValue = QStringLiteral("thumbnail");
const QString kReasonKey = QStringLiteral("Reason");
// An entry is read only when it is no larger than this, and its image no wider or higher
// than kMaxSide: whatever else lies there under an entry's name is not one.
constexpr qint64 kMaxEntryBytes = 4 << 20;
constexpr int kMaxSide = 8 * kThumbnailSide;
constexpr int kTempSuffixLength = 6;
constexpr int kPngQuality = 80;
// An entry used again is marked used when its last mark is older than this, so that a
// pruning keeps the thumbnails of the folders the user opens.
constexpr auto kUseMarkAge = std::chrono::hours(24);
// A temporary file this old has no writer any more.
constexpr auto kTempAge = std::chrono::hours(1);

constexpr size_t kKeyLength = 64;

bool IsKeyText(QStringView s) {
  return s.size() == qsizetype(kKeyLength) && std::all_of(s.begin(), s.end(), [](QChar c) {
           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
         });
}

bool IsTempName(const QString& name) {
  const qsizetype dot = qsizetype(kKeyLength);
  if (name.size() != dot + 5 + kTempSuffixLength) return false;
  const QStringView rest = QStringView(name).mid(dot);
  if (!IsKeyText(QStringView(name).left(dot)) || !rest.startsWith(u".tmp-")) return false;
  return std::all_of(rest.begin() + 5, rest.end(), [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  });
}

void Put(TSha256& h, std::string_view s) {
  h.Update(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  h.Update(std::span(reinterpret_cast<const uint8_t*>("\n"), 1));
}

QString RandomSuffix() {
  static constexpr char kLetters[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  QString s;
  for (int i = 0; i < kTempSuffixLength; ++i)
    s += QChar(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
  return s;
}

}  // namespace

ThumbnailCache::ThumbnailCache(fs::path folder, uint64_t limit)
    : folder_(std::move(folder)), limit_(limit), usable_(!folder_.empty()) {}

fs::path ThumbnailCache::DefaultFolder() {
  const fs::path cache = ProgramCacheFolder();
  return cache.empty() ? fs::path() : cache / "thumbnails";
}

QString ThumbnailCache::Key(const fs::path& file, const TFileStamp& stamp, int side) {
  TSha256 h;
  // The program's version too: a newer one may draw differently.
  Put(h, "zumelto thumbnail " ZUMELTO_VERSION);
  Put(h, std::to_string(side));
  std::error_code ec;
  const fs::path whole = fs::absolute(file, ec);
  Put(h, PathUtf8((ec ? file : whole).lexically_normal()));
  Put(h, std::to_string(stamp.Size));
  Put(h, std::to_string(stamp.Time));
  return QString::fromStdString(Sha256Hex(h.Final()));
}

bool ThumbnailCache::IsOwnFile(const QString& fileName) {
  if (fileName.endsWith(u".png") && fileName.size() == qsizetype(kKeyLength) + 4)
    return IsKeyText(QStringView(fileName).left(qsizetype(kKeyLength)));
  return IsTempName(fileName);
}

fs::path ThumbnailCache::pathOf(const QString& key, const char* ext) const {
  return folder_ / PathOf(key + QLatin1String(ext));
}

std::optional<Thumbnail> ThumbnailCache::load(const QString& key) const {
  if (folder_.empty() || !IsKeyText(key)) return std::nullopt;
  const fs::path path = pathOf(key, ".png");
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  QFile file(QPath(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QImage image;
  if (file.size() <= kMaxEntryBytes) {
    QImageReader reader(&file, "png");
    const QSize size = reader.size();
    if (size.isValid() && size.width() <= kMaxSide && size.height() <= kMaxSide)
      image = reader.read();
  }
  file.close();
  if (image.isNull() || image.text(kMarkKey) != kMarkValue) {
    // Cut short by a crash, or not written by the cache: it goes, for a new one.
    fs::remove(path, ec);
    return std::nullopt;
  }
  const auto now = fs::file_time_type::clock::now();
  if (const auto used = fs::last_write_time(path, ec); !ec && now - used > kUseMarkAge)
    fs::last_write_time(path, now, ec);
  Thumbnail t;
  t.Reason = image.text(kReasonKey);
  if (!t.Reason.isEmpty()) {
    t.Lasting = true;
    return t;
  }
  t.Image = image.convertToFormat(QImage::Format_RGB32);
  return t;
}

bool ThumbnailCache::store(const QString& key, const Thumbnail& t) {
  if (!usable_ || !IsKeyText(key) || (!t.Ok() && (!t.Lasting || t.Reason.isEmpty()))) return false;
  std::error_code ec;
  const fs::path path = pathOf(key, ".png");
  if (fs::exists(path, ec)) return true;
  fs::create_directories(folder_, ec);
  if (ec) {
    usable_ = false;
    return false;
  }
  QImage image = t.Ok() ? t.Image : QImage(1, 1, QImage::Format_RGB32);
  if (!t.Ok()) {
    image.fill(Qt::white);
    image.setText(kReasonKey, t.Reason);
  }
  image.setText(kMarkKey, kMarkValue);
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // zlib's fastest: a drawing's few colours pack as small, in two thirds of the time.
    writer.setQuality(kPngQuality);
    if (!writer.write(image)) return false;
  }
  // A name of the cache's own, made exclusively: never a file of anyone else.
  QFile temp;
  for (int attempt = 0; attempt < 8 && !temp.isOpen(); ++attempt) {
    temp.setFileName(QPath(pathOf(key, ".tmp-")) + RandomSuffix());
    if (!temp.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !temp.exists()) break;
  }
  if (!temp.isOpen()) {
    usable_ = false;
    return false;
  }
  const bool written = temp.write(bytes) == bytes.size() && temp.flush();
  temp.close();
  if (!written || temp.error() != QFileDevice::NoError) {
    temp.remove();
    usable_ = false;
    return false;
  }
  // QFile::rename never replaces: an entry another writer put there meanwhile stays.
  if (temp.rename(QPath(path))) return true;
  temp.remove();
  return fs::exists(path, ec);
}

size_t ThumbnailCache::prune() {
  if (folder_.empty()) return 0;
  struct Entry {
    fs::path path;
    uint64_t size;
    fs::file_time_type used;
  };
  std::vector<Entry> entries;
  uint64_t total = 0;
  size_t removed = 0;
  const auto now = fs::file_time_type::clock::now();
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const QString name = QPath(it->path().filename());
    if (!IsOwnFile(name)) continue;
    std::error_code e;
    if (!it->is_regular_file(e) || it->is_symlink(e)) continue;
    const uint64_t size = it->file_size(e);
    if (e) continue;
    const fs::file_time_type used = it->last_write_time(e);
    if (e) continue;
    if (IsTempName(name)) {
      if (now - used > kTempAge && fs::remove(it->path(), e)) ++removed;
      continue;
    }
    entries.push_back({it->path(), size, used});
    total += size;
  }
  if (total <= limit_) return removed;
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.used < b.used; });
  const uint64_t keep = limit_ / 4 * 3;
  for (const Entry& e : entries) {
    if (total <= keep) break;
    std::error_code gone;
    if (fs::remove(e.path, gone)) {
      total -= e.size;
      ++removed;
    }
  }
  return removed;
}

}  // namespace zumelto
