// The writing side of the shared field walks: writes each field the walk names, with the
// normalisations the writer applies on the way out.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "archive/bytes.h"
#include "archive/entitykinds.h"
#include "archive/header.h"
#include "archive/primitives.h"
#include "archive/recordio.h"
#include "archive/records.h"
#include "util/encoding.h"
#include "util/strutil.h"

namespace zumelto {

// Pen style and colour put in place of invalid ones.
inline constexpr int DefaultPenStyle = 1;
inline constexpr int DefaultPenColor = 1;

// Pen style s and colour c of an attribute block under rules pen as versions before 420
// know them.
void OldVersionPen(PenRules pen, uint8_t& s, uint16_t& c);

// Writes the fields of a walk in place, from start on.
struct RunOut {
  static constexpr bool kReading = false;
  int ver = 0;
  uint8_t* const start;
  uint8_t* b = start;
  void u8(uint8_t v) { *b++ = v; }
  void u16(uint16_t v) { Put(v); }
  void u32(uint32_t v) { Put(v); }
  template <class T>
  void Put(T v) {
    ByteWriter::Store(b, v);
    b += sizeof(T);
  }
};

// Writes one attribute block for version ver. kind is the entity kind of the record it
// belongs to, or kAttrBlockDef for a block definition; styles and colours that the kind's
// pen rules (kEntityKinds) do not keep, or that an older version does not know, are
// replaced. Inline: kind is a constant where a walk writes it, and most of the checks then
// fold.
inline void WriteEntAttr(ByteWriter& out, int ver, const TEntJwwAttr& attr, int kind) {
  const PenRules pen = PenRulesOf(kind);
  uint8_t s = attr.nPenStyle;
  uint16_t c = attr.nPenColor;
  if (ver < 420) OldVersionPen(pen, s, c);
  switch (pen.styles) {
    case PenStyles::Line:
      if (!((s >= 1 && s <= 9) || (s >= 11 && s <= 19) || (s >= 31 && s <= 62)))
        s = uint8_t(DefaultPenStyle);
      break;
    case PenStyles::Point:
      if (s != 1 && s != 100) s = uint8_t(DefaultPenStyle);
      break;
    case PenStyles::Text:
      if (s < 1 || s > 9) s = uint8_t(DefaultPenStyle);
      break;
    case PenStyles::Any:
      break;
  }
  const bool colourOk = (c >= 1 && c <= 9) || (c >= 101 && c <= 356);
  if (pen.colours == PenColours::Pen) {
    if (!colourOk) c = uint16_t(DefaultPenColor);
  } else if (pen.colours == PenColours::Fill) {
    if (!colourOk && c != 10) c = uint16_t(DefaultPenColor);
  }
  TEntJwwAttr a = attr;
  a.nPenStyle = s;
  a.nPenColor = c;
  if (a.nLayer > 15) a.nLayer = 0;
  if (a.nGLayer > 15) a.nGLayer = 0;
  if (a.nPenWidth > 30000) a.nPenWidth = 0;
  RunOut run{ver, out.ahead(AttrBytes(351))};
  AttrFields(run, a);
  out.advance(size_t(run.b - run.start));
}

// Text of a text entity as the options bits 0x08 and 0x01 write it.
std::u16string ApplyImageRefOptions(std::u16string s, int fileOutOpt);

class ArchiveOut {
 public:
  static constexpr bool kReading = false;

  // blockNo maps a stored definition number to the one written.
  ArchiveOut(ByteWriter& out, int version, int fileOutOpt,
             std::function<uint32_t(uint32_t)> blockNo = {})
      : ver(version), out_(out), opt_(fileOutOpt), blockNo_(std::move(blockNo)) {}

  int ver;

  bool ok() const { return true; }
  ByteWriter& bytes() { return out_; }
  int options() const { return opt_; }

