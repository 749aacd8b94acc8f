// The batch pipeline end to end in temporary folders: backups that lose nothing, the
// output-folder lock and leftovers, the source set, cancelling and graded results.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <map>

#include "archive/jwwdata.h"
#include "convert/batch.h"
#include "support/detailwords.h"
#include "support/files.h"
#include "support/jwwbuilder.h"
#include "support/runlogs.h"
#include "support/smalldisk.h"
#include "support/tempdir.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Text;

Bytes Drawing(const std::u16string& font = u"Arial") { return test::TextDrawing(600, {font}); }
Bytes Figure(const std::u16string& font = u"Arial") { return test::TextFigure(600, font); }

// The rules of these tests: Arial becomes Meiryo, nothing else changes.
TConvSettings ArialToMeiryo() {
  TConvSettings s;
  s.FontOther.clear();
  s.FontPairs = {{u"Arial", u"Meiryo"}};
  return s;
}

struct Folders : test::RunFolders {
  // Runs a batch of the given source files (relative to src) into out.
  std::vector<TBatchItem> Run(const std::vector<std::string>& names, TBatchOptions o = {},
                              TBatchRefusal* refusal = nullptr) const {
    if (o.Rules == TConvSettings{}) o.Rules = ArialToMeiryo();
    TBatch batch(out, std::move(o));
    for (const auto& n : names) batch.AddFile(src / n);
    const TBatchRefusal r = batch.Open();
    if (refusal) *refusal = r;
    if (!r) batch.RunWorker();
    return batch.Items();
  }
};

TEST(Batch, BackupsNeverReplaceWhatMustBeKept) {
  struct Case {
    const char* what;
    std::vector<std::string> sources;                  // converted in this order
    std::map<std::string, Bytes> sourceFiles, before;  // src and out before the run
    std::vector<TReason> reasons;                      // per source; None = converted
    std::map<std::string, Bytes> keptInOut;            // out files that must be unchanged
  } cases[] = {
      {"an unreadable source leaves the old backup alone",
       {"plan.jww"},
       {{"plan.jww", Text("JwwData.garbage")}},
       {{"plan.jww", Text("old")}, {"plan.BAK", Text("older")}},
       {TReason::NotDrawing},
       {{"plan.jww", Text("old")}, {"plan.BAK", Text("older")}}},
      {"a source cut short leaves the old backup alone",
       {"plan.jww"},
       {{"plan.jww",
         [] {
           Bytes b = Drawing();
           b.resize(b.size() - 5);
           return b;
         }()}},
       {{"plan.jww", Text("old")}, {"plan.BAK", Text("older")}},
       {TReason::Damaged},
       {{"plan.jww", Text("old")}, {"plan.BAK", Text("older")}}},
      {"x.jww and x.jws of one run do not share a backup",
       {"x.jww", "x.jws"},
       {{"x.jww", Drawing()}, {"x.jws", Figure()}},
       {{"x.jww", Drawing(u"old drawing")}, {"x.jws", Figure(u"old figure")}},
       {TReason::None, TReason::BackupConflict},
       {{"x.BAK", Drawing(u"old drawing")}, {"x.jws", Figure(u"old figure")}}},
      {"a figure's backup never replaces a drawing's",
       {"x.jws"},
       {{"x.jws", Figure()}},
       {{"x.jws", Figure(u"old figure")}, {"x.BAK", Drawing(u"old drawing")}},
       {TReason::BackupConflict},
       {{"x.BAK", Drawing(u"old drawing")}, {"x.jws", Figure(u"old figure")}}},
      {"a drawing's backup replaces an older one of a drawing",
       {"x.jww"},
       {{"x.jww", Drawing()}},
       {{"x.jww", Drawing(u"old")}, {"x.BAK", Drawing(u"older")}},
       {TReason::None},
       {{"x.BAK", Drawing(u"old")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folders f;
    for (const auto& [name, bytes] : c.sourceFiles) test::WriteBytes(f.src / name, bytes);
    for (const auto& [name, bytes] : c.before) test::WriteBytes(f.out / name, bytes);
    const std::vector<TBatchItem> items = f.Run(c.sources);
    ASSERT_EQ(items.size(), c.reasons.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].Result.Reason, c.reasons[i])
          << c.sources[i] << ": " << test::Words(items[i].Result.Detail);
      EXPECT_EQ(items[i].Result.Converted(), c.reasons[i] == TReason::None);
      if (c.reasons[i] == TReason::BackupConflict) {
        EXPECT_FALSE(test::Words(items[i].Result.Detail).empty());
      }
    }
    for (const auto& [name, bytes] : c.keptInOut)
      EXPECT_EQ(test::ReadBytes(f.out / name), bytes) << name;
  }

#ifndef _WIN32  // Windows has no named pipes in folders
  // A pipe where the backup goes is never opened to see what it holds (that would hang),
  // nor replaced: it is no backup this program made. The old target stays.
  for (int generations : {0, 3}) {
    Folders f;
    test::WriteBytes(f.src / "x.jww", Drawing());
    test::WriteBytes(f.out / "x.jww", Text("old"));
    ASSERT_EQ(mkfifo((f.out / "x.BAK").c_str(), 0644), 0);
    TBatchOptions o;
    o.BackupGenerations = generations;
    const auto items = f.Run({"x.jww"}, std::move(o));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Result.Reason, TReason::BackupFailed) << generations;
    EXPECT_EQ(test::ReadBytes(f.out / "x.jww"), Text("old"));
    EXPECT_TRUE(fs::is_fifo(f.out / "x.BAK"));
  }
#endif
}

