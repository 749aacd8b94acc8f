// The file helpers on POSIX: names as bytes, the folder scan, the safe writes and copy
// through descriptors, and the folder lock with flock().
#include "util/fileutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "util/encoding.h"
#include "util/fileutil_internal.h"

namespace zumelto {

namespace {

namespace fs = std::filesystem;

// A POSIX name is bytes, normally UTF-8. Each byte of a sequence that is not valid UTF-8
// (always 0x80 or above) is held as the lone low surrogate U+DC00 + byte, which valid
// UTF-8 never decodes to, so that the bytes can be given back exactly.
constexpr char16_t kByteUnit = 0xDC00;

bool IsHeldByte(std::u16string_view s, size_t i) {
  const char16_t c = s[i];
  const bool after_high = i > 0 && IsHighSurrogate(s[i - 1]);
  return c >= kByteUnit + 0x80 && c <= kByteUnit + 0xFF && !after_high;
}

std::u16string NameFromBytes(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t text = 0;  // start of the valid text not yet converted
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Sequence seq = DecodeUtf8Sequence(bytes.substr(i));
    if (seq.valid) {
      i += seq.length;
      continue;
    }
    out += FromUtf8(bytes.substr(text, i - text));
    for (size_t k = 0; k < seq.length; ++k, ++i)
      out.push_back(char16_t(kByteUnit + static_cast<uint8_t>(bytes[i])));
    text = i;
  }
  out += FromUtf8(bytes.substr(text));
  return out;
}

std::string NameToBytes(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t text = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!IsHeldByte(s, i)) continue;
    out += ToUtf8(s.substr(text, i - text));
    out.push_back(static_cast<char>(s[i] - kByteUnit));
    text = i + 1;
  }
  out += ToUtf8(s.substr(text));
  return out;
}

// Fails with the system's reason for err; gives false. A failure is never told as none.
bool Fail(std::error_code* error, int err) {
  if (error) *error = std::error_code(err != 0 ? err : EIO, std::generic_category());
  return false;
}

// strerror_r comes in two forms: the XSI one fills the buffer and gives 0, the GNU one
// gives the text (not always in the buffer).
[[maybe_unused]] const char* StrerrorText(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* StrerrorText(const char* result, const char*) { return result; }

}  // namespace

size_t internal::WholeCharacterCut(NativeName name, size_t limit) {
  if (name.size() <= limit) return name.size();
  // Back to the first byte of the sequence the cut falls in; a UTF-8 sequence has at
  // most three continuation bytes, and bytes that are not UTF-8 are cut anywhere.
  size_t cut = limit;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80;
       ++back)
    --cut;
  return (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80 ? limit : cut;
}

char16_t PathDelimiter() { return u'/'; }

std::filesystem::path ToPath(std::u16string_view s) { return fs::path(NameToBytes(s)); }

std::u16string FromPath(const std::filesystem::path& p) { return NameFromBytes(p.native()); }

std::string PathUtf8(const std::filesystem::path& p) { return p.native(); }

std::string SystemErrorText(const std::error_code& error) {
  if (!error) return {};
  // Categories compared by address, as operator== does, but without a member call: UBSan
  // checks the type of each, which takes a descriptor, and the reason may be that none
  // is left ("Too many open files").
  if (&error.category() != &std::generic_category()) return error.message();
  const int err = error.value();
  char buffer[256] = {};
  const char* text = StrerrorText(strerror_r(err, buffer, sizeof buffer), buffer);
  if (text && *text) return text;
  return "error " + std::to_string(err);
}

int ErrnoOf(const std::error_code& error) {
  // By address, as SystemErrorText compares them; the system's codes are errno values here.
  if (&error.category() == &std::generic_category() || &error.category() == &std::system_category())
    return error.value();
  return 0;
}

bool AvailableSpace(const std::filesystem::path& folder, uint64_t& bytes, std::error_code* error) {
  struct statvfs st;
  if (statvfs(folder.c_str(), &st) != 0) return Fail(error, errno);
  bytes = uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
  return true;
}

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code* error) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Fail(error, errno);
#endif
  // A second name, which is never made over an existing one, then the first one goes; a
  // file system without links keeps the file where it is.
  if (link(from.c_str(), to.c_str()) != 0) return Fail(error, errno);
  if (unlink(from.c_str()) != 0) {
    const int err = errno;
    unlink(to.c_str());
    return Fail(error, err);
  }
  return true;
}

