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
#include "archive/primitives.h"
#include "archive/records.h"
#include "util/encoding.h"
#include "util/strutil.h"

namespace zumelto {

// Pen style and colour put in place of invalid ones.
inline constexpr int DefaultPenStyle = 1;
inline constexpr int DefaultPenColor = 1;

// Writes one attribute block for version ver. kind is the entity kind 1..7 of the record
// it belongs to, or 8 for a block definition; styles and colours that kind cannot carry,
// or that an older version does not know, are replaced.
void WriteEntAttr(ByteWriter& out, int ver, const TEntJwwAttr& attr, int kind);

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
  void textSize(double v, double);

  // Record hooks.
  void attr(const TEntJwwAttr& a, int kind) { WriteEntAttr(out_, ver, a, kind); }
  void str(const std::u16string& s) { Str(s, names_); }
  void mojiStr(const std::u16string& s, bool entityText) {
    if (!entityText || (opt_ & 0x09) == 0) return Str(s, texts_);
    WriteArchiveString(out_, ApplyImageRefOptions(DelLineMarks(s), opt_), opt_);
  }
  void blockNo(uint32_t n) {
    if (deferred_) {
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
