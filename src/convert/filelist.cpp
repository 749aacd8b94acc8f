// File list logic: type filter, header-only version and memo, rows, sorting, status texts.
#include "convert/filelist.h"

#include <algorithm>
#include <climits>
#include <new>
#include <system_error>

#include "archive/archivefile.h"
#include "archive/archivein.h"
#include "archive/header.h"
#include "archive/jwsdata.h"
#include "convert/convertfile.h"
#include "legacy/jwcdata.h"
#include "legacy/jwkdata.h"
#include "util/encoding.h"
#include "util/filebuf.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {

namespace {

// A header that a short file cuts off, where it is not read byte by byte.
TDamage HeaderCut() {
  TDamage d;
  d.Stop = TDamage::TStop::Ends;
  d.Section = TSection::Header;
  d.Located = false;
  return d;
}

// First read of a drawing: the header of a drawing with short layer and colour names
// fits; a longer one is read again, larger, until it fits or the file ends.
constexpr uint64_t kFirstJwwRead = 32 * 1024;
// No header can be longer: the memo and 562 names of at most 65535 UTF-16 units each,
// plus less than 64 KiB of numbers.
constexpr uint64_t kMaxJwwHeader = 563ull * (6 + 2 * 65535) + 64 * 1024;

// Walks the drawing header over the same bytes as the full reader, with the same
// failures, but decodes only the signature, the version and the memo. It declares every
// hook of the walk itself (none is inherited), so a hook the walk gains later fails to
// build here until it says how it is skipped.
class HeaderSkim {
 public:
  static constexpr bool kReading = true;

  HeaderSkim(ByteReader& in, bool& mojiEncode) : io_(in, mojiEncode) {}

  int ver = 0;

  bool ok() const { return io_.ok(); }

  // Decoded, with the full reader's checks.
  void signature(std::u16string& id) { io_.signature(id); }
  void version(int32_t& v) {
    io_.version(v);
    ver = io_.ver;
  }
  void memo(std::u16string& s) { io_.memo(s); }

  // Skipped.
  template <class F = int>
  void name(std::u16string&, F = {}) {
    SkipArchiveString(io_.bytes());
  }
  void reserved(size_t n, uint8_t) { io_.bytes().skip(n); }
  template <class F = int>
  void i32(int32_t&, F = {}) {
    io_.bytes().skip(4);
  }
  template <class F = int>
  void f64(double&, F = {}) {
    io_.bytes().skip(8);
  }
  void finite(double&, double) { io_.bytes().skip(8); }
  void textSize(double&, double) { io_.bytes().skip(8); }

  // Where the walk stopped, and why.
  ArchiveIn& archive() { return io_; }

 private:
  ArchiveIn io_;
};

}  // namespace

struct TFileInfoReader::State {
  State() { SizeHeaderTables(jww); }

  std::vector<uint8_t> buf;
  JwwHeaderTables jww;  // sized once; the skim writes none of the tables
  TJwcData jwc;
  TJwkData jwk;

  // What the full reader accepts of a drawing's header, read from the header bytes only.
  TResult ReadJww(const std::filesystem::path& path, TFileInfo& info) {
    uint64_t limit = kFirstJwwRead;
    for (;;) {
      uint64_t size = 0;
      std::error_code error;
      if (!ReadFileBytes(path, buf, size, limit, &error)) return Unreadable(error);
      jww.Enthd = TEntJwwHeader{};
      bool mojiEncode = false;
      ByteReader in(buf.data(), buf.size());
      HeaderSkim io(in, mojiEncode);
      HeaderFields(io, jww);
      if (io.ok()) {
        info.Version = IntToText(jww.Enthd.jwVer);
        info.Memo = DelSpaces(DelLineMarks(jww.Enthd.strMemo));
        return {};
      }
      // Ran short inside a header longer than what was read: read more of the file.
      if (in.ok() || buf.size() >= size || limit >= kMaxJwwHeader) {
        return ResultOfFault(LoadFault(io.archive(), TSection::Header));
      }
      limit = std::min(limit * 8, kMaxJwwHeader);
    }
  }

  // What the full reader accepts of a figure's header: signature, version and the whole
  // fixed-size header.
  TResult ReadJws(const std::filesystem::path& path, TFileInfo& info) {
    uint64_t size = 0;
    std::error_code error;
    if (!ReadFileBytes(path, buf, size, kJwsHeaderBytes, &error)) return Unreadable(error);
    const int ver = JwsHeadVersion(buf);
    if (ver == 0) return {TReason::NotDrawing, {}};
    if (buf.size() < kJwsHeaderBytes) return {TReason::Damaged, HeaderCut()};
    info.Version = IntToText(ver);
    return {};
  }

  template <class Legacy>
  TResult ReadLegacy(const std::filesystem::path& path, Legacy& data, std::u16string_view id,
                     size_t headerBytes, TFileInfo& info) {
    uint64_t size = 0;
    std::error_code error;
    if (!ReadFileBytes(path, buf, size, headerBytes, &error)) return Unreadable(error);
    if (!legacy::IdMatches(buf, id)) return {TReason::NotDrawing, {}};
    if (!data.HeaderFromBytes(buf)) return {TReason::Damaged, HeaderCut()};
    info.Version = u"DOS";
    info.Memo = DelSpaces(DelLineMarks(data.Enthd.comment1 + u" " + data.Enthd.comment2));
    return {};
  }

  static TResult Unreadable(const std::error_code& error) {
    if (error == std::errc::not_enough_memory) return {TReason::OutOfMemory};
    return {TReason::Unreadable, error};
  }
};

