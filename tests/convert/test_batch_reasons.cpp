// Why a file of a batch is not converted, as the batch reports it: a target or backup that
// is a source, a subfolder another run writes into or that cannot be made, bound images
// that cannot be carried, a backup place taken by something that is no plain file, a disk
// that fills and a backup that cannot be made. In every case the file fails with its
// reason, and nothing is changed, in the sources or in the output folder.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "archive/jwwdata.h"
#include "convert/batch.h"
#include "support/detailwords.h"
#include "support/files.h"
#include "support/fulldisk.h"
#include "support/jwwbuilder.h"
#include "support/nobody.h"
#include "support/runlogs.h"
#include "support/tempdir.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Text;

// A version-700 drawing with one text and one bound image of 5000 bytes, as the file
// stores it; or with the image cut short, or with more images announced than follow.
enum class ImageState { Whole, CutShort, Overcounted };
Bytes DrawingWithImage(ImageState state) {
  test::JwwBuilder b(700);
  b.Header().Count(1).Moji(test::MakeMoji(u"Arial", u"x")).DefCount(0);
  if (state == ImageState::Overcounted) {
    b.w().i32(1000);  // and no image follows
    return b.bytes();
  }
  b.Images({{u"site.jpg", 5000, Bytes(5000, 0x5A)}});
  if (state == ImageState::CutShort) b.bytes().resize(b.bytes().size() - 1000);
  return b.bytes();
}

// Every entry under root, with what it is: a plain file with its bytes, a folder, a link
// with where it points, or another kind. Links are not followed. The runs' logs aside
// (test_runlog checks them).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> got;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    if (test::IsRunLog(e.path())) continue;
    const fs::file_status st = e.symlink_status();
    std::string what = "other";
    if (fs::is_symlink(st)) {
      what = "link to " + fs::read_symlink(e.path()).string();
    } else if (fs::is_regular_file(st)) {
      const Bytes b = test::ReadBytes(e.path());
      what = "file " + std::string(b.begin(), b.end());
    } else if (fs::is_directory(st)) {
      what = "folder";
    }
    got[e.path().lexically_relative(root).generic_string()] = what;
  }
  return got;
}

using Folders = test::RunFolders;

// One source file (relative to src, converted by a recursive run of src into out) and what
// stands in out before the run.
struct Case {
  std::string what;
  std::string source;
  Bytes bytes;
  std::function<void(const Folders&)> setUp;
  TReason reason;
  std::string detail;  // a part of the reason's detail
  int writeVersion = 0;
  std::string lockedFolder = {};  // relative to out: held by another run during this one
  // Run with each of these numbers of older backups kept: with none the .BAK is replaced
  // rather than moved up.
  std::vector<int> generations = {0, kDefaultBackupGenerations};
};

