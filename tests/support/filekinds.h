// Drawings and figures side by side, for the typed tests of what both do alike: each
// kind's data class and file name, how a test file of it starts and ends, and what a
// rewrite may change in it. The entity lists and block definitions are the same in both;
// a figure has a short header of its own and no bound images.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "support/expected.h"
#include "support/jwwbuilder.h"
#include "support/modeldiff.h"

namespace zumelto::test {

struct DrawingKind {
  using Data = TJwwData;
  static constexpr const char* kExt = ".jww";
  // Bound images follow the definitions from version 700 on.
  static constexpr bool kImages = true;
  // "JwwData.": a shorter file is no drawing at all.
  static constexpr size_t kSignatureBytes = 8;

  static JwwBuilder& Head(JwwBuilder& b) { return b.Header(); }
  static JwwBuilder& Tail(JwwBuilder& b) { return b.NoImages(); }
  // The version the writer writes when asked for ver.
  static int Written(int ver) { return ver; }
  static std::set<std::string> ExpectAfterRewrite(Data& d, int ver) {
    return test::ExpectAfterRewrite(d, ver);
  }
  // Empties d and gives back its storage, its images included.
  static void Free(Data& d) { JwwDataFree(d); }
};

struct FigureKind {
  using Data = TJwsData;
  static constexpr const char* kExt = ".jws";
  static constexpr bool kImages = false;
  // "JwsData".
  static constexpr size_t kSignatureBytes = 7;

  static JwwBuilder& Head(JwwBuilder& b) { return b.FigureHeader(); }
  static JwwBuilder& Tail(JwwBuilder& b) { return b; }
  static int Written(int ver) { return TJwsData::NormaliseVersion(ver); }
  static std::set<std::string> ExpectAfterRewrite(Data& d, int ver) {
    return ExpectEntitiesAfterRewrite(d, ver);
  }
  static void Free(Data& d) { d.DataFree(); }
};

// The kinds of a typed test suite. ctest names its tests after the kind, as in
// Reader.EmptyFile<zumelto::test::FigureKind>; GoogleTest numbers them (Reader/1.EmptyFile).
using FileKinds = ::testing::Types<DrawingKind, FigureKind>;

// A file of kind K and version ver: its head, the entity list and definitions that body
// writes, then its tail.
template <class K, class F>
std::vector<uint8_t> Build(int ver, F body) {
  JwwBuilder b(ver);
  K::Head(b);
  body(b);
  K::Tail(b);
  return std::move(b.bytes());
}

// An empty but complete file: no entities, no definitions, no images.
template <class K>
std::vector<uint8_t> Empty(int ver) {
  return Build<K>(ver, [](JwwBuilder& b) { b.Count(0).DefCount(0); });
}

}  // namespace zumelto::test
