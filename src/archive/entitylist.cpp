// Entity lists and block-definition lists of the archive.
#include "archive/entitylist.h"

#include <algorithm>
#include <array>

#include "archive/recordio.h"

namespace zumelto {

namespace {

// Reads one record into a new slot of v; the slot is given back when the read fails.
template <class T, class F>
int32_t ReadInto(ArchiveIn& io, std::vector<T>& v, F fields) {
  T& e = v.emplace_back();
  fields(e);
  if (!io.ok()) {
    v.pop_back();
    return -1;
  }
  return int32_t(v.size() - 1);
}

// Refuses a count that the bytes left cannot hold.
bool Fits(ArchiveIn& io, uint64_t count, size_t minBytes) {
  if (count <= io.bytes().remaining() / minBytes) return true;
  io.setError(kErrFileIO);
  return false;
}

// Moves past one archive string without decoding it.
void SkipArchiveString(ByteReader& in) {
  uint32_t n = in.u8();
  if (n == 0xFF) {
    n = in.u16();
    if (n == 0xFFFE) {
      n = in.u8();
      if (n == 0xFF) n = in.u16();
      n *= 2;
    }
  }
  in.skip(n);
}

// Walks records like ArchiveIn but only steps over their fields; the attribute blocks
// are read, since pen style and colour decide the optional fields.
class SkimIn : public ArchiveIn {
 public:
  using ArchiveIn::ArchiveIn;
  void u16(uint16_t&) { bytes().skip(2); }
  void u32(uint32_t&) { bytes().skip(4); }
  void f64(double&) { bytes().skip(8); }
  void finite(double&, double) { bytes().skip(8); }
  void textSize(double&, double) { bytes().skip(8); }
  void blockNo(uint32_t&) { bytes().skip(4); }
  void str(std::u16string&) { SkipArchiveString(bytes()); }
  void mojiStr(std::u16string&, bool) { SkipArchiveString(bytes()); }
};

// Gives each array of L room for the records of its kind among the next n objects, so
// that reading them seldom moves a record: a first pass over the same bytes that stores
// nothing, then goes back to where it began. Long lists are sized from their first
// kSample objects with a margin: room never used is never written, so where memory is
// handed out as it is touched it costs address space only, and a list that holds more
// of a kind than foreseen just grows. A damaged list is counted up to the damage; the
// real pass then fails there.
constexpr uint32_t kSample = 4096;

void ReserveFor(ArchiveIn& io, const ClassMap& map, uint32_t n, EntityListsRef L) {
  ByteReader& in = io.bytes();
  const size_t start = in.pos();
  ClassMap m = map;
  bool moji = false;
  SkimIn skim(in, moji);
  skim.ver = io.ver;
  std::array<size_t, 8> count{};
  const uint32_t sample = std::min(n, kSample);
  TEntJwwLine line;
  TEntJwwEnko enko;
  TEntJwwTen ten;
  TEntJwwMoji text;
  TEntJwwSunpo dim;
  TEntJwwSolid solid;
  TEntJwwBlock block;
  uint32_t k = 0;
  while (k < sample) {
    int kind = ReadClassTag(in, m);
    if (!in.ok() || kind == kClassTagError) break;
    if (kind == kEntNone) continue;
    switch (kind) {
      case kEntLine: LineFields(skim, line); break;
      case kEntEnko: EnkoFields(skim, enko); break;
      case kEntTen: TenFields(skim, ten, 0.0); break;
      case kEntMoji: MojiFields(skim, text, true); break;
      case kEntSunpo: SunpoFields(skim, dim); break;
      case kEntSolid: SolidFields(skim, solid); break;
      case kEntBlock: BlockFields(skim, block); break;
    }
    if (!skim.ok()) break;
    ++count[kind];
    ++k;
    ++m.mapIndex;
  }
  in.Rewind(start);
  if (k == sample && sample < n) {
    // The rest of the list is foreseen as the sample was, with an eighth more room.
    for (size_t& c : count)
      c = std::min<uint64_t>(n, c + (uint64_t(c) * (n - sample) / sample) * 9 / 8 + 16);
  }
  L.line.reserve(count[kEntLine]);
  L.enko.reserve(count[kEntEnko]);
  L.ten.reserve(count[kEntTen]);
  L.moji.reserve(count[kEntMoji]);
  L.sunpo.reserve(count[kEntSunpo]);
  L.solid.reserve(count[kEntSolid]);
  L.block.reserve(count[kEntBlock]);
}

}  // namespace

bool ReadEntityList(ArchiveIn& io, ClassMap& map, uint32_t n, EntityListsRef L,
                    double pointScale) {
  ReserveFor(io, map, n, L);
  ByteReader& in = io.bytes();
  size_t j = 0;
  for (uint32_t k = 0; k < n;) {
    int kind = ReadClassTag(in, map);
    if (!in.ok()) return false;
    if (kind == kClassTagError) {
      io.setError(kErrFileIO);
      return false;
    }
    if (kind == kEntNone) continue;  // a tag that names nothing: the next tag follows
    int32_t idx = -1;
    switch (kind) {
      case kEntLine: idx = ReadInto(io, L.line, [&](auto& e) { LineFields(io, e); }); break;
      case kEntEnko: idx = ReadInto(io, L.enko, [&](auto& e) { EnkoFields(io, e); }); break;
      case kEntTen:
        idx = ReadInto(io, L.ten, [&](auto& e) { TenFields(io, e, pointScale); });
        break;
      case kEntMoji: idx = ReadInto(io, L.moji, [&](auto& e) { MojiFields(io, e, true); }); break;
      case kEntSunpo: idx = ReadInto(io, L.sunpo, [&](auto& e) { SunpoFields(io, e); }); break;
      case kEntSolid: idx = ReadInto(io, L.solid, [&](auto& e) { SolidFields(io, e); }); break;
      case kEntBlock: idx = ReadInto(io, L.block, [&](auto& e) { BlockFields(io, e); }); break;
    }
    if (idx < 0) return false;  // the file ended inside the record
    L.no[j++] = {kind, idx};
    ++k;
    ++map.mapIndex;
  }
  return true;
}

bool ReadEntities(ArchiveIn& io, ClassMap& map, JwEntities& d, int32_t& n1) {
  ByteReader& in = io.bytes();
  uint32_t n = ReadArchiveCount(in);
  if (!in.ok() || !Fits(io, n, kMinEntityBytes)) return false;
  n1 = int32_t(n);
  d.EntNo.assign(n, TEntJwwNo{});
  return ReadEntityList(io, map, n, d.Lists(), 1.0);
}

bool ReadBlockDefs(ArchiveIn& io, ClassMap& map, JwEntities& d, int32_t& n2) {
  ByteReader& in = io.bytes();
  uint32_t c = in.u16();
  if (c == 0xFFFF) c = in.u32();
  if (!in.ok() || !Fits(io, c, kMinBlockDefBytes)) return false;
  n2 = int32_t(c);
  d.EntBlockDef.reserve(c);
  for (uint32_t i = 1; i <= c; ++i) {
    uint16_t tag = in.u16();
    if (tag == 0xFFFF) {
      in.u16();  // schema
      in.skip(in.u16());
      ++map.mapIndex;
    } else if (tag == 0x7FFF) {
      in.u32();
    }
    TEntJwwBlockDef& def = d.EntBlockDef.emplace_back();
    io.attr(def.att, kAttrBlockDef);
    io.u32(def.nNumber);
    io.u32(def.bRefferd);
    io.u32(def.dtime);
    if (def.dtime >= 0x80000000u) {
      in.skip(8);
      def.dtime = i;
    }
    io.str(def.strName);
    uint32_t n = ReadArchiveCount(in);
    if (!io.ok() || !Fits(io, n, kMinEntityBytes)) return false;
    def.N = int32_t(n);
    def.mNo.assign(n, TEntJwwNo{});
    ++map.mapIndex;  // the definition object itself
    if (!ReadEntityList(io, map, n, ListsOf(def), 0.0)) return false;
  }
  return true;
}

}  // namespace zumelto