// The cases for a drawing or figure of this name and these bytes.
std::vector<Case> CasesFor(const std::string& name, const Bytes& bytes) {
  const std::string stem = fs::path(name).stem().string(), bak = stem + ".BAK";
  const Bytes old = Text("old " + name);
  // The old target, and an older backup that must stay as it is.
  const auto withOldTarget = [=](const Folders& f) {
    test::WriteBytes(f.out / name, old);
    test::WriteBytes(f.out / (stem + ".BK1"), Text("older"));
  };
  const std::string notPlain = "the backup " + bak + " is not a plain file";
  std::vector<Case> cases = {
      {.what = "the target is its own source, linked",
       .source = name,
       .bytes = bytes,
       .setUp = [=](const Folders& f) { fs::create_hard_link(f.src / name, f.out / name); },
       .reason = TReason::WouldReplaceSource,
       .detail = name},
      {.what = "the backup is its source, linked",
       .source = name,
       .bytes = bytes,
       .setUp =
           [=](const Folders& f) {
             test::WriteBytes(f.out / name, old);
             fs::create_hard_link(f.src / name, f.out / bak);
           },
       .reason = TReason::WouldReplaceSource,
       .detail = "would replace a source file"},
      {.what = "another run writes into the subfolder",
       .source = "sub/" + name,
       .bytes = bytes,
       .setUp =
           [=](const Folders& f) {
             test::WriteBytes(f.out / "sub" / name, old);
             test::WriteBytes(f.out / "sub" / (".zumelto-" + name + ".tmp-Ab12Cd"),
                              Text("the other run's"));
           },
       .reason = TReason::FolderBusy,
       .detail = "another conversion is writing into",
       .lockedFolder = "sub"},
      {.what = "the subfolder's name is a file's",
       .source = "sub/" + name,
       .bytes = bytes,
       .setUp = [=](const Folders& f) { test::WriteBytes(f.out / "sub", Text("a file")); },
       .reason = TReason::FolderFailed,
       .detail = ""},
      {.what = "the old target is a folder",
       .source = name,
       .bytes = bytes,
       .setUp = [=](const Folders& f) { fs::create_directories(f.out / name / "inside"); },
       .reason = TReason::BackupFailed,
       .detail = "the existing " + name + " is not a plain file"},
      {.what = "the backup's place is a folder",
       .source = name,
       .bytes = bytes,
       .setUp =
           [=](const Folders& f) {
             withOldTarget(f);
             fs::create_directories(f.out / bak);
           },
       .reason = TReason::BackupFailed,
       .detail = notPlain},
#ifndef _WIN32  // Windows has no named pipes in folders, and MinGW makes no symbolic links
      {.what = "the backup's place is a pipe",
       .source = name,
       .bytes = bytes,
       .setUp =
           [=](const Folders& f) {
             withOldTarget(f);
             ASSERT_EQ(mkfifo((f.out / bak).c_str(), 0644), 0);
           },
       .reason = TReason::BackupFailed,
       .detail = notPlain},
      {.what = "the backup's place is a link to a file",
       .source = name,
       .bytes = bytes,
       .setUp =
           [=](const Folders& f) {
             withOldTarget(f);
             test::WriteBytes(f.out / "kept.txt", Text("linked to"));
             fs::create_symlink("kept.txt", f.out / bak);
           },
       .reason = TReason::BackupFailed,
       .detail = notPlain},
      {.what = "the backup's place is a dangling link",
       .source = name,
       .bytes = bytes,
       .setUp =
           [=](const Folders& f) {
             withOldTarget(f);
             fs::create_symlink("missing", f.out / bak);
           },
       .reason = TReason::BackupFailed,
       .detail = notPlain},
      {.what = "an older backup's place is a link",
       .source = name,
       .bytes = bytes,
       .setUp =
           [=](const Folders& f) {
             test::WriteBytes(f.out / name, old);
             test::WriteBytes(f.out / bak, Text("backup"));
             test::WriteBytes(f.out / "kept.txt", Text("linked to"));
             fs::create_symlink("kept.txt", f.out / (stem + ".BK1"));
           },
       .reason = TReason::BackupFailed,
       .detail = stem + ".BK1 is not a plain file",
       .generations = {1, kDefaultBackupGenerations}},
#endif
  };
  for (Case& c : cases) c.what += " (" + name + ")";
  return cases;
}

