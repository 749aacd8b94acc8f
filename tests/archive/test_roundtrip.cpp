// Load, write in the same version, load again: every real drawing and figure, and crafted
// drawings and figures at each version threshold, come back as the documented
// normalisations say.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "support/detailwords.h"
#include "support/expected.h"
#include "support/filekinds.h"
#include "support/jwwbuilder.h"
#include "support/modeldiff.h"
#include "util/filebuf.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Corpus() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(ZUMELTO_CORPUS_DIR, ec)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

bool IsFigure(const fs::path& p) {
  std::string x = p.extension().string();
  return x == ".jws" || x == ".JWS";
}

// Whether the drawing's reserved header bytes already hold what the writer puts there.
bool ReservedBytesAsWritten(const std::vector<uint8_t>& file) {
  ByteReader in(file.data(), file.size());
  in.skip(12);
  bool moji = false;
  ReadArchiveString(in, moji);
  in.skip(8 + 16 * 148);
  auto spaces = in.bytes(56);
  in.skip(20);
  auto zeros = in.bytes(4);
  if (!in.ok()) return false;
  return std::all_of(spaces.begin(), spaces.end(), [](uint8_t b) { return b == 0x20; }) &&
         std::all_of(zeros.begin(), zeros.end(), [](uint8_t b) { return b == 0; });
}

// Every insertion of b, nested ones included, resolves to the definition that the same
// insertion of a resolved to: same place in the list, same name, same entity count.
template <class Data>
void SameInsertions(const Data& a, const Data& b) {
  ASSERT_EQ(a.EntBlockTree.size(), b.EntBlockTree.size());
  for (size_t i = 0; i < a.EntBlockTree.size(); ++i) {
    const auto& x = a.EntBlockTree[i];
    const auto& y = b.EntBlockTree[i];
    ASSERT_EQ(x.defno, y.defno) << "tree entry " << i;
    ASSERT_EQ(x.name, y.name) << "tree entry " << i;
    if (x.defno < 0) continue;
    ASSERT_EQ(a.EntBlockDef[x.defno].strName, b.EntBlockDef[y.defno].strName);
    ASSERT_EQ(a.EntBlockDef[x.defno].mNo.size(), b.EntBlockDef[y.defno].mNo.size());
  }
}

template <class Data>
void CheckRewrite(const fs::path& f, int& identical, int& total, size_t& defs) {
  SCOPED_TRACE(f.filename().string());
  std::vector<uint8_t> original;
  uint64_t size = 0;
  ASSERT_TRUE(ReadFileBytes(f, original, size));
  Data a;
  a.BindImageExp = true;
  ASSERT_TRUE(a.LoadBytes(original)) << test::Words(a.LastFault.Detail);
  // As the conversion does: Unicode strings exactly when the file had one.
  a.SetFileOutOption(a.MojiEncode ? kFileOutUnicode : 0);
  std::vector<uint8_t> written, again;
  ASSERT_TRUE(a.SaveBytes(a.Enthd.jwVer, written));
  Data b;
  b.BindImageExp = true;
  ASSERT_TRUE(b.LoadBytes(written)) << test::Words(b.LastFault.Detail);
  EXPECT_EQ(b.ConsumedBytes, written.size());
  // Every definition stays, used or not, and every insertion still finds its own.
  EXPECT_EQ(b.EntBlockDef.size(), a.EntBlockDef.size());
  EXPECT_EQ(b.EntBlockNum, a.EntBlockNum);
  SameInsertions(a, b);
  defs += b.EntBlockDef.size();
  b.SetFileOutOption(a.FileOutOpt);
  ASSERT_TRUE(b.SaveBytes(b.Enthd.jwVer, again));
  EXPECT_TRUE(again == written) << "a second rewrite changes nothing more";

  std::set<std::string> why;
  if constexpr (std::is_same_v<Data, TJwwData>) {
    why = test::ExpectAfterRewrite(a, a.Enthd.jwVer);
    EXPECT_EQ(test::FirstDifference(a, b), "");
    if (!ReservedBytesAsWritten(original)) why.insert("reserved header bytes");
  } else {
    why = test::ExpectEntitiesAfterRewrite(a, a.Enthd.jwVer);
    EXPECT_EQ(test::FirstDifference(a, b), "");
    EXPECT_EQ(a.Enthd.BasePoint_x, b.Enthd.BasePoint_x);
    EXPECT_EQ(a.Enthd.My2, b.Enthd.My2);
  }
  ++total;
  if (written == original) {
    ++identical;
    return;
  }
  std::string reasons;
  for (const auto& w : why) reasons += (reasons.empty() ? "" : "; ") + w;
  EXPECT_FALSE(why.empty()) << "bytes differ with no normalisation to explain it";
  std::cout << "  " << f.filename().string() << ": " << reasons << "\n";
}

TEST(RoundTrip, EveryCorpusFileSurvivesARewrite) {
  int identical = 0, total = 0;
  size_t defs = 0;
  for (const auto& f : Corpus()) {
    if (IsFigure(f)) {
      CheckRewrite<TJwsData>(f, identical, total, defs);
    } else if (f.extension() == ".jww") {
      CheckRewrite<TJwwData>(f, identical, total, defs);
    }
  }
  EXPECT_GT(total, 100);
  std::cout << identical << " of " << total << " corpus files are byte-identical after a rewrite; "
            << defs << " block definitions kept\n";
}

