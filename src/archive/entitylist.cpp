// Entity lists and block-definition lists of the archive.
#include "archive/entitylist.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>

#include "archive/recordio.h"
#include "util/memory.h"

namespace zumelto {

namespace {

// Where a reader stopped, for a fault's detail.
std::string At(const ByteReader& in) {
  return "at byte " + std::to_string(in.pos()) + " of " + std::to_string(in.size());
}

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
bool Fits(ArchiveIn& io, uint64_t count, size_t minBytes, const char* what) {
  ByteReader& in = io.bytes();
  if (count <= in.remaining() / minBytes) return true;
  io.setError(std::to_string(count) + " " + what + " announced, more than the " +
              std::to_string(in.remaining()) + " bytes left can hold");
  in.fail();  // the file is too short for what it announces
  return false;
}

// Gives each array of L room for the rest of a long list once its first kSample objects
// are read, in the proportions met so far with an eighth more, so that reading seldom
// moves a record and never walks the list twice. Room never used is never written, so
// where memory is handed out as it is touched it costs address space only; a kind that
// turns up more often later just grows. start holds the sizes before the list.
constexpr uint32_t kSample = 1024;

void ReserveRest(EntityListsRef L, const std::array<size_t, 8>& start, uint32_t read, uint32_t n) {
  auto room = [&](auto& v, int kind) {
    const uint64_t seen = v.size() - start[size_t(kind)];
    const uint64_t more = seen * (n - read) / read * 9 / 8 + 16;
    ReserveLarge(v, v.size() + size_t(std::min<uint64_t>(more, n - read)));
  };
  room(L.line, kEntLine);
  room(L.enko, kEntEnko);
  room(L.ten, kEntTen);
  room(L.moji, kEntMoji);
  room(L.sunpo, kEntSunpo);
  room(L.solid, kEntSolid);
  room(L.block, kEntBlock);
}

// Empties the slots that taken records were read into.
void DropSlots(EntityListsRef L) {
  L.line.clear();
  L.enko.clear();
  L.ten.clear();
  L.moji.clear();
  L.sunpo.clear();
  L.solid.clear();
  L.block.clear();
}

constexpr const char* kNotTaken = "the records could not be taken as they were read";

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

TArchiveError LoadFault(ArchiveIn& io, const char* section) {
  if (io.unsupported()) return {TArchiveFault::Format, io.why()};
  const ByteReader& in = io.bytes();
  std::string detail = std::string(in.ok() ? "the file breaks inside " : "the file ends inside ") +
                       section + " " + At(in);
  if (!io.why().empty()) detail += ": " + io.why();
  return {TArchiveFault::Damaged, std::move(detail)};
}

TArchiveError ReadFault(int error) {
  if (error == ENOMEM) return {TArchiveFault::OutOfMemory, "not enough memory to read the file"};
  return {TArchiveFault::Open, OpenErrorText(error)};
}

TArchiveError CaughtLoadFault(const ByteReader& in, const char* section) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (...) {
    return {TArchiveFault::Damaged,
            std::string("reading stopped inside ") + section + " " + At(in)};
  }
  return {TArchiveFault::OutOfMemory,
          std::string("not enough memory to read ") + section + " " + At(in)};
}

bool ReadEntityList(ArchiveIn& io, ClassMap& map, uint32_t n, EntityListsRef L, double pointScale,
                    TEntityReceiver* receiver) {
  ByteReader& in = io.bytes();
  const std::array<size_t, 8> start = {0,
                                       L.line.size(),
                                       L.enko.size(),
                                       L.ten.size(),
                                       L.moji.size(),
                                       L.sunpo.size(),
                                       L.solid.size(),
                                       L.block.size()};
  size_t j = 0;
  // Taken records need no room of their own: each kind's one slot is read over.
  const bool reuse = receiver != nullptr;
  for (uint32_t k = 0; k < n;) {
    int kind = ReadClassTag(in, map);
    if (!in.ok()) return false;
    if (kind == kClassTagError) {
      io.setError("an object of a class that is not an entity class");
      return false;
    }
    if (kind == kEntNone) continue;  // a tag that names nothing: the next tag follows
    if (receiver && PlainKind(kind)) {
      const int taken = TakePlain(io, kind, *receiver);
      if (taken == 0) {
        io.setError(kNotTaken);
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
    switch (kind) {
      case kEntLine:
        idx = ReadInto(
            io, L.line, [&](auto& e) { LineFields(io, e); }, reuse);
        break;
      case kEntEnko:
        idx = ReadInto(
            io, L.enko, [&](auto& e) { EnkoFields(io, e); }, reuse);
        break;
      case kEntTen:
        idx = ReadInto(
            io, L.ten, [&](auto& e) { TenFields(io, e, pointScale); }, reuse);
        break;
      case kEntMoji:
        idx = ReadInto(
            io, L.moji, [&](auto& e) { MojiFields(io, e, true); }, reuse);
        break;
      case kEntSunpo:
        idx = ReadInto(
            io, L.sunpo, [&](auto& e) { SunpoFields(io, e); }, reuse);
        break;
      case kEntSolid:
        idx = ReadInto(
            io, L.solid, [&](auto& e) { SolidFields(io, e); }, reuse);
        break;
      case kEntBlock:
        idx = ReadInto(
            io, L.block, [&](auto& e) { BlockFields(io, e); }, reuse);
        break;
    }
    if (idx < 0) return false;  // the file ended inside the record
    if (receiver) {
      if (!receiver->Take(L, {kind, idx})) {
        io.setError(kNotTaken);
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
  if (!in.ok() || !Fits(io, n, kMinEntityBytes, "objects")) return false;
  n1 = int32_t(n);
  if (d.Receiver) {
    if (!d.Receiver->Begin(n)) {
      io.setError(kNotTaken);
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
  if (!in.ok() || !Fits(io, c, kMinBlockDefBytes, "block definitions")) return false;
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
    if (!io.ok() || !Fits(io, n, kMinEntityBytes, "objects")) return false;
    def.N = int32_t(n);
    def.mNo.assign(n, TEntJwwNo{});
    ++map.mapIndex;  // the definition object itself
    if (!ReadEntityList(io, map, n, ListsOf(def), 0.0)) return false;
  }
  return true;
}

}  // namespace zumelto
