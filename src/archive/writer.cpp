// The archive writer's lists: counting, class tags, object numbering, the dimension
// down-conversion, block definitions and bound images.
#include "archive/writer.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "archive/recordio.h"
#include "util/encoding.h"
#include "util/fileutil.h"

namespace zumelto {

namespace {

constexpr int kDefClass = 8;  // class-table slot of "CDataList"

}  // namespace

class ListWriter {
 public:
  ListWriter(ArchiveOut& io, int32_t srcVer) : io_(io), srcVer_(srcVer) {}

  // Objects an entry stands for: 0 when it names nothing, 7 for a split dimension.
  uint32_t Weight(const EntityListsRef& L, const TEntJwwNo& n) const {
    auto in = [&](const auto& v) { return n.EntNo >= 0 && size_t(n.EntNo) < v.size(); };
    switch (n.EntType) {
      case kEntLine:
        return in(L.line);
      case kEntEnko:
        return in(L.enko);
      case kEntTen:
        return in(L.ten);
      case kEntMoji:
        return in(L.moji);
      case kEntSunpo:
        return in(L.sunpo) ? (Splits(L.sunpo[n.EntNo]) ? 7 : 1) : 0;
      case kEntSolid:
        return in(L.solid);
      case kEntBlock:
        return in(L.block);
      default:
        return 0;
    }
  }

  void WritePlain(int kind, const TEntJwwAttr& att, std::span<const uint8_t> body) {
    Object(kind, [&] {
      io_.attr(att, kind);
      if (kind != kEntBlock) return io_.bytes().bytes(body);
      // The definition number closes the record.
      io_.bytes().bytes(body.first(body.size() - 4));
      io_.blockNo(ByteReader::Load<uint32_t>(body.data() + body.size() - 4));
    });
  }

  // The drawing's own list: its count, then its objects.
  void WriteList(EntityListsRef L) {
    WriteCount(L);
    WriteObjects(L);
  }

  // The object of one entry, as WriteObjects writes it.
  void WriteEntry(const EntityListsRef& L, const TEntJwwNo& n) {
    if (!Weight(L, n)) return;
    const size_t i = size_t(n.EntNo);
    switch (n.EntType) {
      case kEntLine:
        Object(kEntLine, [&] { LineFields(io_, L.line[i]); });
        break;
      case kEntEnko:
        Object(kEntEnko, [&] { EnkoFields(io_, L.enko[i]); });
        break;
      case kEntTen:
        Object(kEntTen, [&] { TenFields(io_, L.ten[i], 0.0); });
        break;
      case kEntMoji:
        Object(kEntMoji, [&] { MojiFields(io_, L.moji[i], true); });
        break;
      case kEntSunpo:
        Dimension(L.sunpo[i]);
        break;
      case kEntSolid:
        Object(kEntSolid, [&] { SolidFields(io_, L.solid[i]); });
        break;
      case kEntBlock:
        Object(kEntBlock, [&] { BlockFields(io_, L.block[i]); });
        break;
    }
  }

  // Every definition, used or not: one no insertion reaches today may still be wanted.
  void WriteDefs(std::vector<TEntJwwBlockDef>& defs, int32_t n2) {
    const size_t count = WrittenDefs(defs, n2);
    WriteArchiveCount(io_.bytes(), uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
      TEntJwwBlockDef& d = defs[i];
      Tag(kDefClass);
      DefHeaderFields(io_, d, uint32_t(i));  // numbered by its place in the list
      d.mNo.resize(size_t(std::max(d.N, 0)));
      WriteCount(ListsOf(d));
      ++mapIndex_;  // the definition object, numbered before its entities
      WriteObjects(ListsOf(d));
    }
  }

 private:
  void WriteCount(EntityListsRef L) {
    uint64_t count = 0;
    for (const auto& n : L.no) count += Weight(L, n);
    WriteArchiveCount(io_.bytes(), uint32_t(count));
  }

  void WriteObjects(EntityListsRef L) {
    for (const auto& n : L.no) WriteEntry(L, n);
  }

  bool Splits(const TEntJwwSunpo& s) const {
    return io_.ver < 420 && srcVer_ >= 420 && s.bSxfMode != 0;
  }

  void Tag(int kind) {
    if (classIndex_[kind] == 0) {
      WriteNewClassTag(io_.bytes(), uint16_t(io_.ver),
                       kind == kDefClass ? kBlockDefClassName : kEntClassNames[kind]);
      classIndex_[kind] = mapIndex_++;
    } else {
      WriteClassRef(io_.bytes(), classIndex_[kind]);
    }
  }

  template <class F>
  void Object(int kind, F body) {
    Tag(kind);
    body();
    ++mapIndex_;
  }

  void Dimension(TEntJwwSunpo& s) {
    Object(kEntSunpo, [&] { SunpoFields(io_, s); });
    if (!Splits(s)) return;
    // Below 420 the extension travels as six separate line and point objects.
    Object(kEntLine, [&] { LineFields(io_, s.Ho1); });
    Object(kEntLine, [&] { LineFields(io_, s.Ho2); });
    Object(kEntTen, [&] { TenFields(io_, s.Te1, 0.0); });
    Object(kEntTen, [&] { TenFields(io_, s.Te2, 0.0); });
    for (const TEntJwwTen* k : {&s.Kt1, &s.Kt2}) {
      TEntJwwTen t = *k;
      t.bKariten = 1;
      Object(kEntTen, [&] { TenFields(io_, t, 0.0); });
    }
  }

