// The JWW drawing: clearing, file check, header read and full load.
#include "archive/jwwdata.h"

#include "archive/archivein.h"
#include "archive/archiveout.h"
#include "archive/bindimage.h"
#include "archive/entitylist.h"
#include "archive/writer.h"
#include "util/filebuf.h"

namespace zumelto {

namespace {

// Enough for the header of nearly every drawing; a longer one is read again whole.
constexpr uint64_t kHeaderPrefix = 256 * 1024;

}  // namespace

void TJwwData::DataInit() {
  Enthd = TEntJwwHeader{};
  EntLgrp.clear();
  EntLay.clear();
  EntCol.clear();
  EntLtp1.clear();
  EntLtp2.clear();
  EntLtp3.clear();
  EntColS.clear();
  EntLtpS.clear();
  EntMoj.clear();
  ClearEntities();
  LastError.clear();
  ConsumedBytes = 0;
}

void TJwwData::DataFree() {
  // Release the storage too, not only the contents.
  JwwHeaderTables empty;
  static_cast<JwwHeaderTables&>(*this) = std::move(empty);
  ReleaseEntities();
  DataInit();
}

bool TJwwData::FileCheck(const std::filesystem::path& fname) {
  std::vector<uint8_t> buf;
  uint64_t size = 0;
  if (!ReadFileBytes(fname, buf, size, 12) || buf.size() < 12) return false;
  ByteReader in(buf.data(), buf.size());
  if (AnsiBytesToStr(in.bytes(8)) != u"JwwData.") return false;
  int32_t v = in.i32();
  return v >= kJwwMinVersion && v <= kJwwMaxVersion;
}

bool TJwwData::FileHeaderIn(const std::filesystem::path& fname) {
  DataInit();
  std::vector<uint8_t> buf;
  uint64_t size = 0;
  int error = 0;
  if (!ReadFileBytes(fname, buf, size, kHeaderPrefix, &error)) {
    LastFault = ReadFault(error);
    LastError = ErrorOfFault(LastFault);
    return false;
  }
  for (;;) {
    SizeHeaderTables(*this);
    ByteReader in(buf.data(), buf.size());
    ArchiveIn io(in, MojiEncode);
    HeaderFields(io, *this);
    if (io.ok()) return true;
    if (!in.ok() && buf.size() < size) {
      // The header is longer than the prefix: read the whole file.
      DataInit();
      if (ReadFileBytes(fname, buf, size, UINT64_MAX, &error)) continue;
      LastFault = ReadFault(error);
      LastError = ErrorOfFault(LastFault);
      return false;
    }
    LastError = io.error();
    LastFault = LoadFault(io, kSectionHeader);
    return false;
  }
}

bool TJwwData::FileIn(const std::filesystem::path& fname) { return LoadArchiveFile(*this, fname); }

bool TJwwData::LoadBytes(std::span<const uint8_t> bytes) {
  ByteReader in(bytes);
  return LoadFrom(in);
}

bool TJwwData::LoadFrom(ByteReader& in) {
  return LoadArchive(
      *this, in,
      [&](ArchiveIn& io) {
        SizeHeaderTables(*this);
        HeaderFields(io, *this);
        return io.ok();
      },
      [&](ArchiveIn& io) { return Enthd.jwVer < 700 || ReadBindImages(io, *this); });
}

bool TJwwData::SaveBytes(int ver, std::vector<uint8_t>& out) { return WriteTo(ver, out, nullptr); }

bool TJwwData::SaveTo(int ver, ByteSink& sink, std::vector<uint8_t>& window) {
  return WriteTo(ver, window, &sink);
}

bool TJwwData::WriteTo(int ver, std::vector<uint8_t>& buf, ByteSink* sink) {
  LastFault = CheckBindImages(*this, ver);
  if (LastFault.Fault != TArchiveFault::None) return false;
  try {
    ByteWriter w = sink ? ByteWriter(buf, *sink) : ByteWriter(buf);  // sizing may fail
    // A drawing that was never loaded still writes complete tables.
    JwwHeaderTables sized;
    SizeHeaderTables(sized);
    auto fit = [](auto& v, const auto& ref) {
      if (v.size() < ref.size()) v.resize(ref.size());
    };
    fit(EntLgrp, sized.EntLgrp);
    fit(EntLay, sized.EntLay);
    fit(EntCol, sized.EntCol);
    fit(EntLtp1, sized.EntLtp1);
    fit(EntLtp2, sized.EntLtp2);
    fit(EntLtp3, sized.EntLtp3);
    fit(EntColS, sized.EntColS);
    fit(EntLtpS, sized.EntLtpS);
    fit(EntMoj, sized.EntMoj);

    w.reserve(ConsumedBytes + ConsumedBytes / 16 + 4096);  // strings may grow
    ArchiveOut io(w, ver, FileOutOpt, BlockNoMapper(WrittenDefs(EntBlockDef, Enthd.n2)));
    HeaderFields(io, *this);
    WriteEntitiesAndDefs(io, *this, Enthd.jwVer, Enthd.n2);
    if (ver >= 700) WriteBindImages(w, *this, FileOutOpt);
    w.finish();
    return true;
  } catch (...) {
    LastFault = CaughtSaveFault();
    return false;
  }
}

void JwwDataFree(TJwwData& d) {
  d.DataFree();
  d.BindImageInit();
}

bool TJwwData::FileOut(const std::filesystem::path& fname, int ver) {
  std::vector<uint8_t> bytes;
  return SaveBytes(ver, bytes) && WriteArchiveFile(fname, bytes, LastFault);
}

}  // namespace zumelto
