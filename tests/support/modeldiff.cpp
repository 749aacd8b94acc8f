// Field-by-field model comparison through the shared field walks.
#include "support/modeldiff.h"

#include <bit>
#include <cstdint>
#include <variant>
#include <vector>

#include "archive/header.h"
#include "archive/recordio.h"
#include "util/encoding.h"

namespace zumelto::test {

namespace {

using Value = std::variant<uint64_t, std::u16string>;

// Walks records and headers like the reader and writer do, collecting every field's value
// in order (all optional fields included, as in the newest version).
class Collector {
 public:
  // Makes the shared walks treat this class as a writer: values come in by copy or const
  // reference, and nothing is written back into the record.
  static constexpr bool kReading = false;
  // Stays 700 for both models whatever version they hold, so the same field lands at the same
  // index on both sides.
  int ver = 700;
  std::vector<Value> values;

  // Collecting cannot fail, so a walk that asks is told to go on.
  bool ok() const { return true; }
  void signature(const std::u16string& s) { values.push_back(s); }
  // Kept as a value to compare; ver does not follow it.
  void version(int32_t v) { add(uint32_t(v)); }
  void memo(const std::u16string& s) { values.push_back(s); }
  // The second parameter takes whatever extra argument a walk passes and drops it; the default
  // type lets calls without one compile.
  template <class F = int>
  void name(const std::u16string& s, F = {}) {
    values.push_back(s);
  }
  // Filler leaves no value behind, so it is not compared and does not shift the indexes of later
  // fields.
  void reserved(size_t, uint8_t) {}
  template <class F = int>
  void i32(int32_t v, F = {}) {
    // Going through uint32_t keeps a negative number within 32 bits: -1 becomes 4294967295, which
    // Show then prints as a plain integer.
    add(uint32_t(v));
  }
  template <class F = int>
  void f64(double v, F = {}) {
    // Comparing bits tells 0.0 from -0.0 and lets two NaNs with the same bits count as equal,
    // which == on doubles would not do.
    add(std::bit_cast<uint64_t>(v));
  }
  void u8(uint8_t v) { add(v); }
  void u16(uint16_t v) { add(v); }
  void u32(uint32_t v) { add(v); }
  void finite(double v, double) { f64(v); }
  void textSize(double v, double) { f64(v); }
  // Adds seven values for every kind of record, since the kind argument is ignored.
  void attr(const TEntJwwAttr& a, int) {
    for (uint64_t v :
         {uint64_t(a.lGroup), uint64_t(a.nPenStyle), uint64_t(a.nPenColor), uint64_t(a.nPenWidth),
          uint64_t(a.nLayer), uint64_t(a.nGLayer), uint64_t(a.sFlg)})
      add(v);
  }
  void str(const std::u16string& s) { values.push_back(s); }
  void mojiStr(const std::u16string& s, bool) { values.push_back(s); }
  void blockNo(uint32_t n) { add(n); }

 private:
  void add(uint64_t v) { values.emplace_back(std::in_place_type<uint64_t>, v); }
};

// The field's type is not kept, so a number above 32 bits is also shown as a double: 1.0 prints as
// "4607182418800017408 (1.000000)", while 0.0 is just "0". Doubles that agree to six decimals
// still differ in the integer.
std::string Show(const Value& v) {
  if (auto* s = std::get_if<std::u16string>(&v)) {
    std::string quoted(1, '"');
    quoted += ToUtf8(*s);
    quoted += '"';
    return quoted;
  }
  uint64_t n = std::get<uint64_t>(v);
  std::string r = std::to_string(n);
  if (n > 0xFFFFFFFFull) r += " (" + std::to_string(std::bit_cast<double>(n)) + ")";
  return r;
}

// Checks the shared leading fields before the counts, so a record with an extra field is still
// reported at the first value that differs; the count message appears only when all shared fields
// match.
std::string Compare(const std::string& where, const Collector& a, const Collector& b) {
  size_t n = std::min(a.values.size(), b.values.size());
  for (size_t i = 0; i < n; ++i)
    if (a.values[i] != b.values[i])
      return where + " field " + std::to_string(i) + ": " + Show(a.values[i]) + " vs " +
             Show(b.values[i]);
  if (a.values.size() != b.values.size()) return where + ": different field counts";
  return "";
}

template <class T, class W>
std::string CompareArrays(const std::string& name, const std::vector<T>& a, const std::vector<T>& b,
                          W walk) {
  if (a.size() != b.size())
    return name + " size " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    // Fresh collectors for each element make the field index in the message start at 0 for every
    // record.
    Collector ca, cb;
    // The walks take a non-const reference; Collector only reads through it, so dropping const
    // changes nothing.
    walk(ca, const_cast<T&>(a[i]));
    walk(cb, const_cast<T&>(b[i]));
    std::string d = Compare(name + "[" + std::to_string(i) + "]", ca, cb);
    if (!d.empty()) return d;
  }
  return "";
}

std::string CompareLists(const std::string& prefix, EntityListsRef a, EntityListsRef b) {
  // Once the lists are known to differ and their sizes match, the loop is sure to find an entry
  // and return.
  if (a.no != b.no) {
    if (a.no.size() != b.no.size())
      return prefix + "order list size " + std::to_string(a.no.size()) + " vs " +
             std::to_string(b.no.size());
    for (size_t i = 0; i < a.no.size(); ++i)
      if (a.no[i] != b.no[i]) return prefix + "order list entry " + std::to_string(i);
  }
  std::string d;
  // Each step stores its result in d, and || stops at the first non-empty one, so d holds the
  // earliest difference in the order Line to Block.
  if (!(d = CompareArrays(prefix + "Line", a.line, b.line,
                          [](Collector& c, TEntJwwLine& e) { LineFields(c, e); }))
           .empty() ||
      !(d = CompareArrays(prefix + "Enko", a.enko, b.enko,
                          [](Collector& c, TEntJwwEnko& e) { EnkoFields(c, e); }))
           .empty() ||
      !(d = CompareArrays(prefix + "Ten", a.ten, b.ten,
                          [](Collector& c, TEntJwwTen& e) {
                            TenFields(c, e, 0.0);
                            // Added after the walk, so a difference found only here carries the
                            // record's last field index.
                            c.f64(e.dBairitsu);  // also when not stored
                          }))
           .empty() ||
      !(d = CompareArrays(prefix + "Moji", a.moji, b.moji,
                          [](Collector& c, TEntJwwMoji& e) { MojiFields(c, e, true); }))
           .empty() ||
      !(d = CompareArrays(prefix + "Sunpo", a.sunpo, b.sunpo,
                          [](Collector& c, TEntJwwSunpo& e) { SunpoFields(c, e); }))
           .empty() ||
      !(d = CompareArrays(prefix + "Solid", a.solid, b.solid,
                          [](Collector& c, TEntJwwSolid& e) { SolidFields(c, e); }))
           .empty() ||
      !(d = CompareArrays(prefix + "Block", a.block, b.block, [](Collector& c, TEntJwwBlock& e) {
          BlockFields(c, e);
        })).empty())
    return d;
  return "";
}

}  // namespace

