// Entity lists and block-definition lists of the archive, read and written.
#include "archive/entitylist.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>

#include "archive/entitykinds.h"
#include "archive/primitives.h"
#include "util/memory.h"

namespace zumelto {

// Class tags.

int ReadClassTag(ByteReader& in, ClassMap& map) {
  uint16_t t = in.u16();
  if (!in.ok()) return kEntNone;
  uint32_t index;
  if (t == 0xFFFF) {
    in.u16();  // schema
    uint16_t len = in.u16();
    auto name = in.bytes(len);
    if (!in.ok()) return kEntNone;
    std::string_view sv(reinterpret_cast<const char*>(name.data()), name.size());
    sv = sv.substr(0, sv.find('\0'));  // names are compared as decoded text
    for (int k = 1; k <= kEntKindCount; ++k) {
      if (sv == ClassName(k)) {
        map.Introduce(k);
        return k;
      }
    }
    return kClassTagError;
  }
  if (t == 0x7FFF) {
    index = in.u32();
    if (index >= 0x80000000u) index -= 0x80000000u;
  } else {
    index = uint32_t(t) - 0x8000u;  // wraps for t < 0x8000 and then names nothing
  }
  return map.KindOf(index);
}

// Reading.

namespace {

// Reads one record into a new slot of v; the slot is given back when the read fails.
// With reuse, v holds one slot that each record overwrites (the records' walks set every
// field they write), so that its strings keep their storage from record to record.
template <class T, class F>
int32_t ReadInto(ArchiveIn& io, std::vector<T>& v, F fields, bool reuse = false) {
  if (reuse) {
    if (v.empty()) v.emplace_back();
    fields(v.back());
    return io.ok() ? int32_t(v.size() - 1) : -1;
  }
  T& e = v.emplace_back();
  fields(e);
  if (!io.ok()) {
    v.pop_back();
    return -1;
  }
  return int32_t(v.size() - 1);
}

// Refuses a count of what (objects, definitions) that the bytes left cannot hold.
bool Fits(ArchiveIn& io, uint64_t count, size_t minBytes, TDamage::TCounted what) {
  ByteReader& in = io.bytes();
  if (count <= in.remaining() / minBytes) return true;
  TDamage cause;
  cause.Cause = TDamage::TCause::TooMany;
  cause.Counted = what;
  cause.Announced = count;
  cause.Left = in.remaining();
  io.setError(cause);
  in.fail();  // the file is too short for what it announces
  return false;
}

// The size of each kind's array of L, by kind.
using ArraySizes = std::array<size_t, kEntKindCount + 1>;

ArraySizes SizesOf(const EntityListsRef& L) {
  ArraySizes sizes{};
  ForEachKind([&](const auto& row) { sizes[row.kKind] = row.array(L).size(); });
  return sizes;
}

// Gives each array of L room for the rest of a long list once its first kSample objects
// are read, in the proportions met so far with an eighth more, so that reading seldom
// moves a record and never walks the list twice. Room never used is never written, so
// where memory is handed out as it is touched it costs address space only; a kind that
// turns up more often later just grows. start holds the sizes before the list.
constexpr uint32_t kSample = 1024;

void ReserveRest(EntityListsRef L, const ArraySizes& start, uint32_t read, uint32_t n) {
  ForEachKind([&](const auto& row) {
    auto& v = row.array(L);
    const uint64_t seen = v.size() - start[row.kKind];
    const uint64_t more = seen * (n - read) / read * 9 / 8 + 16;
    ReserveLarge(v, v.size() + size_t(std::min<uint64_t>(more, n - read)));
  });
}

// Empties the slots that taken records were read into.
void DropSlots(EntityListsRef L) {
  ForEachKind([&](const auto& row) { row.array(L).clear(); });
}

// Hands a record of a plain kind to the receiver undecoded past its attributes: 1 when
// it was taken, 0 when the receiver refused it, -1 when the record is cut short. Such a
// record is not taken: the reader goes back to its start and reads it field by field, so
// that it stops at the field that is missing, as it does without a receiver.
int TakePlain(ArchiveIn& io, int kind, TEntityReceiver& receiver) {
  ByteReader& in = io.bytes();
  const size_t start = in.pos();
  TEntJwwAttr att;
  io.attr(att, kind);
  if (!io.ok()) return -1;
  const size_t n = PlainBodyBytes(kind, att);
  if (!in.has(n)) {
    in.Rewind(start);
    return -1;
  }
  return receiver.TakePlain(kind, att, in.bytes(n)) ? 1 : 0;
}

}  // namespace

bool ReadEntityList(ArchiveIn& io, ClassMap& map, uint32_t n, EntityListsRef L, double pointScale,
                    TEntityReceiver* receiver) {
  ByteReader& in = io.bytes();
  const ArraySizes start = SizesOf(L);
  size_t j = 0;
  // Taken records need no room of their own: each kind's one slot is read over.
  const bool reuse = receiver != nullptr;
  for (uint32_t k = 0; k < n;) {
    int kind = ReadClassTag(in, map);
    if (!in.ok()) return false;
    if (kind == kClassTagError) {
      io.setError(TDamage::TCause::NotEntityClass);
      return false;
    }
    if (kind == kEntNone) continue;  // a tag that names nothing: the next tag follows
    if (receiver && PlainKind(kind)) {
      const int taken = TakePlain(io, kind, *receiver);
      if (taken == 0) {
        io.setError(TDamage::TCause::NotTaken);
        return false;
      }
      if (taken > 0) {
        ++k;
        ++map.mapIndex;
        continue;
      }
      if (!io.ok()) return false;  // cut inside the attributes
    }
    int32_t idx = -1;
    ForKind(kind, [&](const auto& row) {
      idx = ReadInto(
          io, row.array(L), [&](auto& e) { row.walk(io, e, pointScale); }, reuse);
    });
    if (idx < 0) return false;  // the file ended inside the record
    if (receiver) {
      if (!receiver->Take(L, {kind, idx})) {
        io.setError(TDamage::TCause::NotTaken);
        return false;
      }
      ++k;
      ++map.mapIndex;
      continue;
    }
    L.no[j++] = {kind, idx};
    ++k;
    ++map.mapIndex;
    if (k == kSample && k < n) ReserveRest(L, start, k, n);
  }
  return true;
}

bool ReadEntities(ArchiveIn& io, ClassMap& map, JwEntities& d, int32_t& n1) {
  ByteReader& in = io.bytes();
  uint32_t n = ReadArchiveCount(in);
  if (!in.ok() || !Fits(io, n, kMinEntityBytes, TDamage::TCounted::Objects)) return false;
  n1 = int32_t(n);
  if (d.Receiver) {
    if (!d.Receiver->Begin(n)) {
      io.setError(TDamage::TCause::NotTaken);
      return false;
    }
    const bool ok = ReadEntityList(io, map, n, d.Lists(), 1.0, d.Receiver);
    DropSlots(d.Lists());
    return ok;
  }
  ReserveLarge(d.EntNo, n);
  d.EntNo.assign(n, TEntJwwNo{});
  return ReadEntityList(io, map, n, d.Lists(), 1.0);
}

bool ReadBlockDefs(ArchiveIn& io, ClassMap& map, JwEntities& d, int32_t& n2) {
  ByteReader& in = io.bytes();
  const uint32_t c = ReadArchiveCount(in);
  if (!in.ok() || !Fits(io, c, kMinBlockDefBytes, TDamage::TCounted::Definitions)) return false;
  n2 = int32_t(c);
  d.EntBlockDef.reserve(c);
  for (uint32_t i = 0; i < c; ++i) {
    uint16_t tag = in.u16();
    if (tag == 0xFFFF) {
      in.u16();  // schema
      in.skip(in.u16());
      ++map.mapIndex;
    } else if (tag == 0x7FFF) {
      in.u32();
    }
    TEntJwwBlockDef& def = d.EntBlockDef.emplace_back();
    DefHeaderFields(io, def, i);
    uint32_t n = ReadArchiveCount(in);
    if (!io.ok() || !Fits(io, n, kMinEntityBytes, TDamage::TCounted::Objects)) return false;
    def.N = int32_t(n);
    def.mNo.assign(n, TEntJwwNo{});
    ++map.mapIndex;  // the definition object itself
    if (!ReadEntityList(io, map, n, ListsOf(def), 0.0)) return false;
  }
  return true;
}

// Writing: counting, class tags, object numbering, the dimension down-conversion and
// block definitions.

class ListWriter {
 public:
  ListWriter(ArchiveOut& io, int32_t srcVer) : io_(io), srcVer_(srcVer) {}