TEST(BatchReasons, AFileThatCannotBeConvertedFailsWithItsReasonAndChangesNothing) {
  std::vector<Case> cases = CasesFor("plan.jww", test::TextDrawing(600, {u"Arial"}));
  for (Case& c : CasesFor("part.jws", test::TextFigure(600, u"Arial"))) cases.push_back(c);
  // Bound images are read whole or not at all: a drawing whose image is not all there is
  // damaged, and one written in a version without images cannot carry them.
  const auto oldTargetAndBackup = [](const Folders& f) {
    test::WriteBytes(f.out / "site.jww", Text("old"));
    test::WriteBytes(f.out / "site.BAK", Text("older"));
  };
  for (const auto& [what, state, reason, detail, version] :
       {std::tuple{"a bound image cut short", ImageState::CutShort, TReason::Damaged,
                   "the file ends inside the images", 0},
        std::tuple{"more bound images announced than the file holds", ImageState::Overcounted,
                   TReason::Damaged, "1000 images announced", 0},
        std::tuple{"a bound image written in version 600", ImageState::Whole,
                   TReason::ImageNotCarried, "bound images need version 700", 600}})
    cases.push_back({.what = what,
                     .source = "site.jww",
                     .bytes = DrawingWithImage(state),
                     .setUp = oldTargetAndBackup,
                     .reason = reason,
                     .detail = detail,
                     .writeVersion = version});
  // A file that is no drawing or figure under its name, whatever it is.
  for (const auto& [name, bytes, detail] :
       {std::tuple{"plan.jww", test::TextFigure(600, u"Arial"), "a JWS figure named as a drawing"},
        std::tuple{"part.jws", test::TextDrawing(600, {u"Arial"}),
                   "a JWW drawing named as a figure"},
        std::tuple{"plan.jww", Bytes{}, "the file is empty"},
        std::tuple{"part.jws", Bytes{}, "the file is empty"},
        std::tuple{"plan.jww", Text("JwwData.\x01"), "not a JWW drawing of version 220 to 700"},
        std::tuple{"part.jws", Text("JwsData"), "not a JWS figure of version 230 to 700"}}) {
    const std::string target = name, stem = fs::path(name).stem().string();
    cases.push_back({.what = std::string(name) + ": " + detail,
                     .source = name,
                     .bytes = bytes,
                     .setUp =
                         [=](const Folders& f) {
                           test::WriteBytes(f.out / target, Text("old"));
                           test::WriteBytes(f.out / (stem + ".BAK"), Text("older"));
                         },
                     .reason = TReason::NotDrawing,
                     .detail = detail});
  }
  for (const Case& c : cases) {
    for (const int generations : c.generations) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << generations << " older backups kept");
      Folders f;
      test::WriteBytes(f.src / c.source, c.bytes);
      c.setUp(f);
      if (testing::Test::HasFatalFailure()) return;
      TFolderLock other;
      if (!c.lockedFolder.empty()) {
        ASSERT_TRUE(other.Lock(f.out / c.lockedFolder));
      }
      const auto srcBefore = Snapshot(f.src), outBefore = Snapshot(f.out);

      TBatchItem item;
      {
        TBatchOptions o;
        o.WriteVersion = c.writeVersion;
        o.BackupGenerations = generations;
        TBatch batch(f.out, std::move(o));
        batch.AddFolder(f.src, true);
        ASSERT_FALSE(batch.Open());
        batch.RunWorker();
        ASSERT_EQ(batch.Items().size(), 1u);
        item = batch.Items()[0];
      }  // and its locks are released

      const TFileResult& r = item.Result;
      EXPECT_EQ(item.Source, f.src / c.source);
      EXPECT_EQ(r.State, TFileState::Failed);
      EXPECT_EQ(r.Reason, c.reason) << test::Words(r.Detail);
      EXPECT_FALSE(test::Words(r.Detail).empty());
      EXPECT_NE(test::Words(r.Detail).find(c.detail), std::string::npos) << test::Words(r.Detail);
      EXPECT_TRUE(r.Backup.empty());
      EXPECT_EQ(Snapshot(f.src), srcBefore);
      EXPECT_EQ(Snapshot(f.out), outBefore) << "nothing made, replaced or left behind";
    }
  }
}