std::vector<TFileField> ScanFolder(const std::filesystem::path& folder, std::u16string_view mask,
                                   std::error_code* error) {
  std::vector<TFileField> fields;
  if (error) error->clear();
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    Fail(error, errno);
    return fields;
  }
  const std::u32string folded_mask = internal::MaskFold(mask);
  const int dir_fd = dirfd(dir);
  while (const dirent* item = readdir(dir)) {
    const std::string_view raw(item->d_name);
    if (raw == "." || raw == "..") continue;
    if (item->d_type == DT_DIR) continue;
    std::u16string name = NameFromBytes(raw);
    if (!internal::MatchFoldedMask(internal::MaskFold(name), folded_mask)) continue;
    struct stat st;
    if (fstatat(dir_fd, item->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    std::tm local{};
    const time_t written = st.st_mtim.tv_sec;
    if (!localtime_r(&written, &local)) continue;
    TFileField entry;
    entry.name = std::move(name);
    entry.size = static_cast<int32_t>(static_cast<uint32_t>(st.st_size & 0xFFFFFFFF));
    entry.date = internal::FormatDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    entry.time = internal::FormatTime(local.tm_hour, local.tm_min, local.tm_sec);
    fields.push_back(std::move(entry));
  }
  closedir(dir);
  return fields;
}

namespace {

// Owns a descriptor and, until released, the temporary file it was created for.
class TempFile {
 public:
  TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }
  void Keep() { path_.clear(); }

 private:
  int fd_;
  std::string path_;
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int OpenForReading(const char* path) {
  // O_NOATIME keeps the copy from touching the source's access time; only the owner (or
  // root) may use it, so fall back to a plain open.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = open(path, O_RDONLY | O_CLOEXEC);
  return fd;
}

// Creates a new temporary file beside dest for writing (and reading back what was
// written), the way any new file is created, so that the umask applies. Gives its
// descriptor, or -1 with errno set.
int CreateTempBeside(const fs::path& dest, std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = internal::TempNameBeside(dest).native();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// False with errno set on failure; a write that takes no byte is a full disk.
bool WriteAll(int fd, const char* data, size_t size, const WriteFn& writeFn = {}) {
  while (size > 0) {
    const ssize_t n = writeFn ? writeFn(fd, data, size) : write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyContents(int from, int to, TSha256* hash) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer.data(), static_cast<size_t>(n))) return false;
    if (hash) hash->Update({reinterpret_cast<const uint8_t*>(buffer.data()), size_t(n)});
  }
}

// Gives the file open as fd the given mode unless it has it already (file systems
// without permissions refuse needless changes). False with errno set on failure.
bool SetMode(int fd, mode_t mode) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return (st.st_mode & 07777) == mode || fchmod(fd, mode) == 0;
}

