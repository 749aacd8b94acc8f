// The reading side of the shared field walks: reads each field the walk names from a
// bounded buffer. Running short or a bad signature or version stops the walk: ok()
// turns false, and cause() or format() tell why.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "archive/bytes.h"
#include "archive/fault.h"
#include "archive/primitives.h"
#include "archive/recordio.h"
#include "archive/records.h"
#include "util/encoding.h"

namespace zumelto {

// Decodes the fields of a walk from a run of bytes already checked to be there.
struct RunIn {
  static constexpr bool kReading = true;
  const uint8_t* p;
  int ver;
  void u8(uint8_t& v) { v = *p++; }
  void u16(uint16_t& v) { v = Next<uint16_t>(); }
  void u32(uint32_t& v) { v = Next<uint32_t>(); }

 private:
  template <class T>
  T Next() {
    const T v = ByteReader::Load<T>(p);
    p += sizeof(T);
    return v;
  }
};

// The value of type T (a double or an unsigned integer) stored at p.
template <class T>
T Decode(const uint8_t* p) {
  if constexpr (std::is_same_v<T, double>)
    return std::bit_cast<double>(ByteReader::Load<uint64_t>(p));
  else
    return ByteReader::Load<T>(p);
}

class ArchiveIn {
 public:
  static constexpr bool kReading = true;

  ArchiveIn(ByteReader& in, bool& mojiEncode) : in_(in), mojiEncode_(mojiEncode) {}

  int ver = 0;  // format version deciding the layouts

  bool ok() const { return in_.ok() && !stopped_; }
  // Stops the walk; cause says what was wrong in the bytes (its Cause and the counts),
  // for a reader that stopped before the end.
  void setError(const TDamage& cause) {
    if (stopped_) return;
    stopped_ = true;
    cause_ = cause;
  }
  void setError(TDamage::TCause cause) {
    TDamage d;
    d.Cause = cause;
    setError(d);
  }
  // Stops the walk: the file is not of a supported kind or version, as f says.
  void setUnsupported(const TFormatFault& f) {
    if (stopped_) return;
    stopped_ = true;
    unsupported_ = true;
    format_ = f;
  }
  // The file is not of a supported kind or version (rather than damaged).
  bool unsupported() const { return unsupported_; }
  // Which check refused the file, when unsupported().
  const TFormatFault& format() const { return format_; }
  // What stopped the walk, when setError was called: only Cause and its counts are set.
  const TDamage& cause() const { return cause_; }
  ByteReader& bytes() { return in_; }
  bool& mojiEncode() { return mojiEncode_; }

  // Header hooks.
  void signature(std::u16string& id, std::u16string_view expected) {
    if (!in_.has(expected.size())) {
      unsupported_ = true;
      format_.Check = TFormatFault::TCheck::TooShort;
      format_.Signature = expected;
      format_.Size = in_.size();
    }
    id = AnsiBytesToStr(in_.bytes(expected.size()));
    if (in_.ok() && id != expected) {
      TFormatFault f;
      f.Check = TFormatFault::TCheck::Signature;
      f.Signature = expected;
      setUnsupported(f);
    }
  }
  void signature(std::u16string& id) { signature(id, u"JwwData."); }
  void version(int32_t& v, int lo = 220, int hi = 700) {
    v = in_.i32();
    ver = v;
    if (in_.ok() && (v < lo || v > hi))
      setUnsupported({TFormatFault::TCheck::Version, {}, 0, v, lo, hi});
  }
  void memo(std::u16string& s) { s = ReadArchiveString(in_, mojiEncode_); }
  template <class F = int>
  void name(std::u16string& s, F = {}) {
    s = ReadArchiveText(in_, mojiEncode_);
  }
  void reserved(size_t n, uint8_t) { in_.skip(n); }

  // Plain fields; the lambda is the writer's and is ignored here.
  template <class F = int>
  void i32(int32_t& v, F = {}) {
    v = in_.i32();
  }
  template <class F = int>
  void f64(double& v, F = {}) {
    v = in_.f64();
  }
  void u8(uint8_t& v) { v = in_.u8(); }
  void u16(uint16_t& v) { v = in_.u16(); }
  void u32(uint32_t& v) { v = in_.u32(); }
  // A run of fixed fields, decoded from one checked run when it is all there.
  template <class... T>
  void fields(T&... v) {
    constexpr size_t n = (sizeof(T) + ...);
    if (!in_.has(n)) return (Field(*this, v), ...);  // runs short at the field that is missing
    const uint8_t* p = in_.bytes(n).data();
    ((v = Decode<T>(p), p += sizeof(T)), ...);
  }
  // A double that must be finite: anything else becomes def.
  void finite(double& v, double def) {
    v = in_.f64();
    if (!IsFiniteDouble(v)) v = def;
  }
  void textSize(double& v, double def) { finite(v, def); }

  // Record hooks.
  void attr(TEntJwwAttr& a, int /*kind*/) {
    const size_t n = AttrBytes(ver);
    if (in_.has(n)) {
      // The whole block is there: decode it from one checked run.
      RunIn run{in_.bytes(n).data(), ver};
      AttrFields(run, a);
      return;
    }
    AttrFields(*this, a);  // runs short at the field that is missing
  }
  void str(std::u16string& s) { names_.Read(in_, mojiEncode_, s); }
  void mojiStr(std::u16string& s, bool /*entityText*/) { texts_.Read(in_, mojiEncode_, s); }
  void blockNo(uint32_t& n) { n = in_.u32(); }
  void defNumber(uint32_t& n, uint32_t /*index*/) { n = in_.u32(); }

 private:
  ByteReader& in_;
  bool& mojiEncode_;
  bool stopped_ = false;
  TDamage cause_;
  bool unsupported_ = false;
  TFormatFault format_;
  TextReadCache names_;  // font and definition names
  TextReadCache texts_;
};

}  // namespace zumelto