// The check that goes with the bound-image cases: the same drawing, whole and kept in its
// version, converts with its image.
TEST(BatchReasons, ABoundImageIsCarriedInItsOwnVersion) {
  Folders f;
  test::WriteBytes(f.src / "site.jww", DrawingWithImage(ImageState::Whole));
  TBatch batch(f.out, {});
  batch.AddFile(f.src / "site.jww");
  ASSERT_FALSE(batch.Open());
  batch.RunWorker();
  ASSERT_EQ(batch.Items().size(), 1u);
  EXPECT_EQ(batch.Items()[0].Result.State, TFileState::Converted)
      << test::Words(batch.Items()[0].Result.Detail);
  TJwwData back;
  back.BindImageExp = true;
  ASSERT_TRUE(back.FileIn(f.out / "site.jww")) << test::Words(back.LastFault.Detail);
  ASSERT_EQ(back.BindImage.size(), 1u);
  EXPECT_EQ(back.BindImage[0].Data, Bytes(5000, 0x5A));
}

// A subfolder another run holds stops only the files bound for it: the rest of the run goes
// on, and the subfolder is written once it is free.
TEST(BatchReasons, ABusySubfolderStopsOnlyItsOwnFiles) {
  Folders f;
  for (const char* n : {"a.jww", "sub/b.jww", "sub/c.jws", "other/d.jww"})
    test::WriteBytes(f.src / n, std::string(n).ends_with(".jws")
                                    ? test::TextFigure(600, u"Arial")
                                    : test::TextDrawing(600, {u"Arial"}));
  fs::create_directories(f.out / "sub");
  auto run = [&] {
    TBatch batch(f.out, {});
    batch.AddFolder(f.src, true);
    EXPECT_FALSE(batch.Open());
    batch.RunWorker();
    std::map<std::string, std::pair<TFileState, TReason>> got;
    for (const TBatchItem& item : batch.Items())
      got[item.Source.lexically_relative(f.src).generic_string()] = {item.Result.State,
                                                                     item.Result.Reason};
    return got;
  };
  using Got = std::map<std::string, std::pair<TFileState, TReason>>;
  const std::pair converted{TFileState::Converted, TReason::None};
  const std::pair busy{TFileState::Failed, TReason::FolderBusy};
  {
    TFolderLock other;
    ASSERT_TRUE(other.Lock(f.out / "sub"));
    EXPECT_EQ(run(), (Got{{"a.jww", converted},
                          {"other/d.jww", converted},
                          {"sub/b.jww", busy},
                          {"sub/c.jws", busy}}));
    EXPECT_FALSE(fs::exists(f.out / "sub" / "b.jww"));
    EXPECT_FALSE(fs::exists(f.out / "sub" / "c.jws"));
  }
  EXPECT_EQ(run(), (Got{{"a.jww", converted},
                        {"other/d.jww", converted},
                        {"sub/b.jww", converted},
                        {"sub/c.jws", converted}}));
}

