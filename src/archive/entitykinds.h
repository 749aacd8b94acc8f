// The entity kinds of the archive, declared once: kEntityKinds holds one row per kind with
// what the reader, the writer and the models know of it beyond its record's field walk
// (recordio.h). Everything that goes by kind (reading a list, counting and writing its
// objects, the class tags, the attribute rules, clearing the lists) goes through the rows.
// A new kind needs its record and kind number (records.h), its arrays (jwdata.h), its walk
// and its row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "archive/jwdata.h"
#include "archive/recordio.h"
#include "archive/records.h"

namespace zumelto {

// What the writer does with a record's bytes after its attribute block.
enum class Body {
  Decoded,         // writes the fields it decoded: strings are cleaned and may change
  AsRead,          // may write them as read (no field depends on the version)
  AsReadButNumber  // the same, but for the definition number that closes them, mapped
};

// The pen styles an attribute block of a kind keeps when written: style 1 goes in place
// of any other.
enum class PenStyles {
  Line,   // 1-9, 11-19, 31-62; below 420, 31-45 become the older styles and 46-62 style 1
  Point,  // 1, and 100 (the point's optional fields follow)
  Text,   // 1-9
  Any,    // any style, in every version
};
// The pen colours it keeps: colour 1 goes in place of any other. Below 420, 101-116
// become the older colours and 117-356 colour 1, for all but Any.
enum class PenColours {
  Pen,   // 1-9, 101-356
  Fill,  // those and 10, a solid's own colour (stored after the solid)
  Any,   // any colour, in every version
};
struct PenRules {
  PenStyles styles = PenStyles::Any;
  PenColours colours = PenColours::Any;
};

// Objects a record of a kind travels as in versions before 420 besides its own: none.
struct NoParts {
  static constexpr uint32_t kObjects = 0;
  template <class R>
  static bool Has(const R&) {
    return false;
  }
  template <class R, class F>
  static void Each(R&, F) {}
};

// Below 420 the extension of a dimension in SXF mode (read from 420 on) travels as six
// objects after the dimension: its two lines, then its four points, the last two of them
// temporary points.
struct DimensionParts {
  static constexpr uint32_t kObjects = 6;
  static bool Has(const TEntJwwSunpo& s) { return s.bSxfMode != 0; }
  template <class F>
  static void Each(TEntJwwSunpo& s, F part) {
    part(s.Ho1);
    part(s.Ho2);
    part(s.Te1);
    part(s.Te2);
    for (const TEntJwwTen* k : {&s.Kt1, &s.Kt2}) {
      TEntJwwTen t = *k;
      t.bKariten = 1;
      part(t);
    }
  }
};

// One row: the kind's number, its record and what the writer does with the record's bytes
// are the row's type, so that code for a row is compiled for that kind alone.
//   className  the class name the archive gives its objects
//   pen        the pen styles and colours its attribute block keeps
//   array      the kind's array of an entity list: array(lists)
//   walk       the record's field walk, reading or writing: walk(io, record, pointScale),
//              pointScale the scale of a point read without one (1 in a drawing's or
//              figure's own list, 0 in a block definition)
//   parts      what else a record goes out as below 420 (NoParts or DimensionParts)
template <int K, class R, Body B, class Array, class Walk, class Parts>
struct EntityKind {
  static constexpr int kKind = K;
  static constexpr Body kBody = B;
  using Record = R;
  std::string_view className;
  PenRules pen;
  Array array;
  Walk walk;
  Parts parts;
};

template <int K, class R, Body B, class Array, class Walk, class Parts = NoParts>
constexpr EntityKind<K, R, B, Array, Walk, Parts> KindRow(std::string_view className, PenRules pen,
                                                          Array array, Walk walk,
                                                          Parts parts = {}) {
  return {className, pen, array, walk, parts};
}

// The kinds, by number: KindRow<kind, record, body>(class name, pen, array, walk, parts).
inline constexpr std::tuple kEntityKinds = {
    KindRow<kEntLine, TEntJwwLine, Body::AsRead>(
        "CDataSen", {PenStyles::Line, PenColours::Pen}, [](auto& L) -> auto& { return L.line; },
        [](auto& io, TEntJwwLine& e, double) { LineFields(io, e); }),
    KindRow<kEntEnko, TEntJwwEnko, Body::AsRead>(
        "CDataEnko", {PenStyles::Line, PenColours::Pen}, [](auto& L) -> auto& { return L.enko; },
        [](auto& io, TEntJwwEnko& e, double) { EnkoFields(io, e); }),
    KindRow<kEntTen, TEntJwwTen, Body::AsRead>(
        "CDataTen", {PenStyles::Point, PenColours::Pen}, [](auto& L) -> auto& { return L.ten; },
        [](auto& io, TEntJwwTen& e, double pointScale) { TenFields(io, e, pointScale); }),
    KindRow<kEntMoji, TEntJwwMoji, Body::Decoded>(
        "CDataMoji", {PenStyles::Text, PenColours::Pen}, [](auto& L) -> auto& { return L.moji; },
        [](auto& io, TEntJwwMoji& e, double) { MojiFields(io, e, true); }),
    KindRow<kEntSunpo, TEntJwwSunpo, Body::Decoded>(
        "CDataSunpou", {PenStyles::Any, PenColours::Pen}, [](auto& L) -> auto& { return L.sunpo; },
        [](auto& io, TEntJwwSunpo& e, double) { SunpoFields(io, e); }, DimensionParts{}),
    KindRow<kEntSolid, TEntJwwSolid, Body::AsRead>(
        "CDataSolid", {PenStyles::Any, PenColours::Fill}, [](auto& L) -> auto& { return L.solid; },
        [](auto& io, TEntJwwSolid& e, double) { SolidFields(io, e); }),
    KindRow<kEntBlock, TEntJwwBlock, Body::AsReadButNumber>(
        "CDataBlock", {PenStyles::Any, PenColours::Any}, [](auto& L) -> auto& { return L.block; },
        [](auto& io, TEntJwwBlock& e, double) { BlockFields(io, e); }),
};

using EntityKinds = std::remove_cvref_t<decltype(kEntityKinds)>;
// Every kind 1..kEntKindCount has its row, in order.
static_assert(std::tuple_size_v<EntityKinds> == kEntKindCount);
static_assert([]<size_t... I>(std::index_sequence<I...>) {
  return ((std::get<I>(kEntityKinds).kKind == int(I) + 1) && ...);
}(std::make_index_sequence<kEntKindCount>()));

// f(row) for every row, in kind order.
template <class F>
constexpr void ForEachKind(F&& f) {
  std::apply([&](const auto&... row) { (f(row), ...); }, kEntityKinds);
}

// f(row) for the row of kind; false, calling nothing, when no row has it.
template <class F>
constexpr bool ForKind(int kind, F&& f) {
  return std::apply(
      [&](const auto&... row) { return ((kind == row.kKind && (f(row), true)) || ...); },
      kEntityKinds);
}

// The row of the kind whose record is R.
template <class R, size_t I = 0>
constexpr const auto& KindOfRecord() {
  using Row = std::tuple_element_t<I, EntityKinds>;
  if constexpr (std::is_same_v<typename Row::Record, R>)
    return std::get<I>(kEntityKinds);
  else
    return KindOfRecord<R, I + 1>();
}

// The class of the block definitions, which is no entity kind.
inline constexpr std::string_view kBlockDefClassName = "CDataList";

// What goes by class code (a kind, or kAttrBlockDef) where the code is known only as the
// file is read: the class name, the pen rules and the body.
struct ClassFacts {
  std::string_view className;
  PenRules pen;  // a block definition's attribute block is written as it is
  Body body = Body::Decoded;
};
inline constexpr std::array<ClassFacts, kAttrBlockDef + 1> kClassFacts = [] {
  std::array<ClassFacts, kAttrBlockDef + 1> facts{};
  ForEachKind([&](const auto& row) { facts[row.kKind] = {row.className, row.pen, row.kBody}; });
  facts[kAttrBlockDef].className = kBlockDefClassName;
  return facts;
}();

// The class name of code, empty for none.
constexpr std::string_view ClassName(int code) {
  return code >= 0 && code <= kAttrBlockDef ? kClassFacts[size_t(code)].className : "";
}
// The pen rules of an attribute block of code; any style and colour for a code that is no
// kind.
constexpr PenRules PenRulesOf(int code) {
  return code >= 0 && code <= kAttrBlockDef ? kClassFacts[size_t(code)].pen : PenRules{};
}

// What the writer does with the bytes after the attribute block of a record of kind.
constexpr Body BodyOf(int kind) {
  return kind >= 1 && kind <= kEntKindCount ? kClassFacts[size_t(kind)].body : Body::Decoded;
}
// Kinds whose fields after the attribute block the writer may write as they were read
// (Body::AsRead, Body::AsReadButNumber). Their walks have no condition on the version past
// the attribute block.
constexpr bool PlainKind(int kind) { return BodyOf(kind) != Body::Decoded; }

// Counts the bytes a walk writes after the attribute block.
struct BodyCount {
  static constexpr bool kReading = false;
  int ver = 0;
  size_t n = 0;
  void attr(const TEntJwwAttr&, int) {}
  void f64(double) { n += 8; }
  void u32(uint32_t) { n += 4; }
  void blockNo(uint32_t) { n += 4; }
};

// Bytes after the attribute block of a record of plain kind whose attributes are att: a
// point's and a solid's depend on its style or colour.
inline size_t PlainBodyBytes(int kind, const TEntJwwAttr& att) {
  size_t n = 0;
  ForKind(kind, [&](const auto& row) {
    using Row = std::remove_cvref_t<decltype(row)>;
    if constexpr (Row::kBody != Body::Decoded) {
      BodyCount c;
      typename Row::Record e{};
      e.att = att;
      row.walk(c, e, 0.0);
      n = c.n;
    }
  });
  return n;
}

}  // namespace zumelto