TEST(Batch, OneRunPerOutputFolderAndLeftoversOfAKilledRunGo) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing());
  // What a run killed while staging leaves behind, and files that only look alike.
  const std::vector<std::string> leftovers = {".zumelto-a.jww.tmp-Ab12Cd",
                                              ".zumelto-plan.BAK.tmp-zzzzzz"};
  const std::vector<std::string> kept = {"notes.tmp-1", "a.jww.tmp-toolongname", "tmp-abcdef",
                                         "a.jww.tmp-Ab12Cd", "notes.tmp-backup"};
  for (const auto& n : leftovers) test::WriteBytes(f.out / n, Text("partial"));
  for (const auto& n : kept) test::WriteBytes(f.out / n, Text("mine"));

  {
    TFolderLock other;
    ASSERT_TRUE(other.Lock(f.out));
    TBatchRefusal refusal;
    const auto items = f.Run({"a.jww"}, {}, &refusal);
    EXPECT_EQ(refusal.Code, TRefusal::DestBusy);
    EXPECT_EQ(refusal.Folder, f.out);
    EXPECT_FALSE(fs::exists(f.out / "a.jww")) << "a refused run writes nothing";
    EXPECT_TRUE(fs::exists(f.out / leftovers[0])) << "nor cleans another run's files";
  }
  const auto items = f.Run({"a.jww"});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].Result.Converted());
  for (const auto& n : leftovers) EXPECT_FALSE(fs::exists(f.out / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(f.out / n)) << n;
}

TEST(Batch, RecursiveSourceSetReportsWhatItDoesNotConvert) {
  Folders f;
  const fs::path root = f.tmp.path() / "project";
  const fs::path out = root / "converted";  // the output folder inside the source tree
  test::WriteBytes(root / "a.jww", Drawing());
  test::WriteBytes(root / "sub" / "b.jws", Figure());
  test::WriteBytes(out / "old.jww", Drawing());  // an earlier output: never converted again
  fs::create_directories(root / "folder.jww");
#ifndef _WIN32
  ASSERT_EQ(mkfifo((root / "pipe.jws").c_str(), 0644), 0);
#endif
#ifndef _WIN32  // std::filesystem makes no symbolic links on Windows (MinGW)
  fs::create_symlink(root / "missing.jww", root / "dangling.jww");
#endif

  TBatchOptions o;
  o.Rules = ArialToMeiryo();
  TBatch batch(out, std::move(o));
  batch.AddFolder(root, true);
  ASSERT_FALSE(batch.Open());
  batch.RunWorker();
  std::map<std::string, std::pair<TFileState, TReason>> got;
  for (const auto& item : batch.Items())
    got[item.Source.lexically_relative(root).generic_string()] = {item.Result.State,
                                                                  item.Result.Reason};
  std::map<std::string, std::pair<TFileState, TReason>> want = {
      {"a.jww", {TFileState::Converted, TReason::None}},
      {"dangling.jww", {TFileState::Skipped, TReason::NotRegularFile}},
      {"folder.jww", {TFileState::Skipped, TReason::NotRegularFile}},
      {"pipe.jws", {TFileState::Skipped, TReason::NotRegularFile}},
      {"converted/old.jww", {TFileState::Skipped, TReason::InsideOutput}},
      {"sub/b.jws", {TFileState::Converted, TReason::None}},
  };
#ifdef _WIN32
  want.erase("pipe.jws");
  want.erase("dangling.jww");
#endif
  EXPECT_EQ(got, want);
  EXPECT_TRUE(fs::exists(out / "sub" / "b.jws"));
  EXPECT_FALSE(fs::exists(out / "converted"));
}