  // Objects an entry stands for: 0 when it names nothing, 7 for a split dimension.
  uint32_t Weight(const EntityListsRef& L, const TEntJwwNo& n) const {
    uint32_t objects = 0;
    ForRecord(L, n, [&](const auto& row, const auto& e) { objects = 1 + Parts(row, e); });
    return objects;
  }

  void WritePlain(int kind, const TEntJwwAttr& att, std::span<const uint8_t> body) {
    Object(kind, [&] {
      io_.attr(att, kind);
      if (BodyOf(kind) != Body::AsReadButNumber) return io_.bytes().bytes(body);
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

  // The object (or objects) of one entry, as WriteObjects writes it.
  void WriteEntry(const EntityListsRef& L, const TEntJwwNo& n) {
    ForRecord(L, n, [&](const auto& row, auto& e) { Write(row, e); });
  }

  // Every definition, used or not: one no insertion reaches today may still be wanted.
  void WriteDefs(std::vector<TEntJwwBlockDef>& defs, int32_t n2) {
    const size_t count = WrittenDefs(defs, n2);
    WriteArchiveCount(io_.bytes(), uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
      TEntJwwBlockDef& d = defs[i];
      Tag(kAttrBlockDef);
      DefHeaderFields(io_, d, uint32_t(i));  // numbered by its place in the list
      d.mNo.resize(size_t(std::max(d.N, 0)));
      WriteCount(ListsOf(d));
      ++map_.mapIndex;  // the definition object, numbered before its entities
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

  // f(row, record) for the record an entry names; nothing for an entry that names none.
  template <class F>
  static void ForRecord(const EntityListsRef& L, const TEntJwwNo& n, F f) {
    ForKind(n.EntType, [&](const auto& row) {
      auto& v = row.array(L);
      if (n.EntNo >= 0 && size_t(n.EntNo) < v.size()) f(row, v[size_t(n.EntNo)]);
    });
  }

  // Objects besides its own that record e of row's kind is written as: its parts, when
  // it is written below 420 and was read from 420 on.
  template <class Row>
  uint32_t Parts(const Row& row, const typename Row::Record& e) const {
    return Splits(row, e) ? row.parts.kObjects : 0;
  }
  template <class Row>
  bool Splits(const Row& row, const typename Row::Record& e) const {
    return io_.ver < 420 && srcVer_ >= 420 && row.parts.Has(e);
  }

  template <class Row>
  void Write(const Row& row, typename Row::Record& e) {
    Object(Row::kKind, [&] { row.walk(io_, e, 0.0); });
    if (!Splits(row, e)) return;
    row.parts.Each(
        e, [&](auto& part) { Write(KindOfRecord<std::remove_cvref_t<decltype(part)>>(), part); });
  }

  // The class tag of an object of class code: its class introduced the first time, a
  // reference to it after.
  void Tag(int code) {
    const uint32_t index = map_.classIndex[size_t(code)];
    if (index != 0) return WriteClassRef(io_.bytes(), index);
    WriteNewClassTag(io_.bytes(), uint16_t(io_.ver), ClassName(code));
    map_.Introduce(code);
  }

  template <class F>
  void Object(int kind, F body) {
    Tag(kind);
    body();
    ++map_.mapIndex;
  }

  ArchiveOut& io_;
  int32_t srcVer_;
  ClassMap map_;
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

}  // namespace zumelto