// A file holding every kind, with values that no normalisation touches at any version.
template <class K>
typename K::Data Sample(int ver) {
  test::JwwBuilder b(ver);
  K::Head(b).Count(9);
  b.Line(test::MakeLine(0, 0, 1, 1)).Enko({test::Attr(2, 3), 1, 2, 3, 0.5, 1, 0, 1, 0});
  b.Ten({test::Attr(100), 1, 2, 1, 7, 0.5, 2}).Ten({test::Attr(1), 3, 4});
  b.Moji(test::MakeMoji(u"ＭＳ ゴシック", u"平面図"));
  TEntJwwSunpo s{};
  s.att = test::Attr(1, 2);
  s.Sen = test::MakeLine(0, 0, 10, 0);
  s.Moji = test::MakeMoji(u"ＭＳ 明朝", u"10");
  s.Ho1 = s.Ho2 = test::MakeLine(0, 1, 0, 2);
  s.Te1 = s.Te2 = s.Kt1 = s.Kt2 = {test::Attr(1), 5, 5};
  b.Sunpo(s).Solid({test::Attr(1, 10), 1, 2, 3, 4, 5, 6, 7, 8, 0x112233});
  b.Block(test::MakeBlock(0, 5, 5, 2, 0.25)).Block(test::MakeBlock(1));
  b.DefCount(2);
  b.Def(0, u"窓", 2).Line(test::MakeLine(0, 0, 2, 2)).Block(test::MakeBlock(1));
  b.Def(1, u"扉", 1).Moji(test::MakeMoji(u"Arial", u"D"));
  K::Tail(b);
  typename K::Data d;
  EXPECT_TRUE(d.LoadBytes(b.bytes())) << ver << test::Words(d.LastFault.Detail);
  return d;
}

template <class K>
class RoundTrip : public ::testing::Test {};
TYPED_TEST_SUITE(RoundTrip, test::FileKinds);

// Each version at which a record's layout or a normalisation changes, those the figure
// writer replaces by another (below 230, and 300) left out for figures.
TYPED_TEST(RoundTrip, CraftedFilesAtEveryVersionThreshold) {
  using K = TypeParam;
  for (int v : {220, 222, 223, 225, 229, 230, 231, 299, 300, 350, 351, 419, 420, 600, 700}) {
    if (K::Written(v) != v) continue;
    SCOPED_TRACE(v);
    typename K::Data a = Sample<K>(v);
    std::vector<uint8_t> w1, w2;
    ASSERT_TRUE(a.SaveBytes(v, w1));
    typename K::Data b;
    b.BindImageExr = true;  // a drawing's image count read too
    ASSERT_TRUE(b.LoadBytes(w1)) << test::Words(b.LastFault.Detail);
    EXPECT_EQ(b.ConsumedBytes, w1.size());
    EXPECT_EQ(b.Enthd.jwVer, v);
    K::ExpectAfterRewrite(a, v);
    EXPECT_EQ(test::FirstDifference(a, b), "");
    ASSERT_TRUE(b.SaveBytes(v, w2));
    EXPECT_TRUE(w1 == w2);
  }
}

TYPED_TEST(RoundTrip, OneUnicodeStringMeansEveryStringInUnicodeForm) {
  using K = TypeParam;
  test::JwwBuilder b(600);
  K::Head(b).Count(2).Moji(test::MakeMoji(u"Arial", u"abc"));
  // One text in Unicode form among code-page strings.
  b.UnicodeMoji(test::MakeMoji(u"", u""));
  b.DefCount(0);
  typename K::Data d;
  ASSERT_TRUE(d.LoadBytes(b.bytes()));
  ASSERT_TRUE(d.MojiEncode);
  d.SetFileOutOption(kFileOutUnicode);
  std::vector<uint8_t> out;
  ASSERT_TRUE(d.SaveBytes(600, out));
  if (K::kImages) {
    // The memo right after the version is now in Unicode form, as is every other string.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 12, out.begin() + 16),
              (std::vector<uint8_t>{0xFF, 0xFE, 0xFF, 0x00}));
  }
  // The first text's font name, which the file held in code-page form, is now in Unicode
  // form too: the marker, its length, its UTF-16 units.
  const std::vector<uint8_t> arial = {0xFF, 0xFE, 0xFF, 5, 'A', 0, 'r', 0, 'i', 0, 'a', 0, 'l', 0};
  EXPECT_NE(std::search(out.begin(), out.end(), arial.begin(), arial.end()), out.end());
  typename K::Data back;
  ASSERT_TRUE(back.LoadBytes(out));
  EXPECT_TRUE(back.MojiEncode);
  EXPECT_EQ(back.EntMoji[0].strFontName, u"Arial");
  EXPECT_EQ(test::FirstEntityDifference(d, back), "");
}

}  // namespace
}  // namespace zumelto