  // Header hooks.
  void signature(std::u16string& id) {
    id = u"JwwData.";
    out_.bytes(StrToAnsiBytes(id));
  }
  void version(int32_t&) { out_.i32(ver); }
  void memo(const std::u16string& s) { WriteArchiveString(out_, s, opt_); }
  template <class F = int>
  void name(const std::u16string& s, F f = {}) {
    std::u16string t = DelLineMarks(s);
    if constexpr (!std::is_same_v<F, int>) t = f(std::move(t));
    WriteArchiveString(out_, t, opt_);
  }
  void reserved(size_t n, uint8_t fill) { out_.fill(fill, n); }

  template <class F = int>
  void i32(int32_t& v, F f = {}) {
    if constexpr (std::is_same_v<F, int>) {
      out_.i32(v);
    } else {
      out_.i32(f(v));
    }
  }
  template <class F = int>
  void f64(double& v, F f = {}) {
    if constexpr (std::is_same_v<F, int>) {
      out_.f64(v);
    } else {
      out_.f64(f(v));
    }
  }
  void u8(uint8_t v) { out_.u8(v); }
  void u16(uint16_t v) { out_.u16(v); }
  void u32(uint32_t v) { out_.u32(v); }
  // A run of fixed fields, written into room made once.
  template <class... T>
  void fields(const T&... v) {
    constexpr size_t n = (sizeof(T) + ...);
    uint8_t* p = out_.ahead(n);
    ((Encode(p, v), p += sizeof(T)), ...);
    out_.advance(n);
  }
  void finite(double v, double) { out_.f64(v); }
  void textSize(double v, double) { out_.f64(LimitTextSize(v)); }

  // Record hooks.
  void attr(const TEntJwwAttr& a, int kind) { WriteEntAttr(out_, ver, a, kind); }
  void str(const std::u16string& s) { Str(s, names_); }
  void mojiStr(const std::u16string& s, bool entityText) {
    if (!entityText || (opt_ & 0x09) == 0) return Str(s, texts_);
    WriteArchiveString(out_, ApplyImageRefOptions(DelLineMarks(s), opt_), opt_);
  }
  void blockNo(uint32_t n) {
    if (deferred_) {
      // Kept from file to file: it grows on a worker's first big drawing, without faults.
      if (deferred_->size() == deferred_->capacity())
        ReserveWarm(*deferred_, std::max<size_t>(1024, 2 * deferred_->capacity()));
      deferred_->push_back({out_.size(), n});
      out_.u32(n);
      return;
    }
    out_.u32(blockNo_ ? blockNo_(n) : n);
  }
  // Where the definition numbers are not known yet: each insertion's stored number goes
  // out as it is, and with the position of its field to deferred, to be corrected later
  // where the definitions number otherwise. Null writes them mapped again.
  void deferBlockNumbers(std::vector<std::pair<uint64_t, uint32_t>>* deferred) {
    deferred_ = deferred;
  }
  void setBlockNumbers(std::function<uint32_t(uint32_t)> blockNo) { blockNo_ = std::move(blockNo); }
  void defNumber(uint32_t, uint32_t index) { out_.u32(index); }

 private:
  void Str(const std::u16string& s, StringWriteCache& cache) {
    if (cache.WriteRemembered(out_, s, opt_)) return;
    if (Clean(s)) return cache.Write(out_, s, opt_);
    WriteArchiveString(out_, DelLineMarks(s), opt_);
  }
  // True when cleaning would leave s as it is: non-empty, no control characters and no
  // "^" or "\" that could start a line mark.
  static bool Clean(const std::u16string& s) {
    if (s.empty()) return true;
    for (char16_t c : s)
      if (c < 0x20 || c == u'^' || c == u'\\') return false;
    return true;
  }

  template <class T>
  static void Encode(uint8_t* p, T v) {
    if constexpr (std::is_same_v<T, double>)
      ByteWriter::Store(p, std::bit_cast<uint64_t>(v));
    else
      ByteWriter::Store(p, v);
  }

  ByteWriter& out_;
  int opt_;
  std::function<uint32_t(uint32_t)> blockNo_;
  std::vector<std::pair<uint64_t, uint32_t>>* deferred_ = nullptr;
  StringWriteCache names_;  // font and definition names
  StringWriteCache texts_;
};

}  // namespace zumelto