  ArchiveOut& io_;
  int32_t srcVer_;
  uint32_t mapIndex_ = 1;
  std::array<uint32_t, 9> classIndex_{};
};

size_t WrittenDefs(const std::vector<TEntJwwBlockDef>& defs, int32_t n2) {
  return std::min(defs.size(), size_t(std::max(n2, 0)));
}

void WriteEntitiesAndDefs(ArchiveOut& io, JwEntities& d, int32_t srcVer, int32_t n2) {
  ListWriter w(io, srcVer);
  w.WriteList(d.Lists());
  w.WriteDefs(d.EntBlockDef, n2);
}

namespace {

// The positions of a list's insertions, kept by each thread from file to file so that a
// big drawing's list costs no new memory; a second stream open on the thread at the
// same time takes a list of its own.
thread_local std::vector<std::pair<uint64_t, uint32_t>> threadDeferred;
thread_local bool threadDeferredTaken = false;

}  // namespace

TListStream::TListStream(ArchiveOut& io, int32_t srcVer)
    : io_(io), w_(std::make_unique<ListWriter>(io, srcVer)) {
  if (!threadDeferredTaken) {
    threadDeferredTaken = true;
    deferred_ = &threadDeferred;
    deferred_->clear();
  }
}

TListStream::~TListStream() {
  if (deferred_ == &threadDeferred) {
    threadDeferred.clear();
    threadDeferredTaken = false;
  }
}

void TListStream::Begin(uint32_t count) {
  WriteArchiveCount(io_.bytes(), count);
  io_.deferBlockNumbers(deferred_);
}

void TListStream::Entry(const EntityListsRef& L, const TEntJwwNo& n) { w_->WriteEntry(L, n); }

void TListStream::PlainEntry(int kind, const TEntJwwAttr& att, std::span<const uint8_t> body) {
  w_->WritePlain(kind, att, body);
}

void TListStream::Finish(JwEntities& d, int32_t n2) {
  io_.deferBlockNumbers(nullptr);
  const auto number = d.BlockNoMapper(WrittenDefs(d.EntBlockDef, n2));
  io_.setBlockNumbers(number);
  w_->WriteDefs(d.EntBlockDef, n2);
  // Drawings number their definitions by position, as this writer does, so the numbers
  // as stored are nearly always right already: only those that change stay in the list,
  // with their new values.
  std::vector<std::pair<uint64_t, uint32_t>>& list = *deferred_;
  size_t changed = 0;
  for (const auto& [at, stored] : list)
    if (const uint32_t n = number(stored); n != stored) list[changed++] = {at, n};
  io_.bytes().patchU32s(std::span(list.data(), changed));
  list.clear();
}

TArchiveError CheckBindImages(const JwEntities& d, int ver) {
  if (d.BindImageUnread)
    return {TArchiveFault::Image,
            "the drawing's bound images were not read, so they cannot be written"};
  if (d.BindImage.empty()) return {};
  if (ver < 700)
    return {TArchiveFault::Image, "bound images need version 700: the drawing holds " +
                                      std::to_string(d.BindImage.size()) + ", and version " +
                                      std::to_string(ver) + " cannot carry them"};
  for (size_t i = 0; i < d.BindImage.size(); ++i) {
    const TBindImageType& img = d.BindImage[i];
    const size_t want = img.HasData() ? size_t(img.Fsize) : 0;
    if (img.Data.size() == want) continue;
    std::string what = "bound image " + std::to_string(i + 1) + " (\"" + ToUtf8(img.Fname) +
                       "\", " + std::to_string(img.Fsize) + " bytes) ";
    what += img.Data.empty() ? "was read without its bytes"
                             : "holds " + std::to_string(img.Data.size()) + " bytes";
    return {TArchiveFault::Image, std::move(what)};
  }
  return {};
}

void WriteBindImages(ByteWriter& out, const JwEntities& d, int fileOutOpt) {
  out.u32(uint32_t(d.BindImage.size()));
  for (const auto& img : d.BindImage) {
    WriteArchiveString(out, img.Fname, fileOutOpt);
    out.i32(img.Fsize);
    if (img.HasData()) out.bytes(img.Data);
  }
}

TArchiveError CaughtSaveFault() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (const std::exception& e) {
    return {TArchiveFault::Write, std::string("writing stopped: ") + e.what()};
  } catch (...) {
    return {TArchiveFault::Write, "writing stopped"};
  }
  return {TArchiveFault::OutOfMemory, "not enough memory to build the file"};
}

bool WriteArchiveFile(const std::filesystem::path& fname, std::span<const uint8_t> bytes,
                      TArchiveError& fault) {
  errno = 0;
  if (WriteFileAtomic(fname, bytes)) return true;
  const int error = errno;  // what the failing call left
  fault = {TArchiveFault::Write, error != 0
                                     ? std::error_code(error, std::generic_category()).message()
                                     : "the file could not be written"};
  return false;
}

}  // namespace zumelto
