// The JWW drawing: clearing, file check, full load and writing.
#include "archive/jwwdata.h"

#include "archive/archivefile.h"
#include "archive/archivein.h"
#include "archive/archiveout.h"
#include "archive/bindimage.h"
#include "archive/entitylist.h"
#include "util/filebuf.h"

namespace zumelto {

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
  ConsumedBytes = 0;
}

void TJwwData::DataFree() {
  // Release the storage too, not only the contents.
  JwwHeaderTables empty;
  static_cast<JwwHeaderTables&>(*this) = std::move(empty);
  ReleaseEntities();
  DataInit();
}

bool TJwwData::FileCheck(const std::filesystem::path& fname, std::error_code* error) {
  std::vector<uint8_t> buf;
  uint64_t size = 0;
  if (!ReadFileBytes(fname, buf, size, 12, error) || buf.size() < 12) return false;
  ByteReader in(buf.data(), buf.size());
  if (AnsiBytesToStr(in.bytes(8)) != u"JwwData.") return false;
  int32_t v = in.i32();
  return v >= kJwwMinVersion && v <= kJwwMaxVersion;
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

namespace {

// A drawing that was never loaded still writes complete tables.
void FitHeaderTables(JwwHeaderTables& t) {
  JwwHeaderTables sized;
  SizeHeaderTables(sized);
  auto fit = [](auto& v, const auto& ref) {
    if (v.size() < ref.size()) v.resize(ref.size());
  };
  fit(t.EntLgrp, sized.EntLgrp);
  fit(t.EntLay, sized.EntLay);
  fit(t.EntCol, sized.EntCol);
  fit(t.EntLtp1, sized.EntLtp1);
  fit(t.EntLtp2, sized.EntLtp2);
  fit(t.EntLtp3, sized.EntLtp3);
  fit(t.EntColS, sized.EntColS);
  fit(t.EntLtpS, sized.EntLtpS);
  fit(t.EntMoj, sized.EntMoj);
}

}  // namespace

bool TJwwData::WriteTo(int ver, std::vector<uint8_t>& buf, ByteSink* sink) {
  LastFault = CheckBindImages(*this, ver);
  if (LastFault.Fault != TArchiveFault::None) return false;
  try {
    ByteWriter w = sink ? ByteWriter(buf, *sink) : ByteWriter(buf);  // sizing may fail
    FitHeaderTables(*this);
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

TJwwStream::TJwwStream(TJwwData& d, ByteSink& sink, std::vector<uint8_t>& window)
    : d_(d), sink_(sink), window_(window) {}

TJwwStream::~TJwwStream() {
  d_.Receiver = nullptr;
  list_.reset();  // before the writers it uses
}

bool TJwwStream::Read(const std::filesystem::path& src, const TextFn& onText) {
  onText_ = &onText;
  writeFault_ = {};
  d_.Receiver = this;
  const bool ok = d_.FileIn(src);
  d_.Receiver = nullptr;
  if (writeFault_.Fault != TArchiveFault::None) {
    d_.LastFault = writeFault_;
    return false;
  }
  if (!ok) return false;
  // A Unicode string after the list (in a definition's name or text, an image's name)
  // would have given every string already written the Unicode form too.
  if (!list_ || d_.MojiEncode != unicode_) {
    d_.LastFault = {TArchiveFault::Write, TWriteFault{TWriteFault::TStop::StringForm, {}}};
    return false;
  }
  return true;
}

bool TJwwStream::Begin(uint32_t count) {
  try {
    unicode_ = d_.MojiEncode;
    d_.SetFileOutOption(unicode_ ? kFileOutUnicode : 0);
    const int ver = d_.Enthd.jwVer;
    w_ = std::make_unique<ByteWriter>(window_, sink_);
    io_ = std::make_unique<ArchiveOut>(*w_, ver, d_.FileOutOpt);
    list_ = std::make_unique<TListStream>(*io_, ver);
    FitHeaderTables(d_);
    HeaderFields(*io_, d_);
    list_->Begin(count);
    return true;
  } catch (...) {
    writeFault_ = CaughtSaveFault();
    return false;
  }
}

bool TJwwStream::SameEncoding() {
  if (d_.MojiEncode == unicode_) return true;
  writeFault_ = {TArchiveFault::Write, TWriteFault{TWriteFault::TStop::StringForm, {}}};
  return false;
}

bool TJwwStream::Take(const EntityListsRef& lists, const TEntJwwNo& entry) {
  if (!SameEncoding()) return false;
  try {
    if (entry.EntType == kEntMoji)
      (*onText_)(lists.moji[size_t(entry.EntNo)], false);
    else if (entry.EntType == kEntSunpo)
      (*onText_)(lists.sunpo[size_t(entry.EntNo)].Moji, true);
    list_->Entry(lists, entry);
    return true;
  } catch (...) {
    writeFault_ = CaughtSaveFault();
    return false;
  }
}

bool TJwwStream::TakePlain(int kind, const TEntJwwAttr& att, std::span<const uint8_t> body) {
  if (!SameEncoding()) return false;
  try {
    list_->PlainEntry(kind, att, body);
    return true;
  } catch (...) {
    writeFault_ = CaughtSaveFault();
    return false;
  }
}

bool TJwwStream::Finish() {
  if (!list_) return false;
  const int ver = d_.Enthd.jwVer;
  d_.LastFault = CheckBindImages(d_, ver);
  if (d_.LastFault.Fault != TArchiveFault::None) return false;
  try {
    list_->Finish(d_, d_.Enthd.n2);
    if (ver >= 700) WriteBindImages(*w_, d_, d_.FileOutOpt);
    w_->finish();
    return true;
  } catch (...) {
    d_.LastFault = CaughtSaveFault();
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