TEST(Batch, CancelStopsBeforeTheNextFileAndLeavesNoPartialFile) {
  Folders f;
  for (const char* n : {"a.jww", "b.jww", "c.jww"}) test::WriteBytes(f.src / n, Drawing());
  std::atomic<bool> cancel{false};
  TBatchOptions o;
  o.Cancel = &cancel;
  o.OnItemDone = [&](const TBatchItem&, size_t, size_t) { cancel = true; };
  const auto items = f.Run({"a.jww", "b.jww", "c.jww"}, std::move(o));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].Result.Converted());
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(items[i].Result.State, TFileState::Skipped);
    EXPECT_EQ(items[i].Result.Reason, TReason::Interrupted);
  }
  std::set<std::string> written;
  for (const auto& e : fs::directory_iterator(f.out)) written.insert(e.path().filename().string());
  EXPECT_EQ(test::TakeRunLogs(written), 1u);
  EXPECT_EQ(written, std::set<std::string>{"a.jww"});
}

TEST(Batch, AFontNameTheCodePageCannotHoldIsAWarning) {
  Folders f;
  test::WriteBytes(f.src / "a.jww", Drawing(u"Arial"));
  test::WriteBytes(f.src / "b.jww", Drawing(u"Tahoma"));
  TBatchOptions o;
  o.Rules = ArialToMeiryo();
  o.Rules.FontPairs = {{u"Arial", u"Noto Sans 한국어"}};
  const auto items = f.Run({"a.jww", "b.jww"}, std::move(o));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Result.State, TFileState::ConvertedWithWarnings);
  ASSERT_EQ(items[0].Result.Warnings.size(), 1u);
  EXPECT_EQ(items[0].Result.Warnings[0].Code, TWarningCode::FontNameNotInCodePage);
  EXPECT_EQ(items[0].Result.Warnings[0].Detail, u"Noto Sans 한국어");
  EXPECT_EQ(items[1].Result.State, TFileState::Converted) << "the rule never applied there";
}

