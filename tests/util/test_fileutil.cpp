// Tests for the path helpers, file and folder checks, the folder scan and the copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder under the system temporary folder.
class FileUtilTest : public ::testing::Test {
 protected:
  fs::path Write(const fs::path& name, const std::string& content) {
    const fs::path path = root_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void SetTimes(const fs::path& path, timespec access, timespec write) {
    const timespec times[2] = {access, write};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  static std::set<std::u16string> ScannedNames() {
    std::set<std::u16string> names;
    for (const auto& field : FileField) names.insert(field.name);
    return names;
  }

  test::TempDir temp_;
  const fs::path root_ = temp_.path();
};

TEST(PathText, FileNamePart) {
  const struct {
    std::u16string path;
    std::u16string name;
  } cases[] = {
      {u"C:\\img\\plan.bmp", u"plan.bmp"},
      {u"/home/u/図面/平面図.jww", u"平面図.jww"},
      {u"C:plan.jww", u"plan.jww"},
      {u"plan.jww", u"plan.jww"},
      {u"dir/", u""},
      {u"dir/a?.jww", u""},
      {u"dir/a*.jww", u""},
      {u"a<b", u""},
      {u"a|b", u""},
      {u"a\"b", u""},
      {u"a\tb", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileNamePart(c.path), c.name);
  }
}

TEST(PathText, LowerExt) {
  const struct {
    std::u16string path;
    std::u16string ext;
  } cases[] = {
      {u"FILE.JWW", u".jww"},
      {u"archive.tar.gz", u".gz"},
      {u"C:\\a.b\\file", u""},
      {u"/x/a.b/file", u""},
      {u"name.", u"."},
      {u"noext", u""},
      {u"C:\\DIR\\PLAN.ＪＷＷ", u".ｊｗｗ"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetLowerExt(c.path), c.ext);
  }
}

TEST(PathText, ChangeExt) {
  const struct {
    std::u16string path;
    std::u16string ext;
    std::u16string result;
  } cases[] = {
      {u"plan.jww", u".BAK", u"plan.BAK"},
      {u"C:\\a.b\\file", u".dat", u"C:\\a.b\\file.dat"},
      {u"/x/a.b/file", u".dat", u"/x/a.b/file.dat"},
      {u"archive.tar.gz", u".x", u"archive.tar.x"},
      {u"name.", u".jww", u"name.jww"},
      {u"plan.jww", u"", u"plan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChangeExtSafe(c.path, c.ext), c.result);
  }
}

TEST(PathText, NativePathRoundTrip) {
  EXPECT_EQ(PathDelimiter(), u'/');
  const std::u16string text = u"/tmp/図面/平面図　1.jww";
  EXPECT_EQ(ToPath(text).string(), "/tmp/図面/平面図　1.jww");
  EXPECT_EQ(FromPath(ToPath(text)), text);
}

TEST(MatchMask, WildcardsIgnoreCase) {
  const struct {
    std::u16string name;
    std::u16string mask;
    bool match;
  } cases[] = {
      {u"plan.jww", u"*.jww", true},
      {u"PLAN.JWW", u"*.jww", true},
      {u"plan.jws", u"*.jww", false},
      {u"plan.jww.bak", u"*.jww", false},
      {u"a.jww", u"?.jww", true},
      {u"ab.jww", u"?.jww", false},
      {u".jww", u"?.jww", false},
      {u"平.jww", u"?.jww", true},
      {u"😀.jww", u"?.jww", true},
      {u"ＰＬＡＮ.jww", u"ｐｌａｎ.*", true},
      {u"Ελλάδα.jww", u"ΕΛΛΆΔΑ*", true},
      {u"anything", u"*", true},
      {u"", u"*", true},
      {u"noext", u"*.*", true},
      {u"plan", u"plan.*", true},
      {u"aXbXc", u"a*b*c", true},
      {u"aXbXd", u"a*b*c", false},
      {u"abc", u"abc", true},
      {u"abc", u"ab", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchMask(c.name, c.mask), c.match);
  }
}

TEST_F(FileUtilTest, FileAndFolderChecks) {
  const fs::path file = Write("plan.jww", "x");
  const fs::path folder = root_ / "sub";
  fs::create_directory(folder);
  fs::create_symlink(file, root_ / "file-link");
  fs::create_symlink(folder, root_ / "folder-link");
  fs::create_symlink(root_ / "missing", root_ / "dangling");

  EXPECT_TRUE(FileExist(file));
  EXPECT_TRUE(FileExist(root_ / "file-link"));
  EXPECT_FALSE(FileExist(folder));
  EXPECT_FALSE(FileExist(root_ / "folder-link"));
  EXPECT_FALSE(FileExist(root_ / "dangling"));
  EXPECT_FALSE(FileExist(root_ / "missing"));

  EXPECT_TRUE(FolderExist(folder));
  EXPECT_TRUE(FolderExist(root_ / "folder-link"));
  EXPECT_FALSE(FolderExist(file));
  EXPECT_FALSE(FolderExist(root_ / "missing"));
}

TEST_F(FileUtilTest, CreateFolder) {
  EXPECT_TRUE(CreateFolder(root_ / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(root_ / "a" / "b" / "c"));
  EXPECT_TRUE(CreateFolder(root_ / "a"));

  const fs::path file = Write("file", "x");
  EXPECT_FALSE(CreateFolder(file));
  EXPECT_FALSE(CreateFolder(file / "below"));
  EXPECT_EQ(Read(file), "x");
}

TEST_F(FileUtilTest, DeleteFileSafe) {
  const fs::path file = Write("plan.jww", "x");
  fs::create_directory(root_ / "sub");

  EXPECT_TRUE(DeleteFileSafe(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(DeleteFileSafe(file));
  EXPECT_FALSE(DeleteFileSafe(root_ / "sub"));
  EXPECT_TRUE(fs::is_directory(root_ / "sub"));
}

TEST_F(FileUtilTest, RemoveFolderOnlyWhenEmpty) {
  fs::create_directories(root_ / "full" / "inner");
  fs::create_directory(root_ / "empty");
  const fs::path file = Write("file", "x");
  fs::create_symlink(root_ / "empty", root_ / "link");

  EXPECT_FALSE(RemoveFolder(root_ / "full"));
  EXPECT_TRUE(fs::is_directory(root_ / "full" / "inner"));
  EXPECT_FALSE(RemoveFolder(file));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(RemoveFolder(root_ / "link"));
  EXPECT_TRUE(fs::is_symlink(root_ / "link"));
  EXPECT_FALSE(RemoveFolder(root_ / "missing"));

  EXPECT_TRUE(RemoveFolder(root_ / "empty"));
  EXPECT_FALSE(fs::exists(root_ / "empty"));
}

TEST_F(FileUtilTest, ScanFolderListsMatchingPlainFiles) {
  for (const char* name : {"A.JWW", "b.jww", "ab.jww", ".hidden.jww", "c.jws", "平面図.jww"}) {
    Write(name, "data");
  }
  fs::create_directory(root_ / "x.jww");
  fs::create_symlink(root_ / "A.JWW", root_ / "link.jww");
  fs::create_symlink(root_ / "missing", root_ / "dangling.jww");
  fs::create_symlink(root_ / "x.jww", root_ / "folder-link.jww");

  ScanFolder(root_, u"*.jww");
  EXPECT_EQ(ScannedNames(), (std::set<std::u16string>{u"A.JWW", u"b.jww", u"ab.jww", u".hidden.jww",
                                                      u"平面図.jww", u"link.jww"}));
  ScanFolder(root_, u"?.JWW");
  EXPECT_EQ(ScannedNames(), (std::set<std::u16string>{u"A.JWW", u"b.jww"}));
}

TEST_F(FileUtilTest, ScanFolderFillsSizeDateAndTime) {
  const fs::path file = Write("plan.jww", "12345");
  std::tm local{};
  local.tm_year = 2001 - 1900;
  local.tm_mon = 1;
  local.tm_mday = 3;
  local.tm_hour = 4;
  local.tm_min = 5;
  local.tm_sec = 6;
  local.tm_isdst = -1;
  const time_t written = std::mktime(&local);
  SetTimes(file, {written, 0}, {written, 0});
  // Only the low 32 bits of the size count: 4 GiB + 7 bytes reads as 7 (sparse file).
  const fs::path big = Write("big.jww", "");
  fs::resize_file(big, (uint64_t{1} << 32) + 7);

  ScanFolder(root_, u"*");
  ASSERT_EQ(FileField.size(), 2u);
  const auto plan = std::find_if(FileField.begin(), FileField.end(),
                                 [](const TFileField& f) { return f.name == u"plan.jww"; });
  ASSERT_NE(plan, FileField.end());
  EXPECT_EQ(plan->size, 5);
  EXPECT_EQ(plan->date, u"2001/02/03");
  EXPECT_EQ(plan->time, u"04:05:06");
  EXPECT_FALSE(plan->dirf);
  for (const auto& field : FileField) {
    if (field.name == u"big.jww") {
      EXPECT_EQ(field.size, 7);
    }
  }
}

TEST_F(FileUtilTest, ScanFolderHandlesManyFilesAndMissingFolder) {
  for (int i = 0; i < 250; ++i) Write(std::to_string(i) + ".jww", "");
  Write("other.txt", "");
  ScanFolder(root_, u"*.jww");
  EXPECT_EQ(FileField.size(), 250u);
  EXPECT_EQ(ScannedNames().size(), 250u);

  ScanFolder(root_ / "missing", u"*");
  EXPECT_TRUE(FileField.empty());
}

TEST_F(FileUtilTest, CopyReplacesDestAndKeepsTimes) {
  std::string content(200 * 1024 + 3, '\0');  // several copy blocks, odd tail
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 251);
  const fs::path source = Write("source.jww", content);
  const fs::path dest = Write("dest.jww", "old content");
  const timespec accessed{1000000000, 123456789};
  const timespec written{1200000000, 987654321};
  SetTimes(source, accessed, written);

  ASSERT_TRUE(CopyFileKeepTime(source, dest));
  struct stat st;  // before reading dest, which may touch its access time
  ASSERT_EQ(stat(dest.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, accessed.tv_sec);
  EXPECT_EQ(st.st_atim.tv_nsec, accessed.tv_nsec);
  EXPECT_EQ(st.st_mtim.tv_sec, written.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, written.tv_nsec);
  EXPECT_EQ(Read(dest), content);
  EXPECT_EQ(Entries(), (std::set<std::string>{"source.jww", "dest.jww"}));
}

TEST_F(FileUtilTest, CopyCreatesNewDestFromEmptySource) {
  const fs::path source = Write("empty.jww", "");
  const fs::path dest = root_ / "sub" / "copy.jww";
  fs::create_directory(root_ / "sub");
  ASSERT_TRUE(CopyFileKeepTime(source, dest));
  EXPECT_TRUE(fs::is_regular_file(dest));
  EXPECT_EQ(fs::file_size(dest), 0u);
}

TEST_F(FileUtilTest, FailedCopyLeavesEverythingAsItWas) {
  const fs::path source = Write("source.jww", "new");
  const fs::path dest = Write("dest.jww", "old");
  fs::create_directory(root_ / "folder");
  fs::create_directory(root_ / "dest-folder");

  EXPECT_FALSE(CopyFileKeepTime(root_ / "missing.jww", dest));
  EXPECT_FALSE(CopyFileKeepTime(root_ / "missing.jww", root_ / "new.jww"));
  EXPECT_FALSE(CopyFileKeepTime(root_ / "folder", dest));
  EXPECT_FALSE(CopyFileKeepTime(source, root_ / "no-such-folder" / "dest.jww"));
  // The temporary copy is complete here; only the final rename fails.
  EXPECT_FALSE(CopyFileKeepTime(source, root_ / "dest-folder"));

  EXPECT_EQ(Read(dest), "old");
  EXPECT_TRUE(fs::is_empty(root_ / "dest-folder"));
  EXPECT_EQ(Entries(), (std::set<std::string>{"source.jww", "dest.jww", "folder", "dest-folder"}));
}


std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST_F(FileUtilTest, StagedFilesAppearOnlyOnCommit) {
  const fs::path old = Write("old.jww", "old");
  fs::create_directory(root_ / "sub");
  const std::string a = "first", b(300 * 1024, 'b'), c = "third";
  TStagedWrites group;
  ASSERT_TRUE(group.Stage(old, AsBytes(a)));
  ASSERT_TRUE(group.Stage(root_ / "sub" / "new.jws", AsBytes(b)));
  ASSERT_TRUE(group.Stage(old, AsBytes(c)));  // staged twice: the later one wins
  EXPECT_EQ(group.size(), 3u);
  EXPECT_EQ(group.bytes(), a.size() + b.size() + c.size());
  EXPECT_EQ(Read(old), "old");
  EXPECT_FALSE(fs::exists(root_ / "sub" / "new.jws"));

  EXPECT_EQ(group.Commit(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(group.size(), 0u);
  EXPECT_EQ(Read(old), c);
  EXPECT_EQ(Read(root_ / "sub" / "new.jws"), b);
  EXPECT_EQ(Entries(), (std::set<std::string>{"old.jww", "sub"}));
  EXPECT_TRUE(group.Commit().empty());
}

TEST_F(FileUtilTest, StagedFilesHoldNoDescriptors) {
  // Many workers each hold full groups; a group must not keep a descriptor per file.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = old;
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 64);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  TStagedWrites group;
  bool staged = true;
  for (int i = 0; i < 200 && staged; ++i) {
    const std::string n = std::to_string(i);
    fs::path file = root_ / "f";
    file += n;
    staged = group.Stage(file, AsBytes(n));
  }
  const std::vector<bool> done = group.Commit();
  setrlimit(RLIMIT_NOFILE, &old);
  ASSERT_TRUE(staged);
  EXPECT_EQ(done, std::vector<bool>(200, true));
  EXPECT_EQ(Read(root_ / "f199"), "199");
  EXPECT_EQ(Entries().size(), 200u);
}

TEST_F(FileUtilTest, StagedGroupFailuresTouchNoDest) {
  const fs::path old = Write("old.jww", "old");
  fs::create_directory(root_ / "a-folder");
  {
    TStagedWrites group;
    // A short write stages nothing; a missing folder cannot take a temporary file.
    auto failing = [](int, const void*, size_t) -> long {
      errno = ENOSPC;
      return -1;
    };
    EXPECT_FALSE(group.Stage(old, AsBytes(std::string("new")), failing));
    EXPECT_FALSE(group.Stage(root_ / "missing" / "x.jww", AsBytes(std::string("x"))));
    // Only the rename over a folder fails; the files around it are put in place.
    ASSERT_TRUE(group.Stage(root_ / "one.jww", AsBytes(std::string("1"))));
    ASSERT_TRUE(group.Stage(root_ / "a-folder", AsBytes(std::string("2"))));
    ASSERT_TRUE(group.Stage(root_ / "three.jww", AsBytes(std::string("3"))));
    EXPECT_EQ(group.Commit(), (std::vector<bool>{true, false, true}));
    // Dropped without a commit: nothing of it remains.
    ASSERT_TRUE(group.Stage(old, AsBytes(std::string("never"))));
    TStagedWrites moved(std::move(group));
    ASSERT_TRUE(moved.Stage(root_ / "four.jww", AsBytes(std::string("4"))));
  }
  EXPECT_EQ(Read(old), "old");
  EXPECT_TRUE(fs::is_empty(root_ / "a-folder"));
  EXPECT_EQ(Entries(),
            (std::set<std::string>{"old.jww", "a-folder", "one.jww", "three.jww"}));
}

}  // namespace
}  // namespace zumelto
