// The JWS figure: its header, and the drawing's list codec behind it.
#include "archive/jwsdata.h"

#include "archive/archivefile.h"
#include "archive/archivein.h"
#include "archive/archiveout.h"
#include "archive/entitylist.h"
#include "util/filebuf.h"

namespace zumelto {

namespace {

// The figure header walk, shared by reading and writing.
template <class IO>
void FigureHeaderFields(IO& io, TEntJwsHeader& h, std::vector<TEntJwwLayerGroup>& groups) {
  if constexpr (IO::kReading) {
    io.signature(h.jwID, kJwsSignature);
    io.reserved(kJwsFillerBytes, 0x2E);
    io.version(h.jwVer, kJwsMinVersion, kJwsMaxVersion);
    if (!io.ok()) return;
  } else {
    h.jwID = kJwsSignature;
    io.bytes().bytes(StrToAnsiBytes(h.jwID));
    io.reserved(kJwsFillerBytes, 0x2E);
    io.version(h.jwVer);
  }
  io.f64(h.BasePoint_x);
  io.f64(h.BasePoint_y);
  for (auto& g : groups) {
    io.f64(g.adScale);
    if constexpr (IO::kReading) {
      g.anGLay = 2;
      g.anWriteLay = 0;
      g.anGLayProtect = 0;
      g.aStrGLayName.clear();
    }
  }
  for (int32_t* v : {&h.dmy01, &h.dmy02, &h.dmy03, &h.dmy04, &h.dmy05, &h.dmy06}) io.i32(*v);
  for (double* v :
       {&h.dmy11, &h.dmy12, &h.dmy13, &h.dmy14, &h.dmy15, &h.dmy16, &h.Mx1, &h.My1, &h.Mx2, &h.My2})
    io.f64(*v);
}

}  // namespace

void TJwsData::DataInit() {
  Enthd = TEntJwsHeader{};
  EntLgrp.clear();
  EntMoj.clear();
  ClearEntities();
  ConsumedBytes = 0;
}

void TJwsData::DataFree() {
  EntLgrp = {};
  EntMoj = {};
  ReleaseEntities();
  DataInit();
}

int JwsHeadVersion(std::span<const uint8_t> head) {
  if (head.size() < kJwsHeadBytes) return 0;
  ByteReader in(head);
  if (AnsiBytesToStr(in.bytes(kJwsSignatureBytes)) != kJwsSignature) return 0;
  in.skip(kJwsFillerBytes);
  const int32_t v = in.i32();
  return v >= kJwsMinVersion && v <= kJwsMaxVersion ? v : 0;
}

bool TJwsData::FileCheck(const std::filesystem::path& fname, std::error_code* error) {
  std::vector<uint8_t> buf;
  uint64_t size = 0;
  return ReadFileBytes(fname, buf, size, kJwsHeadBytes, error) && JwsHeadVersion(buf) != 0;
}

bool TJwsData::FileIn(const std::filesystem::path& fname) { return LoadArchiveFile(*this, fname); }

bool TJwsData::LoadBytes(std::span<const uint8_t> bytes) {
  ByteReader in(bytes);
  return LoadFrom(in);
}

bool TJwsData::LoadFrom(ByteReader& in) {
  return LoadArchive(
      *this, in,
      [&](ArchiveIn& io) {
        EntLgrp.assign(kLayerGroups, {});
        FigureHeaderFields(io, Enthd, EntLgrp);
        return io.ok();
      },
      [](ArchiveIn&) { return true; });  // nothing follows the definitions in a figure
}

bool TJwsData::SaveBytes(int ver, std::vector<uint8_t>& out) { return WriteTo(ver, out, nullptr); }

bool TJwsData::SaveTo(int ver, ByteSink& sink, std::vector<uint8_t>& window) {
  return WriteTo(ver, window, &sink);
}

bool TJwsData::WriteTo(int ver, std::vector<uint8_t>& buf, ByteSink* sink) {
  LastFault = {};
  try {
    ByteWriter w = sink ? ByteWriter(buf, *sink) : ByteWriter(buf);  // sizing may fail
    ver = NormaliseVersion(ver);
    if (EntLgrp.size() < size_t(kLayerGroups)) EntLgrp.resize(kLayerGroups);
    w.reserve(ConsumedBytes + ConsumedBytes / 16 + 1024);  // strings may grow
    ArchiveOut io(w, ver, FileOutOpt, BlockNoMapper(WrittenDefs(EntBlockDef, Enthd.n2)));
    std::vector<TEntJwwLayerGroup> groups(EntLgrp.begin(), EntLgrp.begin() + kLayerGroups);
    FigureHeaderFields(io, Enthd, groups);
    WriteEntitiesAndDefs(io, *this, Enthd.jwVer, Enthd.n2);
    w.finish();
    return true;
  } catch (...) {
    LastFault = CaughtSaveFault();
    return false;
  }
}

bool TJwsData::FileOut(const std::filesystem::path& fname, int ver) {
  std::vector<uint8_t> bytes;
  return SaveBytes(ver, bytes) && WriteArchiveFile(fname, bytes, LastFault);
}

}  // namespace zumelto