TFileInfoReader::TFileInfoReader() : state_(std::make_unique<State>()) {}
TFileInfoReader::~TFileInfoReader() = default;

TFileInfo TFileInfoReader::GetFileInfo(const std::filesystem::path& path) {
  TFileInfo info;
  const std::u16string ext = GetLowerExt(FromPath(path.filename()));
  TResult result;
  try {
    if (IsDrawingGroupExt(ext)) {
      result = state_->ReadJww(path, info);
    } else if (ext == u".jws") {
      result = state_->ReadJws(path, info);
    } else if (ext == u".jwc") {
      result = state_->ReadLegacy(path, state_->jwc, kJwcID, kJwcHeaderBytes, info);
    } else if (ext == u".jwk") {
      result = state_->ReadLegacy(path, state_->jwk, kJwkID, kJwkHeaderBytes, info);
    }
  } catch (const std::bad_alloc&) {
    result = {TReason::OutOfMemory};
  }
  if (!result.Ok()) {
    info = {};
    info.Result = std::move(result);
  }
  return info;
}

TFileInfo GetFileInfo(const std::filesystem::path& path) {
  TFileInfoReader reader;
  return reader.GetFileInfo(path);
}

std::u16string FileTypeMask(int typeIndex) {
  static const char16_t* const masks[kFileTypeCount] = {u"*",     u"*.jw?", u"*.jww",
                                                        u"*.jws", u"*.jwc", u"*.jwk"};
  if (typeIndex < 0 || typeIndex >= int(std::size(masks))) return u"*";
  return masks[typeIndex];
}

bool IsDrawingGroupExt(std::u16string_view ext) {
  return ext == u".jww" || ext == u".bak" || ext == u".jw$" ||
         (ext >= std::u16string_view(u".bk1") && ext <= std::u16string_view(u".bk9"));
}

std::vector<TFileRow> ListFolder(const std::filesystem::path& folder, int typeIndex,
                                 TResult* result) {
  std::vector<TFileRow> rows;
  TResult ignored;
  TResult& r = result ? *result : ignored;
  r = {};
  if (!FolderExist(folder)) {
    r.Reason = TReason::NotFound;
    return rows;
  }
  std::error_code error;
  const std::vector<TFileField> fields = ScanFolder(folder, FileTypeMask(typeIndex), &error);
  if (error) {
    r = {TReason::Unreadable, error};
    return rows;
  }
  TFileInfoReader reader;
  rows.reserve(fields.size());
  for (const TFileField& field : fields) {
    const std::filesystem::path path = folder / ToPath(field.name);
    TFileInfo info = reader.GetFileInfo(path);
    TFileRow row;
    row.Name = field.name;
    row.Type = GetLowerExt(field.name);
    row.Memo = std::move(info.Memo);
    row.Time = field.date + u" " + field.time;
    // The scan keeps 32 bits of the size; ask again so that large files show their size.
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    row.Size = ec ? int64_t(uint32_t(field.size)) : int64_t(size);
    row.SizeText = IntToText(row.Size);
    row.Version = std::move(info.Version);
    rows.push_back(std::move(row));
  }
  return rows;
}

int CompareListText(std::u16string_view a, std::u16string_view b) {
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c; };
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = fold(a[i]), y = fold(b[i]);
    if (x != y) return int(x) - int(y);
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int CompareRows(const TFileRow& a, const TFileRow& b, int column) {
  switch (column) {
    case 0:
      return CompareListText(a.Name, b.Name);
    case 1:
      return CompareListText(a.Type, b.Type);
    case 2:
      return CompareListText(a.Memo, b.Memo);
    case 3:
      return CompareListText(a.Time, b.Time);
    case 4: {
      const size_t width = std::max(a.SizeText.size(), b.SizeText.size());
      return CompareListText(std::u16string(width - a.SizeText.size(), u' ') + a.SizeText,
                             std::u16string(width - b.SizeText.size(), u' ') + b.SizeText);
    }
    case 5:
      return CompareListText(a.Version, b.Version);
    default:
      return 0;
  }
}

void TListSort::ColumnClick(int column, std::vector<TFileRow>& rows) {
  Descending = column == Column && !Descending;
  Column = column;
  Sort(rows);
}

void TListSort::Sort(std::vector<TFileRow>& rows) const {
  std::stable_sort(rows.begin(), rows.end(), [&](const TFileRow& x, const TFileRow& y) {
    const int c = Descending ? CompareRows(y, x, Column) : CompareRows(x, y, Column);
    return c != 0 ? c < 0 : CompareRows(x, y, 0) < 0;
  });
}

TOpenAction DecideOpen(std::u16string_view folder,
                       const std::vector<std::u16string>& selectedNames) {
  TOpenAction action;
  if (DelSpaces(folder).empty()) {
    action.Beep = true;
    action.ErrorDialog = true;
    action.Refusal = TOpenAction::TRefusal::NoSourceFolder;
    action.Message = true;
    return action;
  }
  const std::filesystem::path dir = ToPath(folder);
  if (!FolderExist(dir)) {
    action.Refusal = TOpenAction::TRefusal::SourceFolderMissing;
    action.Message = true;
    return action;
  }
  if (selectedNames.empty()) {
    action.Refusal = TOpenAction::TRefusal::NoFileChosen;
    action.Message = true;
    return action;
  }
  if (selectedNames.front().empty()) {
    action.Refusal = TOpenAction::TRefusal::NoFileChosen;
    return action;
  }
  action.Open = true;
  action.Path = dir / ToPath(selectedNames.front());
  return action;
}

}  // namespace zumelto
