// The archive writer's lists: counting, class tags, object numbering, the dimension
// down-conversion, used block definitions and bound images.
#include "archive/writer.h"

#include "archive/recordio.h"
#include "archive/filebuf.h"
#include "util/fileutil.h"

namespace zumelto {

namespace {

constexpr int kDefClass = 8;  // class-table slot of "CDataList"

class ListWriter {
 public:
  ListWriter(ArchiveOut& io, int32_t srcVer) : io_(io), srcVer_(srcVer) {}

  // Objects an entry stands for: 0 when it names nothing, 7 for a split dimension.
  uint32_t Weight(EntityListsRef L, const TEntJwwNo& n) const {
    auto in = [&](const auto& v) { return n.EntNo >= 0 && size_t(n.EntNo) < v.size(); };
    switch (n.EntType) {
      case kEntLine: return in(L.line);
      case kEntEnko: return in(L.enko);
      case kEntTen: return in(L.ten);
      case kEntMoji: return in(L.moji);
      case kEntSunpo: return in(L.sunpo) ? (Splits(L.sunpo[n.EntNo]) ? 7 : 1) : 0;
      case kEntSolid: return in(L.solid);
      case kEntBlock: return in(L.block);
      default: return 0;
    }
  }

  // The drawing's own list: its count, then its objects.
  void WriteList(EntityListsRef L) {
    WriteCount(L);
    WriteObjects(L);
  }

  void WriteDefs(std::vector<TEntJwwBlockDef>& defs, int32_t n2) {
    const size_t visit = std::min(defs.size(), size_t(std::max(n2, 0)));
    uint32_t used = 0;
    for (size_t i = 0; i < visit; ++i) used += defs[i].ref_flag;
    WriteArchiveCount(io_.bytes(), used);
    for (size_t i = 0; i < visit; ++i) {
      TEntJwwBlockDef& d = defs[i];
      if (!d.ref_flag) continue;
      Tag(kDefClass);
      io_.attr(d.att, kDefClass);
      io_.blockNo(d.nNumber);
      io_.u32(d.bRefferd);
      io_.u32(d.dtime);
      io_.str(d.strName);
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
    for (const auto& n : L.no) {
      if (!Weight(L, n)) continue;
      const size_t i = size_t(n.EntNo);
      switch (n.EntType) {
        case kEntLine: Object(kEntLine, [&] { LineFields(io_, L.line[i]); }); break;
        case kEntEnko: Object(kEntEnko, [&] { EnkoFields(io_, L.enko[i]); }); break;
        case kEntTen: Object(kEntTen, [&] { TenFields(io_, L.ten[i], 0.0); }); break;
        case kEntMoji: Object(kEntMoji, [&] { MojiFields(io_, L.moji[i], true); }); break;
        case kEntSunpo: Dimension(L.sunpo[i]); break;
        case kEntSolid: Object(kEntSolid, [&] { SolidFields(io_, L.solid[i]); }); break;
        case kEntBlock: Object(kEntBlock, [&] { BlockFields(io_, L.block[i]); }); break;
      }
    }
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

// Image selected by a text: "^@BM%temp%" + name + "," + ... picks the first image whose
// upper-cased file name begins with the upper-cased name.
void SelectImage(const std::u16string& str, std::vector<TBindImageType>& images) {
  if (str.size() <= 10 || str.compare(0, 10, u"^@BM%temp%") != 0) return;
  size_t comma = str.find(u',', 10);
  if (comma == std::u16string::npos) return;
  std::u16string name = UpperStr(std::u16string_view(str).substr(10, comma - 10));
  if (name.empty()) return;
  for (auto& img : images) {
    if (UpperStr(img.Fname).starts_with(name)) {
      img.exf = true;
      return;
    }
  }
}

void SelectImages(EntityListsRef L, std::vector<TBindImageType>& images) {
  for (const auto& n : L.no)
    if (n.EntType == kEntMoji && n.EntNo >= 0 && size_t(n.EntNo) < L.moji.size())
      SelectImage(L.moji[n.EntNo].str, images);
}

}  // namespace

void WriteEntitiesAndDefs(ArchiveOut& io, JwEntities& d, int32_t srcVer, int32_t n2) {
  ListWriter w(io, srcVer);
  w.WriteList(d.Lists());
  w.WriteDefs(d.EntBlockDef, n2);
}

bool WriteBindImages(ByteWriter& out, JwEntities& d, int fileOutOpt) {
  auto& images = d.BindImage;
  for (auto& img : images) img.exf = false;
  if (d.BindImageExp || d.BindImageExr) {
    SelectImages(d.Lists(), images);
    for (auto& def : d.EntBlockDef) SelectImages(ListsOf(def), images);
  }
  for (auto& img : images)
    if (img.exf && (!IsSafeImageName(img.Fname) || !FileExist(d.BindImageFolder / ToPath(img.Fname))))
      img.exf = false;
  uint32_t count = 0;
  for (const auto& img : images) count += img.exf;
  out.u32(count);
  std::vector<uint8_t> data;
  for (const auto& img : images) {
    if (!img.exf) continue;
    uint64_t size = 0;
    // The image must be there whole: its name and count are already promised.
    if (!ReadFileBytes(d.BindImageFolder / ToPath(img.Fname), data, size) || data.size() != size ||
        size > 0xFFFFFFFFu)
      return false;
    WriteArchiveString(out, img.Fname, fileOutOpt);
    out.u32(uint32_t(size));
    out.bytes(data);
  }
  return true;
}

}  // namespace zumelto
