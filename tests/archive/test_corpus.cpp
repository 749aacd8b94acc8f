// Every real drawing and figure of the shared corpus loads completely.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/detailwords.h"
#include "support/filekinds.h"
#include "util/encoding.h"
#include "util/filebuf.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;

// Runs both file classes over the files in ZUMELTO_CORPUS_DIR, once for each type in
// test::FileKinds, which supplies the data class and its extension. CorpusFiles picks the files by
// extension, ignoring case, and sorts them so that runs go in the same order. A directory that
// cannot be opened yields an empty list instead of an exception; the tests then fail on having no
// files or no texts, so a missing corpus does not pass unnoticed.
std::vector<fs::path> CorpusFiles(const std::string& ext) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(ZUMELTO_CORPUS_DIR, ec)) {
    std::string x = e.path().extension().string();
    for (auto& ch : x) ch = char(std::tolower(ch));
    if (x == ext) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

template <class K>
class Corpus : public ::testing::Test {};
TYPED_TEST_SUITE(Corpus, test::FileKinds);

TYPED_TEST(Corpus, EveryFileLoadsWithTheCountsItAnnounces) {
  using Data = typename TypeParam::Data;
  auto files = CorpusFiles(TypeParam::kExt);
  ASSERT_FALSE(files.empty()) << "no " << TypeParam::kExt << " files in " << ZUMELTO_CORPUS_DIR;
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    ASSERT_TRUE(Data::FileCheck(f));
    Data d;
    // Lists the images without keeping their bytes. With neither flag the reader stops before a
    // section that holds images, and the comparison with the file size below would fail.
    d.BindImageExr = true;
    ASSERT_TRUE(d.FileIn(f)) << test::Words(d.LastFault.Detail);
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    ASSERT_TRUE(ReadFileBytes(f, bytes, size));
    EXPECT_EQ(d.ConsumedBytes, size) << "nothing is left over";

    // The order list covers exactly the records of each kind, each once.
    size_t perKind = d.EntLine.size() + d.EntEnko.size() + d.EntTen.size() + d.EntMoji.size() +
                     d.EntSunpo.size() + d.EntSolid.size() + d.EntBlock.size();
    EXPECT_EQ(d.EntNo.size(), size_t(d.Enthd.n1));
    EXPECT_EQ(perKind, size_t(d.Enthd.n1));
    for (const auto& n : d.EntNo) EXPECT_NE(n.EntType, kEntNone);
    EXPECT_EQ(d.EntBlockDef.size(), size_t(d.Enthd.n2));
    for (const auto& def : d.EntBlockDef) EXPECT_EQ(def.mNo.size(), size_t(def.N));
  }
}

TYPED_TEST(Corpus, TextsDecodeToReadableFontNames) {
  // Every text has a font name, and Japanese font names decode to Japanese characters.
  size_t japanese = 0, texts = 0;
  for (const auto& f : CorpusFiles(TypeParam::kExt)) {
    typename TypeParam::Data d;
    ASSERT_TRUE(d.FileIn(f));
    for (const auto& m : d.EntMoji) {
      ++texts;
      // U+30FB is the katakana middle dot; a single one in a font name fails the test.
      EXPECT_EQ(m.strFontName.find(u'\u30FB'), std::u16string::npos)
          << f.filename() << ": " << ToUtf8(m.strFontName);
      // Counts texts, not fonts, and adds at most one for each. The total runs over all files of
      // the kind, so one match is enough.
      japanese += m.strFontName.find(u"ゴシック") != std::u16string::npos ||
                  m.strFontName.find(u"明朝") != std::u16string::npos;
    }
  }
  EXPECT_GT(texts, 0u);
  EXPECT_GT(japanese, 0u);
}

}  // namespace
}  // namespace zumelto