std::string FirstEntityDifference(const JwEntities& ca, const JwEntities& cb) {
  auto& a = const_cast<JwEntities&>(ca);
  auto& b = const_cast<JwEntities&>(cb);
  std::string d = CompareLists("Ent", a.Lists(), b.Lists());
  if (!d.empty()) return d;
  if (a.EntBlockDef.size() != b.EntBlockDef.size())
    return "EntBlockDef size " + std::to_string(a.EntBlockDef.size()) + " vs " +
           std::to_string(b.EntBlockDef.size());
  for (size_t i = 0; i < a.EntBlockDef.size(); ++i) {
    auto& x = a.EntBlockDef[i];
    auto& y = b.EntBlockDef[i];
    std::string at = "EntBlockDef[" + std::to_string(i) + "]";
    Collector cx, cy;
    // Both sides go through one list of calls, so their values cannot get out of step. The
    // attributes fill fields 0 to 6, the number is 7, bRefferd 8, dtime 9, the name 10 and N 11.
    for (auto* p : {&cx, &cy}) {
      auto& def = p == &cx ? x : y;
      p->attr(def.att, 8);
      p->u32(def.nNumber);
      p->u32(def.bRefferd);
      p->u32(def.dtime);
      p->str(def.strName);
      p->i32(def.N);
    }
    if (!(d = Compare(at, cx, cy)).empty()) return d;
    // The prefixes add up, so a line inside the third definition is reported as
    // "EntBlockDef[2].mLine[0]".
    if (!(d = CompareLists(at + ".m", ListsOf(x), ListsOf(y))).empty()) return d;
  }
  // For images only the index is reported, never the bytes.
  if (a.BindImage.size() != b.BindImage.size()) return "BindImage size";
  for (size_t i = 0; i < a.BindImage.size(); ++i)
    if (a.BindImage[i].Fname != b.BindImage[i].Fname ||
        a.BindImage[i].Fsize != b.BindImage[i].Fsize || a.BindImage[i].Data != b.BindImage[i].Data)
      return "BindImage[" + std::to_string(i) + "]";
  if (a.MojiEncode != b.MojiEncode) return "MojiEncode";
  return "";
}

std::string FirstDifference(const TJwwData& ca, const TJwwData& cb) {
  auto& a = const_cast<TJwwData&>(ca);
  auto& b = const_cast<TJwwData&>(cb);
  Collector ha, hb;
  HeaderFields(ha, a);
  HeaderFields(hb, b);
  // Added by hand to both collectors after the walk, which makes it the last header field.
  ha.i32(a.Enthd.nPrtDpi);
  hb.i32(b.Enthd.nPrtDpi);
  std::string d = Compare("header", ha, hb);
  if (!d.empty()) return d;
  return FirstEntityDifference(a, b);
}

std::string FirstDifference(const TJwsData& a, const TJwsData& b) {
  Collector ha, hb;
  // The pairs are copied, but they hold pointers, so the values still land in ha and hb. With 16
  // layer groups, the scales are fields 4 to 19, the integers 20 to 25 and the doubles 26 to 35.
  for (auto [c, d] : {std::pair{&ha, &a}, std::pair{&hb, &b}}) {
    const TEntJwsHeader& h = d->Enthd;
    c->str(h.jwID);
    c->i32(h.jwVer);
    for (double v : {h.BasePoint_x, h.BasePoint_y}) c->f64(v);
    for (const TEntJwwLayerGroup& g : d->EntLgrp) c->f64(g.adScale);
    for (int32_t v : {h.dmy01, h.dmy02, h.dmy03, h.dmy04, h.dmy05, h.dmy06}) c->i32(v);
    for (double v :
         {h.dmy11, h.dmy12, h.dmy13, h.dmy14, h.dmy15, h.dmy16, h.Mx1, h.My1, h.Mx2, h.My2})
      c->f64(v);
  }
  std::string d = Compare("header", ha, hb);
  if (!d.empty()) return d;
  return FirstEntityDifference(a, b);
}

}  // namespace zumelto::test