// A rule font the written file cannot carry as given, in either string form and whether
// the drawing is converted while it is read or the whole way (a version asked for): a
// warning names the font, and the file then holds what the warning says it does.
TEST(Batch, AFontNameTheFileCannotCarryAsGivenIsAWarning) {
  using namespace std::string_literals;
  using W = TWarningCode;
  const auto a = [](size_t n) { return std::u16string(n, u'A'); };
  struct Case {
    const char* what;
    bool unicode;
    std::u16string font;
    std::vector<TWarningCode> codes;
    std::u16string written;
  } cases[] = {
      {"a plain name", false, u"Meiryo", {}, u"Meiryo"},
      {"a plain name", true, u"Meiryo", {}, u"Meiryo"},
      {"code-page bytes at the limit", false, a(65533), {}, a(65533)},
      {"one code-page byte over", false, a(65534), {W::FontNameCut}, a(65533)},
      {"double-byte characters cut whole",
       false,
       std::u16string(32767, u'明'),
       {W::FontNameCut},
       std::u16string(32766, u'明')},
      {"Unicode units at the limit", true, a(65535), {}, a(65535)},
      {"one Unicode unit over", true, a(65536), {W::FontNameCut}, a(65535)},
      {"a surrogate pair across the limit cut whole",
       true,
       a(65534) + u"\U0001F600",
       {W::FontNameCut},
       a(65534)},
      {"the code-page limit means nothing in Unicode", true, a(65534), {}, a(65534)},
      {"a control character", false, u"Mei\tryo", {W::FontNameChanged}, u"Meiryo"},
      {"a control character", true, u"Mei\tryo", {W::FontNameChanged}, u"Meiryo"},
      {"U+0000 in the middle", false, u"Mei\0ryo"s, {W::FontNameChanged}, u"Meiryo"},
      {"U+0000 in the middle", true, u"Mei\0ryo"s, {W::FontNameChanged}, u"Meiryo"},
      {"a line mark", false, u"Meiryo^m UI", {W::FontNameChanged}, u"Meiryo UI"},
      {"nothing but line marks", true, u"^m\\n", {W::FontNameChanged}, u" "},
      {"too long until its control characters go",
       false,
       u"\r\n" + a(65533),
       {W::FontNameChanged},
       a(65533)},
      {"changed and not in the code page",
       false,
       u"한\t국",
       {W::FontNameNotInCodePage, W::FontNameChanged},
       u"??"},
  };
  for (const Case& c : cases) {
    for (int version : {0, 600}) {
      SCOPED_TRACE(testing::Message() << c.what << (c.unicode ? ", Unicode" : ", code page")
                                      << (version ? ", whole" : ", while read"));
      Folders f;
      test::JwwBuilder b(600, c.unicode ? kFileOutUnicode : 0);
      b.Header().Count(1).Moji(test::MakeMoji(u"Arial", u"x")).DefCount(0);
      test::WriteBytes(f.src / "a.jww", b.bytes());
      TBatchOptions o;
      o.Rules = ArialToMeiryo();
      o.Rules.FontPairs = {{u"Arial", c.font}};
      o.WriteVersion = version;
      const auto items = f.Run({"a.jww"}, std::move(o));
      ASSERT_EQ(items.size(), 1u);
      const TFileResult& r = items[0].Result;
      EXPECT_EQ(r.State,
                c.codes.empty() ? TFileState::Converted : TFileState::ConvertedWithWarnings);
      std::vector<TWarningCode> codes;
      for (const TFileWarning& w : r.Warnings) {
        codes.push_back(w.Code);
        EXPECT_TRUE(w.Detail == c.font) << "the warning names the rule's font";
      }
      EXPECT_EQ(codes, c.codes);

      TJwwData back;
      ASSERT_TRUE(back.FileIn(f.out / "a.jww"));
      EXPECT_EQ(back.MojiEncode, c.unicode);
      ASSERT_EQ(back.EntMoji.size(), 1u);
      EXPECT_TRUE(back.EntMoji[0].strFontName == c.written)
          << back.EntMoji[0].strFontName.size()
          << " units: " << ToUtf8(back.EntMoji[0].strFontName.substr(0, 40));
    }
  }
}

// A disk that fills: a small tmpfs, when this process may mount one.
TEST(Batch, AFullDiskFailsTheFilesWithTheReasonAndKeepsOldTargets) {
#ifdef _WIN32
  GTEST_SKIP() << "no file system to mount on Windows";
#else
  Folders f;
  const fs::path disk = f.tmp.path() / "disk";
  test::SmallDisk small(disk, "64k");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
  // A drawing bigger than the disk, and a small one; both have old targets there.
  std::vector<std::u16string> fonts(3000, u"Arial");
  test::WriteBytes(f.src / "big.jww", test::TextDrawing(600, fonts));
  test::WriteBytes(f.src / "small.jww", Drawing());
  test::WriteBytes(disk / "big.jww", Text("old big"));
  test::WriteBytes(disk / "small.jww", Text("old small"));
  TBatchOptions o;
  o.Rules = ArialToMeiryo();
  TBatch batch(disk, std::move(o));
  batch.AddFile(f.src / "big.jww");
  batch.AddFile(f.src / "small.jww");
  ASSERT_FALSE(batch.Open());
  batch.RunWorker();
  const TFileResult& big = batch.Items()[0].Result;
  EXPECT_EQ(big.State, TFileState::Failed);
  EXPECT_EQ(big.Reason, TReason::WriteFailed);
  EXPECT_NE(test::Words(big.Detail).find("No space left on device"), std::string::npos)
      << test::Words(big.Detail);
  EXPECT_EQ(test::ReadBytes(disk / "big.jww"), Text("old big"));
  EXPECT_TRUE(batch.Items()[1].Result.Converted()) << test::Words(batch.Items()[1].Result.Detail);
  for (const auto& e : fs::directory_iterator(disk))
    EXPECT_FALSE(IsStagingTempName(FromPath(e.path().filename()))) << e.path();
#endif
}

}  // namespace
}  // namespace zumelto