// The mode a file written over dest keeps: that of the regular file there, if any.
bool ReplacedMode(const fs::path& dest, mode_t& mode) {
  struct stat st;
  if (stat(dest.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  mode = st.st_mode & 07777;
  return true;
}

// Renames a complete temporary file over dest and makes the rename durable; the file is
// in place whether or not the folder sync succeeds.
bool CommitTemp(TempFile& temp, const fs::path& dest, std::error_code* error) {
  if (rename(temp.path().c_str(), dest.c_str()) != 0) return Fail(error, errno);
  temp.Keep();
  const FileDescriptor folder(open(dest.has_parent_path() ? dest.parent_path().c_str() : ".",
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) fsync(folder.get());
  return true;
}

}  // namespace

bool WriteFileAtomic(const std::filesystem::path& dest, std::span<const uint8_t> data,
                     const WriteFn& writeFn, std::error_code* error) {
  TStagedWrites one;
  if (!one.Stage(dest, data, writeFn, error)) return false;
  const std::error_code done = one.Commit().front();
  if (done && error) *error = done;
  return !done;
}

void TStagedWrites::Discard() {
  for (Entry& e : entries_) unlink(e.temp.c_str());
  entries_.clear();
  bytes_ = 0;
}

namespace {

// Writes to a descriptor; after the first failure it takes nothing more and keeps errno.
class FdSink final : public ByteSink {
 public:
  FdSink(int fd, const WriteFn& writeFn) : fd_(fd), writeFn_(writeFn) {}
  bool Put(std::span<const uint8_t> bytes) override {
    if (err_ == 0 &&
        !WriteAll(fd_, reinterpret_cast<const char*>(bytes.data()), bytes.size(), writeFn_))
      err_ = errno != 0 ? errno : EIO;
    if (err_ == 0) bytes_ += bytes.size();
    return err_ == 0;
  }
  bool PatchAt(uint64_t offset, std::span<const uint8_t> bytes) override {
    return Positioned(offset, bytes.size(), [&](size_t done) {
      return pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(offset + done));
    });
  }
  bool ReadBack(uint64_t offset, std::span<uint8_t> out) override {
    return Positioned(offset, out.size(), [&](size_t done) {
      return pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
    });
  }
  std::shared_ptr<ByteReaderAside> OpenAside() const override;
  int error() const { return err_; }
  uint64_t bytes() const { return bytes_; }

 private:
  // A read or write of n bytes at offset, inside what was put; transfer(done) moves the
  // bytes after the first done and gives what pread or pwrite gives.
  template <class Transfer>
  bool Positioned(uint64_t offset, size_t n, Transfer transfer) {
    if (err_ != 0) return false;
    if (offset > bytes_ || n > bytes_ - offset) {
      err_ = EINVAL;
      return false;
    }
    for (size_t done = 0; done < n;) {
      const ssize_t got = transfer(done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        err_ = got == 0 ? EIO : errno;
        return false;
      }
      done += size_t(got);
    }
    return true;
  }

  int fd_;
  const WriteFn& writeFn_;
  int err_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace

// A descriptor of its own on the file, so that the reading outlives the sink, and the
// rename of the file too.
class FdReaderAside final : public ByteReaderAside {
 public:
  explicit FdReaderAside(int fd) : fd_(fd) {}
  ~FdReaderAside() override { close(fd_); }
  FdReaderAside(const FdReaderAside&) = delete;
  FdReaderAside& operator=(const FdReaderAside&) = delete;
  bool Read(uint64_t offset, std::span<uint8_t> out) override {
    for (size_t done = 0; done < out.size();) {
      const ssize_t got = pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += size_t(got);
    }
    return true;
  }

 private:
  int fd_;
};

std::shared_ptr<ByteReaderAside> FdSink::OpenAside() const {
  const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  try {
    return std::make_shared<FdReaderAside>(fd);
  } catch (const std::bad_alloc&) {
    close(fd);
    return nullptr;
  }
}

bool TStagedWrites::Stage(const std::filesystem::path& dest, const FillFn& fill,
                          const WriteFn& writeFn, std::error_code* error) {
  if (dest.filename().empty()) return Fail(error, EISDIR);
  std::string temp_path;
  const int temp_fd = CreateTempBeside(dest, temp_path);
  if (temp_fd < 0) return Fail(error, errno);
  TempFile temp(temp_fd, temp_path);
  FdSink out(temp.fd(), writeFn);
  const bool filled = fill(out);
  if (out.error() != 0) return Fail(error, out.error());
  if (!filled) return false;
  entries_.reserve(entries_.size() + 1);
  Entry entry{temp_path, dest};  // should this throw, temp still removes the file
  // Closed until Commit, so that many workers with full groups never run out of
  // descriptors; a write error the disk reports later still fails the flush in Commit.
  if (!temp.Close()) return Fail(error, errno);
  entries_.push_back(std::move(entry));  // room was reserved: cannot throw
  temp.Keep();
  bytes_ += out.bytes();
  return true;
}

std::vector<std::error_code> TStagedWrites::Commit() {
  std::vector<std::error_code> done(entries_.size());
#ifdef __linux__
  // Starts writing every file out at once, so that the flushes below wait on the disk
  // together rather than one after another. Started here rather than as each file is
  // staged: a batch commits on a thread of its own, and starting the writing (finding
  // room on the disk for the file) costs the converting thread a good part of its time.
  for (const Entry& e : entries_) {
    const FileDescriptor fd(open(e.temp.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0) sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  }
#endif
  // Every file's data and mode first, then the renames, then the folders that hold them.
  // A replaced file's mode is given only now, and through a read-only descriptor, so
  // that files whose mode forbids writing (a read-only drawing) are replaced too.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const FileDescriptor fd(open(entries_[i].temp.c_str(), O_RDONLY | O_CLOEXEC));
    mode_t mode = 0;
    const bool flushed = fd.get() >= 0 &&
                         (!ReplacedMode(entries_[i].dest, mode) || SetMode(fd.get(), mode)) &&
                         fsync(fd.get()) == 0;
    if (!flushed) Fail(&done[i], errno);
  }
  std::vector<fs::path> folders;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (!done[i] && rename(e.temp.c_str(), e.dest.c_str()) != 0) Fail(&done[i], errno);
    if (done[i]) continue;
    e.temp.clear();
    fs::path folder = e.dest.has_parent_path() ? e.dest.parent_path() : fs::path(".");
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(std::move(folder));
  }
  // A file is in place whether or not its folder's flush succeeds.
  for (const fs::path& folder : folders) {
    const FileDescriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) fsync(fd.get());
  }
  for (Entry& e : entries_)
    if (!e.temp.empty()) unlink(e.temp.c_str());
  entries_.clear();
  bytes_ = 0;
  return done;
}

bool CopyFileKeepTime(const std::filesystem::path& source, const std::filesystem::path& dest,
                      std::error_code* error, const std::function<bool()>& beforeReplace,
                      TSha256Digest* copied) {
  if (dest.filename().empty()) return Fail(error, EISDIR);
  const FileDescriptor src(OpenForReading(source.c_str()));
  if (src.get() < 0) return Fail(error, errno);
  struct stat source_stat;
  if (fstat(src.get(), &source_stat) != 0) return Fail(error, errno);
  if (!S_ISREG(source_stat.st_mode))
    return Fail(error, S_ISDIR(source_stat.st_mode) ? EISDIR : EINVAL);

  std::string temp_path;
  const int temp_fd = CreateTempBeside(dest, temp_path);
  if (temp_fd < 0) return Fail(error, errno);
  TempFile temp(temp_fd, temp_path);

  const struct timespec times[2] = {source_stat.st_atim, source_stat.st_mtim};
  TSha256 hash;
  if (!CopyContents(src.get(), temp.fd(), copied ? &hash : nullptr) ||
      futimens(temp.fd(), times) != 0)
    return Fail(error, errno);
  if (copied) *copied = hash.Final();
  if (beforeReplace && !beforeReplace()) return false;
  // An existing dest keeps its permissions; a new one takes the source's.
  mode_t mode = source_stat.st_mode & 07777;
  ReplacedMode(dest, mode);
  if (!SetMode(temp.fd(), mode) || fsync(temp.fd()) != 0 || !temp.Close())
    return Fail(error, errno);
  return CommitTemp(temp, dest, error);
}

// The folder, open for this object alone and flock()ed: the lock belongs to this open of
// the folder, so another open conflicts with it even in this process, and closing it (or
// the process ending) releases it.
struct TFolderLock::Held {
  int fd = -1;
  ~Held() {
    if (fd >= 0) close(fd);
  }
};

void TFolderLock::Release::operator()(Held* held) const { delete held; }

bool TFolderLock::Lock(const std::filesystem::path& folder, std::error_code* error) {
  Unlock();
  busy_ = false;
  std::unique_ptr<Held, Release> held(new Held);
  held->fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (held->fd < 0) return Fail(error, errno);
  int result;
  do {
    result = flock(held->fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int err = errno;
    held.reset();
    busy_ = err == EWOULDBLOCK;
    return busy_ ? false : Fail(error, err);
  }
  held_ = std::move(held);
  return true;
}

bool GetFileStamp(const std::filesystem::path& p, TFileStamp& stamp) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return false;
  stamp.Size = uint64_t(st.st_size);
  stamp.Time = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool IsLinkEntry(const std::filesystem::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TAppendFile::~TAppendFile() { Close(); }

bool TAppendFile::Create(const std::filesystem::path& path, std::error_code* error) {
  Close();
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
  return fd_ >= 0 || Fail(error, errno);
}

bool TAppendFile::Append(std::string_view bytes, std::error_code* error) {
  if (fd_ < 0) return Fail(error, EBADF);
  if (!WriteAll(fd_, bytes.data(), bytes.size())) return Fail(error, errno);
  return true;
}

bool TAppendFile::Sync(std::error_code* error) {
  if (fd_ < 0) return Fail(error, EBADF);
  return fdatasync(fd_) == 0 || Fail(error, errno);
}

void TAppendFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool TAppendFile::IsOpen() const { return fd_ >= 0; }

bool GetFileIdentity(const std::filesystem::path& p, TFileIdentity& id) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return false;
  id.Device = uint64_t(st.st_dev);
  id.File = uint64_t(st.st_ino);
  return true;
}

// Everything is done relative to the folder opened once, and no link is followed: not
// the folder's own (O_NOFOLLOW), nor an entry's. A file is removed only when it is plain,
// has one name, and belongs to this user, as the staging's files do.
size_t RemoveStagingLeftovers(const std::filesystem::path& folder) {
  const int fd =
      open(internal::FolderEntry(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* item = readdir(dir)) {
    if (internal::IsTempName(item->d_name)) names.emplace_back(item->d_name);
  }
  const int dir_fd = dirfd(dir);
  const uid_t user = geteuid();
  size_t removed = 0;
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != user) continue;
    if (unlinkat(dir_fd, name.c_str(), 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

}  // namespace zumelto