// A disk that fills while a converted file is written, as any user meets it (no file
// system of limited size to mount): at its first byte, in its middle, or at its last byte,
// the file fails with the system's reason, and the old target and its backups stay as they
// were, with no temporary file left. With room for every byte it converts.
TEST(BatchReasons, AFullDiskFailsTheFileAndKeepsTheOldTargetAndItsBackups) {
  const struct {
    const char* what;
    std::string name;
    Bytes bytes;
    int writeVersion;
  } kinds[] = {
      // Several of the writer's windows long, so that the middle is a write of its own.
      {"a drawing converted while read", "plan.jww", test::DrawingWithDefsOutOfPlace(20000), 0},
      {"a drawing converted whole", "plan.jww", test::DrawingWithDefsOutOfPlace(20000), 700},
      {"a figure", "part.jws", test::TextFigure(600, u"Arial"), 0},
  };
  for (const auto& k : kinds) {
    const std::string stem = fs::path(k.name).stem().string();
    const auto run = [&](const Folders& f, WriteFn write) {
      TBatchOptions o;
      o.WriteVersion = k.writeVersion;
      o.Write = std::move(write);
      TBatch batch(f.out, std::move(o));
      batch.AddFile(f.src / k.name);
      EXPECT_FALSE(batch.Open());
      batch.RunWorker();
      EXPECT_EQ(batch.Items().size(), 1u);
      return batch.Items().empty() ? TFileResult{} : batch.Items()[0].Result;
    };
    // The converted file's size, from a disk with room.
    uint64_t size = 0;
    {
      Folders f;
      test::WriteBytes(f.src / k.name, k.bytes);
      ASSERT_TRUE(run(f, {}).Converted()) << k.what;
      size = fs::file_size(f.out / k.name);
    }
    for (const uint64_t room : {uint64_t(0), size / 2, size - 1, size}) {
      SCOPED_TRACE(testing::Message() << k.what << ": room for " << room << " of " << size);
      Folders f;
      test::WriteBytes(f.src / k.name, k.bytes);
      test::WriteBytes(f.out / k.name, Text("old"));
      test::WriteBytes(f.out / (stem + ".BAK"), Text("backup"));
      test::WriteBytes(f.out / (stem + ".BK1"), Text("older"));
      const auto before = Snapshot(f.out);
      const TFileResult r = run(f, test::DiskWithRoomFor(room));
      if (room == size) {
        EXPECT_EQ(r.State, TFileState::Converted) << test::Words(r.Detail);
        EXPECT_EQ(fs::file_size(f.out / k.name), size);
        std::map<std::string, std::string> after = Snapshot(f.out);
        EXPECT_EQ(after.erase(k.name), 1u);
        EXPECT_EQ(after, (std::map<std::string, std::string>{{stem + ".BAK", "file old"},
                                                             {stem + ".BK1", "file backup"},
                                                             {stem + ".BK2", "file older"}}));
        continue;
      }
      EXPECT_EQ(r.State, TFileState::Failed);
      EXPECT_EQ(r.Reason, TReason::WriteFailed);
      EXPECT_EQ(test::Words(r.Detail), "No space left on device");
      EXPECT_TRUE(r.Backup.empty());
      EXPECT_EQ(Snapshot(f.out), before) << "the old target and its backups as they were";
    }
  }
}

#ifndef _WIN32
// A backup that cannot be made, here of an old target the user may not read (a copy onto a
// full disk fails the same way), fails the file with the system's reason and leaves the
// older backups where and as they were: none is moved up, and the oldest is not removed to
// make room. Permissions bind root in nothing, so the run is the user nobody's.
TEST(BatchReasons, ABackupThatCannotBeMadeLeavesTheOlderOnesAsTheyWere) {
  const struct {
    const char* what;
    std::vector<std::string> backups;  // what stands in out beside the old target
  } cases[] = {
      {"every place taken", {"x.BAK", "x.BK1", "x.BK2", "x.BK3"}},
      {"a place free", {"x.BAK", "x.BK1"}},
      {"only the .BAK", {"x.BAK"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folders f;
    test::WriteBytes(f.src / "x.jww", test::TextDrawing(600, {u"Arial"}));
    test::WriteBytes(f.out / "x.jww", Text("old"));
    for (const std::string& b : c.backups) test::WriteBytes(f.out / b, Text("backup " + b));
    for (const fs::path& p : {f.tmp.path(), f.src, f.out, f.src / "x.jww", f.out / "x.jww"})
      ASSERT_TRUE(test::GiveToNobody(p));
    for (const std::string& b : c.backups) ASSERT_TRUE(test::GiveToNobody(f.out / b));
    ASSERT_EQ(chmod((f.out / "x.jww").c_str(), 0), 0);
    const auto before = Snapshot(f.out);
    const int code = test::RunAsNobody([&] {
      TBatch batch(f.out, {});
      batch.AddFile(f.src / "x.jww");
      if (batch.Open()) return 10;
      batch.RunWorker();
      const TFileResult& r = batch.Items()[0].Result;
      if (r.State != TFileState::Failed || r.Reason != TReason::BackupFailed) return 11;
      if (test::Words(r.Detail) != "Permission denied") {
        std::fprintf(stderr, "detail: %s\n", test::Words(r.Detail).c_str());
        return 12;
      }
      return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Snapshot(f.out), before) << "every backup where and as it was";
  }
}
#endif

}  // namespace
}  // namespace zumelto
