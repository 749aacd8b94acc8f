// Tests for the path helpers, file and folder checks, the folder scan, the safe writes and
// copy, the folder lock and the identity of files.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <fstream>
#include <iostream>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "support/files.h"
#include "support/nobody.h"
#include "support/smalldisk.h"
#include "support/tempdir.h"
#include "util/filebuf.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
#ifndef _WIN32
using test::GiveToNobody;
using test::NobodyIds;
using test::RunAsNobody;
#endif

// Each test works in a fresh folder under the system temporary folder.
class FileUtilTest : public ::testing::Test {
 protected:
  // Name is joined to the test's own folder, so a relative path such as "sub/x" also works once
  // that subfolder exists. Taking fs::path instead of a plain string lets a caller pass UTF-8
  // (char8_t) or wide names, which then reach the disk unchanged on either platform. The full path
  // comes back for the checks that follow.
  fs::path Write(const fs::path& name, const std::string& content) {
    const fs::path path = root_ / name;
    test::WriteText(path, content);
    return path;
  }

  // Windows: the last-write time only.
  static void SetTimes(const fs::path& path, timespec access, timespec write) {
#ifdef _WIN32
    (void)access;
    // from_time_t takes whole seconds, so the fraction is added separately. The sum may be finer
    // than a tick of the system clock, and a conversion to a coarser tick is not implicit, hence
    // the cast before the change to the file clock.
    const auto when = std::chrono::system_clock::from_time_t(write.tv_sec) +
                      std::chrono::nanoseconds(write.tv_nsec);
    fs::last_write_time(
        path, std::chrono::file_clock::from_sys(
                  std::chrono::time_point_cast<std::chrono::system_clock::duration>(when)));
#else
    // utimensat expects the access time first and the write time second. The fatal assertion below
    // leaves just this helper when it fails, not the test that called it.
    const timespec times[2] = {access, write};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
  }

  // Lists one level of the test folder, folders and dot files included. Temporary files of the
  // writes begin with ".zumelto-", so comparing this set with the expected names also shows that
  // no temporary file was left beside the targets. What lies inside a subfolder is not seen here.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // A set makes the comparison independent of the order in which the scan met the files. It also
  // swallows duplicates, so a test that cares about the count has to check the vector's size as
  // well.
  static std::set<std::u16string> Names(const std::vector<TFileField>& fields) {
    std::set<std::u16string> names;
    for (const auto& field : fields) names.insert(field.name);
    return names;
  }

  // Must stay declared before root_: members are initialised in order of declaration, and root_
  // reads its path from this one.
  test::TempDir temp_;
  const fs::path root_ = temp_.path();
};

// Both separators and the drive colon end the folder part, on each platform. A last part holding a
// wildcard, one of the characters < > | " or a control character such as a tab gives an empty
// result, the same as a path that ends in a separator. Callers therefore have to treat empty as
// "no usable name".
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

// The extension starts at the last dot of the last path component: "archive.tar.gz" gives ".gz",
// while the dot in "C:\a.b\file" belongs to a folder and gives nothing. A trailing dot counts as
// an extension of its own, ".". Lowering goes beyond ASCII, as the full-width letters show.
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

// Replaces the part that starts at the last dot of the last component, and appends where there is
// none, so "C:\a.b\file" becomes "C:\a.b\file.dat" with its folder untouched. The new extension
// keeps its letter case. A bare trailing dot is replaced too, giving "name.jww" and not
// "name..jww", and an empty extension strips the old one.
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

// The name mixes kanji with a full-width space, so a conversion through a narrow code page or one
// that trims or folds spaces would show. Text to path and back has to be the identity, because
// names found by a scan are turned into paths again.
TEST(PathText, NativePathRoundTrip) {
#ifdef _WIN32
  EXPECT_EQ(PathDelimiter(), u'\\');
  const std::u16string text = u"C:\\図面\\平面図　1.jww";
  EXPECT_EQ(ToPath(text).native(), L"C:\\図面\\平面図　1.jww");
  EXPECT_EQ(PathUtf8(ToPath(text)), "C:\\図面\\平面図　1.jww");
#else
  EXPECT_EQ(PathDelimiter(), u'/');
  const std::u16string text = u"/tmp/図面/平面図　1.jww";
  EXPECT_EQ(ToPath(text).string(), "/tmp/図面/平面図　1.jww");
#endif
  EXPECT_EQ(FromPath(ToPath(text)), text);
}

// A POSIX name is bytes. Those of a sequence that is not UTF-8 are each held as the lone
// surrogate U+DC00 + byte and come back as they were, so that a name read from a folder
// opens that file and no other.
TEST(PathText, PosixNamesThatAreNotUtf8RoundTrip) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16, never bytes";
#else
  // In "\x90\x7d" the first byte becomes 0xDC90 while 0x7D stays '}', since ASCII bytes are
  // characters in their own right. Decoding "\xc0\xaf" as '/' would split one name into two
  // components. Accepting "\xed\xb2\x80" as U+DC80 would give it the same text as the single byte
  // 0x80, and two different files would share a name; holding its three bytes apart prevents that.
  const struct {
    const char* what;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"UTF-8", "平面 1.jww", u"平面 1.jww"},
      {"a lone continuation byte", "a\x80.jww", {u'a', 0xDC80, u'.', u'j', u'w', u'w'}},
      {"Shift-JIS 図面, its 0x7D a plain '}'", "\x90\x7d\x96\xca", {0xDC90, u'}', 0xDC96, 0xDCCA}},
      {"a three-byte sequence cut short", "\xe5\x9b.", {0xDCE5, 0xDC9B, u'.'}},
      {"an overlong '/'", "\xc0\xaf", {0xDCC0, 0xDCAF}},
      {"0xFF", "\xff", {0xDCFF}},
      {"U+DC80 encoded, which is no UTF-8", "\xed\xb2\x80", {0xDCED, 0xDCB2, 0xDC80}},
      {"a pair, then a held byte", "\xf0\x9f\x98\x80\x80", {0xD83D, 0xDE00, 0xDC80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path("/tmp/" + c.bytes);
    EXPECT_EQ(FromPath(path), u"/tmp/" + c.text);
    // native() compares the raw bytes, without any normalising by std::filesystem::path, so one
    // altered byte is enough to fail.
    EXPECT_EQ(ToPath(FromPath(path)).native(), path.native());
    EXPECT_EQ(PathUtf8(ToPath(c.text)), c.bytes);
  }
  // Surrogates that no name gives: a pair is a character, any other lone one U+FFFD.
  const struct {
    // The held range is 0xDC80 to 0xDCFF, as bytes below 0x80 are plain ASCII. 0xDC7F and 0xDE00
    // lie outside it and become U+FFFD. A pair takes precedence over a held byte: 0xD800 with
    // 0xDC80 is U+10080, in UTF-8 F0 90 82 80. The 'a' in the second row is a separate literal
    // because it would otherwise be read as part of the hex escape.
    std::u16string text;
    std::string bytes;
  } others[] = {
      {{0xD800, 0xDC80}, "\xf0\x90\x82\x80"},
      {{0xD800, u'a'},
       "\xef\xbf\xbd"
       "a"},
      {{0xDC7F}, "\xef\xbf\xbd"},
      {{0xDE00}, "\xef\xbf\xbd"},
  };
  for (const auto& c : others) EXPECT_EQ(ToPath(c.text).native(), c.bytes) << c.bytes;
#endif
}

// A Windows name may hold a lone surrogate itself: it is kept, and messages show it as
// U+FFFD rather than failing.
TEST(PathText, WindowsNamesKeepLoneSurrogates) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX names are bytes (see PosixNamesThatAreNotUtf8RoundTrip)";
#else
  // Here 0xDC80 is a real unit of the name and stands for no byte. The path keeps both lone
  // surrogates, so the file can still be opened; PathUtf8 turns each into the three bytes EF BF
  // BD, so its result is for display and does not lead back to the file.
  const std::u16string text = {u'C', u':', u'\\', 0xDC80, u'a', 0xD800};
  EXPECT_EQ(FromPath(ToPath(text)), text);
  EXPECT_EQ(PathUtf8(ToPath(text)),
            "C:\\\xef\xbf\xbd"
            "a\xef\xbf\xbd");
#endif
}

// The mask has to cover the whole name: "*.jww" rejects "plan.jww.bak". A '?' takes exactly one
// character, not none, and an emoji made of two UTF-16 units counts as one. A '*' may take
// nothing. A ".*" at the end of the mask also matches a name without a dot, so "*.*" accepts
// "noext". Letter case is folded for Greek and full-width letters too.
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

// Each check is true for its own kind alone, so a folder is no file and a file is no folder. Links
// are followed and judged by their target, which makes a link to nothing neither of the two.
TEST_F(FileUtilTest, FileAndFolderChecks) {
  const fs::path file = Write("plan.jww", "x");
  const fs::path folder = root_ / "sub";
  fs::create_directory(folder);
#ifndef _WIN32  // std::filesystem makes no symbolic links on Windows (MinGW)
  fs::create_symlink(file, root_ / "file-link");
  fs::create_symlink(folder, root_ / "folder-link");
  fs::create_symlink(root_ / "missing", root_ / "dangling");
#endif

  EXPECT_TRUE(FileExist(file));
#ifndef _WIN32
  EXPECT_TRUE(FileExist(root_ / "file-link"));
#endif
  EXPECT_FALSE(FileExist(folder));
  EXPECT_FALSE(FileExist(root_ / "folder-link"));
  EXPECT_FALSE(FileExist(root_ / "dangling"));
  EXPECT_FALSE(FileExist(root_ / "missing"));

  EXPECT_TRUE(FolderExist(folder));
#ifndef _WIN32
  EXPECT_TRUE(FolderExist(root_ / "folder-link"));
#endif
  EXPECT_FALSE(FolderExist(file));
  EXPECT_FALSE(FolderExist(root_ / "missing"));
}

// RemoveFolder is narrower than std::filesystem::remove, which would also delete a plain file or a
// link. Here both are refused and stay in place, as is a folder that still holds something.
TEST_F(FileUtilTest, RemoveFolderOnlyWhenEmpty) {
  fs::create_directories(root_ / "full" / "inner");
  fs::create_directory(root_ / "empty");
  const fs::path file = Write("file", "x");
#ifndef _WIN32  // std::filesystem makes no symbolic links on Windows (MinGW)
  fs::create_symlink(root_ / "empty", root_ / "link");
#endif

  EXPECT_FALSE(RemoveFolder(root_ / "full"));
  EXPECT_TRUE(fs::is_directory(root_ / "full" / "inner"));
  EXPECT_FALSE(RemoveFolder(file));
  EXPECT_TRUE(fs::exists(file));
#ifndef _WIN32
  // The link leads to an empty folder, so following it would find something removable. This has to
  // run before "empty" itself is removed below, or the link would dangle and the check would prove
  // less.
  EXPECT_FALSE(RemoveFolder(root_ / "link"));
  EXPECT_TRUE(fs::is_symlink(root_ / "link"));
#endif
  EXPECT_FALSE(RemoveFolder(root_ / "missing"));

  EXPECT_TRUE(RemoveFolder(root_ / "empty"));
  EXPECT_FALSE(fs::exists(root_ / "empty"));
}

TEST_F(FileUtilTest, ScanFolderListsMatchingPlainFiles) {
  // UTF-8 names: a plain char string would be read in the ANSI code page on Windows.
  for (const char8_t* name :
       {u8"A.JWW", u8"b.jww", u8"ab.jww", u8".hidden.jww", u8"c.jws", u8"平面図.jww"}) {
    Write(name, "data");
  }
  // A folder whose name fits the mask: the scan has to leave it out by its kind, not by its name.
  fs::create_directory(root_ / "x.jww");
  std::set<std::u16string> jww = {u"A.JWW", u"b.jww", u"ab.jww", u".hidden.jww", u"平面図.jww"};
#ifndef _WIN32  // std::filesystem makes no symbolic links on Windows (MinGW)
  // A link is listed when it leads to a plain file, under the link's own name. The dangling link
  // and the one to a folder fit the mask as well and must stay out, so they are not added to the
  // expected set.
  fs::create_symlink(root_ / "A.JWW", root_ / "link.jww");
  fs::create_symlink(root_ / "missing", root_ / "dangling.jww");
  fs::create_symlink(root_ / "x.jww", root_ / "folder-link.jww");
  jww.insert(u"link.jww");
#endif

  EXPECT_EQ(Names(ScanFolder(root_, u"*.jww")), jww);
  EXPECT_EQ(Names(ScanFolder(root_, u"?.JWW")), (std::set<std::u16string>{u"A.JWW", u"b.jww"}));
}

// Names that are not UTF-8 match masks one character per byte, and each leads back to
// its own file: "\xff.jww" to itself, not to the file really named U+FFFD.
TEST_F(FileUtilTest, ScanFolderNamesThatAreNotUtf8LeadToTheirFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16, never bytes";
#else
  // Each file holds its own name as content, so reading it back proves which file was opened. The
  // last name is the genuine UTF-8 for U+FFFD; if undecodable bytes were shown as that character,
  // "\xff.jww" would lead to it instead.
  const std::set<std::string> names = {"\x90\x7d\x96\xca.jww", "\xff.jww", "\xed\xb2\x80.jww",
                                       "\xef\xbf\xbd.jww"};
  for (const std::string& name : names) Write(name, name);
  std::set<std::string> found;
  for (const TFileField& field : ScanFolder(root_, u"*.jww")) {
    const fs::path path = root_ / ToPath(field.name);
    EXPECT_EQ(ReadText(path), path.filename().native());
    found.insert(path.filename().native());
  }
  EXPECT_EQ(found, names);
  const std::vector<TFileField> one = ScanFolder(root_, u"?.JWW");
  // The two matches are "\xff.jww", whose byte is held as one unit, and the name really beginning
  // with U+FFFD. The other two names have four and three characters before the dot. One unit plus
  // ".jww" makes the length 5 tested below.
  ASSERT_EQ(one.size(), 2u);
  for (const TFileField& field : one) EXPECT_EQ(field.name.size(), 5u);
#endif
}

// The date and time are given in local time, so the expected moment is built through mktime from
// local fields instead of a fixed number of seconds, and the test holds in any time zone. Months
// count from 0, so 1 is February; -1 for tm_isdst lets the library decide on summer time.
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
  // Growing the file by its size alone writes no data, which on most file systems takes hardly any
  // room. The expected size is (2^32 + 7) mod 2^32 = 7.
  fs::resize_file(big, (uint64_t{1} << 32) + 7);

  const std::vector<TFileField> fields = ScanFolder(root_, u"*");
  ASSERT_EQ(fields.size(), 2u);
  // The scan promises no order, so the entry is looked up by name. The assertion after it must be
  // fatal because the next lines read through the iterator.
  const auto plan = std::find_if(fields.begin(), fields.end(),
                                 [](const TFileField& f) { return f.name == u"plan.jww"; });
  ASSERT_NE(plan, fields.end());
  EXPECT_EQ(plan->size, 5);
  EXPECT_EQ(plan->date, u"2001/02/03");
  EXPECT_EQ(plan->time, u"04:05:06");
  EXPECT_FALSE(plan->dirf);
  for (const auto& field : fields) {
    if (field.name == u"big.jww") {
      EXPECT_EQ(field.size, 7);
    }
  }
}

// The number of entries and the number of distinct names are both checked, since a file listed
// twice could otherwise hide one that was left out. A missing folder gives an empty list and no
// exception.
TEST_F(FileUtilTest, ScanFolderHandlesManyFilesAndMissingFolder) {
  for (int i = 0; i < 250; ++i) Write(std::to_string(i) + ".jww", "");
  Write("other.txt", "");
  const std::vector<TFileField> fields = ScanFolder(root_, u"*.jww");
  EXPECT_EQ(fields.size(), 250u);
  EXPECT_EQ(Names(fields).size(), 250u);

  EXPECT_TRUE(ScanFolder(root_ / "missing", u"*").empty());
}

TEST_F(FileUtilTest, CopyReplacesDestAndKeepsTimes) {
  std::string content(200 * 1024 + 3, '\0');  // several copy blocks, odd tail
  // The values repeat every 251 bytes, a prime that does not divide a power-of-two block size. A
  // block that was dropped, repeated or swapped with another would therefore shift the pattern and
  // show, which a constant fill would hide.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 251);
  const fs::path source = Write("source.jww", content);
  const fs::path dest = Write("dest.jww", "old content");
  // Both times carry nanoseconds, so a copy that kept whole seconds would fail. The access time is
  // older than the write time, a state in which Linux's usual relatime mounts renew it on a read;
  // the copy has to pass on the value from before its own reading of the source.
  const timespec accessed{1000000000, 123456789};
  const timespec written{1200000000, 987654321};
  SetTimes(source, accessed, written);

  // Read back from the disk instead of computed, since a file system may store times more coarsely
  // than they were set.
  const auto source_written = fs::last_write_time(source);
  ASSERT_TRUE(CopyFileKeepTime(source, dest));
#ifdef _WIN32
  EXPECT_EQ(fs::last_write_time(dest), source_written);
#else
  (void)source_written;
  struct stat st;  // before reading dest, which may touch its access time
  ASSERT_EQ(stat(dest.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, accessed.tv_sec);
  EXPECT_EQ(st.st_atim.tv_nsec, accessed.tv_nsec);
  EXPECT_EQ(st.st_mtim.tv_sec, written.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, written.tv_nsec);
#endif
  EXPECT_EQ(ReadText(dest), content);
  EXPECT_EQ(Entries(), (std::set<std::string>{"source.jww", "dest.jww"}));
}

// With no bytes to write, the copy still has to create the destination. It sits in another folder
// than the source, so a temporary file belongs beside the destination.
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

  // The failures come at different stages: opening the source, reading a folder as a file, making
  // the temporary file in a folder that does not exist, and the last rename. The reason has to
  // come through each time, and the checks after the loop cover what all the cases together left
  // behind.
  const struct {
    fs::path source, dest;
    const char* reason;
  } cases[] = {
      {root_ / "missing.jww", dest, "No such file or directory"},
      {root_ / "missing.jww", root_ / "new.jww", "No such file or directory"},
      {root_ / "folder", dest, "Is a directory"},
      {source, root_ / "no-such-folder" / "dest.jww", "No such file or directory"},
      // The temporary copy is complete here; only the final rename fails.
      {source, root_ / "dest-folder", "Is a directory"},
  };
  for (const auto& c : cases) {
    std::error_code error;
    EXPECT_FALSE(CopyFileKeepTime(c.source, c.dest, &error)) << c.dest;
    EXPECT_EQ(SystemErrorText(error), c.reason) << c.source << " -> " << c.dest;
  }

  EXPECT_EQ(ReadText(dest), "old");
  EXPECT_TRUE(fs::is_empty(root_ / "dest-folder"));
  EXPECT_EQ(Entries(), (std::set<std::string>{"source.jww", "dest.jww", "folder", "dest-folder"}));
}

// A view, not a copy: the string has to live as long as the span is used. Calls such as
// AsBytes(std::string("x")) work because the temporary lasts until the end of the full expression,
// by when Stage has returned with the bytes written. The span must not be stored in a variable
// from such a call.
std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// An error code converts to true when it holds an error, so the negation gives true for success.
// The order is kept, one value for each staged file.
std::vector<bool> Oks(const std::vector<std::error_code>& done) {
  std::vector<bool> oks;
  for (const std::error_code& d : done) oks.push_back(!d);
  return oks;
}

// Gives the reasons in the order of the results; a success yields an empty string, which the tests
// use to show that nothing was reported.
std::vector<std::string> Errors(const std::vector<std::error_code>& done) {
  std::vector<std::string> errors;
  for (const std::error_code& d : done) errors.push_back(SystemErrorText(d));
  return errors;
}

TEST_F(FileUtilTest, StagedFilesAppearOnlyOnCommit) {
  const fs::path old = Write("old.jww", "old");
  fs::create_directory(root_ / "sub");
  const std::string a = "first", b(300 * 1024, 'b'), c = "third";
  TStagedWrites group;
  ASSERT_TRUE(group.Stage(old, AsBytes(a)));
  ASSERT_TRUE(group.Stage(root_ / "sub" / "new.jws", AsBytes(b)));
  ASSERT_TRUE(group.Stage(old, AsBytes(c)));  // staged twice: the later one wins
  // Both totals count what was staged, not the distinct targets: old.jww was staged twice and
  // counts twice, giving 5 + 307200 + 5 = 307210 bytes. The commit likewise returns three results,
  // one for each call.
  EXPECT_EQ(group.size(), 3u);
  EXPECT_EQ(group.bytes(), a.size() + b.size() + c.size());
  EXPECT_EQ(ReadText(old), "old");
  EXPECT_FALSE(fs::exists(root_ / "sub" / "new.jws"));

  const std::vector<std::error_code> done = group.Commit();
  EXPECT_EQ(Oks(done), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(Errors(done), (std::vector<std::string>{"", "", ""}));
  // A commit empties the group, so it can be used again, and a second commit has nothing to do and
  // returns no results.
  EXPECT_EQ(group.size(), 0u);
  EXPECT_EQ(ReadText(old), c);
  EXPECT_EQ(ReadText(root_ / "sub" / "new.jws"), b);
  EXPECT_EQ(Entries(), (std::set<std::string>{"old.jww", "sub"}));
  EXPECT_TRUE(group.Commit().empty());
}

TEST_F(FileUtilTest, StagedFilesHoldNoDescriptors) {
#ifdef _WIN32
  GTEST_SKIP() << "no limit on descriptors (setrlimit) on Windows";
#else
  // Many workers each hold full groups; a group must not keep a descriptor per file.
  struct rlimit old;
  // The limit belongs to the whole test process and must be put back for the tests that follow. No
  // fatal assertion may stand between lowering and restoring it, as that would leave the test
  // early; this is why the loop keeps its outcome in a flag that is asserted later.
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  struct rlimit low = old;
  // Lowers the soft limit to 64 at most and leaves it alone when it is lower already. With 200
  // files staged, a group holding one descriptor for each would run out long before the end.
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 64);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  TStagedWrites group;
  bool staged = true;
  for (int i = 0; i < 200 && staged; ++i) {
    const std::string n = std::to_string(i);
    fs::path file = root_ / "f";
    // Operator += appends to the last component without a separator, giving "f7" and not "f/7".
    file += n;
    staged = group.Stage(file, AsBytes(n));
  }
  const std::vector<std::error_code> done = group.Commit();
  setrlimit(RLIMIT_NOFILE, &old);
  ASSERT_TRUE(staged);
  EXPECT_EQ(Oks(done), std::vector<bool>(200, true));
  EXPECT_EQ(ReadText(root_ / "f199"), "199");
  EXPECT_EQ(Entries().size(), 200u);
#endif
}

TEST_F(FileUtilTest, StagedGroupFailuresTouchNoDest) {
  const fs::path old = Write("old.jww", "old");
  fs::create_directory(root_ / "a-folder");
  {
    // The inner block ends the life of both groups before the folder is checked, as their
    // destructors are what removes the files never committed.
    TStagedWrites group;
    // A short write stages nothing; a missing folder cannot take a temporary file.
    auto failing = [](int, const void*, size_t) -> long {
      errno = ENOSPC;
      return -1;
    };
    std::error_code error;
    EXPECT_FALSE(group.Stage(old, AsBytes(std::string("new")), failing, &error));
    EXPECT_EQ(SystemErrorText(error), "No space left on device");
    EXPECT_FALSE(group.Stage(root_ / "missing" / "x.jww", AsBytes(std::string("x")), {}, &error));
    EXPECT_EQ(SystemErrorText(error), "No such file or directory");
    // A writer that gives up after some bytes stages nothing and is no write failure.
    error.clear();
    // Put comes first so that bytes really reach the temporary file; the && false then makes the
    // writer report failure. An empty error lets a caller tell content that was given up from a
    // disk that failed.
    auto gives_up = [](ByteSink& out) { return out.Put(AsBytes(std::string("half"))) && false; };
    EXPECT_FALSE(group.Stage(old, gives_up, {}, &error));
    EXPECT_EQ(SystemErrorText(error), "");
    EXPECT_FALSE(error);
    EXPECT_EQ(group.size(), 0u);
    // Only the renames over a folder and onto an overlong name fail; the files around
    // them are put in place.
    ASSERT_TRUE(group.Stage(root_ / "one.jww", AsBytes(std::string("1"))));
    // Staging succeeds although the target is a folder, since it merely makes a temporary file
    // beside it. The 300-letter name below passes too, because the temporary name is cut to fit.
    // Such targets are found out at the commit, so success from Stage is no promise that the file
    // can be put in place.
    ASSERT_TRUE(group.Stage(root_ / "a-folder", AsBytes(std::string("2"))));
    ASSERT_TRUE(group.Stage(root_ / std::string(300, 'n'), AsBytes(std::string("3"))));
    ASSERT_TRUE(group.Stage(root_ / "four.jww", AsBytes(std::string("4"))));
    const std::vector<std::error_code> done = group.Commit();
    // The results stand in the order of the Stage calls. A failed rename does not stop the later
    // ones and does not undo the earlier ones, so a commit is not all or nothing.
    EXPECT_EQ(Oks(done), (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(Errors(done),
              (std::vector<std::string>{"", "Is a directory", "File name too long", ""}));
    // Dropped without a commit: nothing of it remains.
    ASSERT_TRUE(group.Stage(old, AsBytes(std::string("never"))));
    // The move hands over the file already staged, and the new group can take more. It then ends
    // without a commit, so old.jww keeps its content and five.jww is never made.
    TStagedWrites moved(std::move(group));
    ASSERT_TRUE(moved.Stage(root_ / "five.jww", AsBytes(std::string("5"))));
  }
  EXPECT_EQ(ReadText(old), "old");
  EXPECT_TRUE(fs::is_empty(root_ / "a-folder"));
  EXPECT_EQ(Entries(), (std::set<std::string>{"old.jww", "a-folder", "one.jww", "four.jww"}));
}

TEST_F(FileUtilTest, FailedWritesGiveTheirReason) {
  const fs::path old = Write("old.jww", "old");
  const std::string data(10000, 'd');
  // Each writer takes up to 4 KiB for real before it fails.
  auto after_some = [](int err, long result) {
    // The counter lives in the closure, hence mutable. The first call with 10000 bytes really
    // writes 4096 and returns that; the caller then has to come back for the rest, and that call
    // fails. This covers both the handling of a partial write and the removal of a partly filled
    // temporary file.
    return [err, result, taken = size_t(0)](int fd, const void* p, size_t n) mutable -> long {
      if (taken >= 4096) {
        errno = err;
        return result;
      }
      const long r = long(::write(fd, p, std::min<size_t>(n, 4096 - taken)));
      taken += size_t(r);
      return r;
    };
  };
  const struct {
    const char* name;
    // The second row returns 0 with errno 0, meaning that nothing was taken and no reason was
    // given. It must be reported as a full disk, not retried without end or passed off as success.
    WriteFn write;
    const char* reason;
  } cases[] = {
      {"full disk", after_some(ENOSPC, -1), "No space left on device"},
      {"no byte taken", after_some(0, 0), "No space left on device"},
      {"disk error", after_some(EIO, -1), "Input/output error"},
#ifdef EDQUOT
      {"quota", after_some(EDQUOT, -1), "Disk quota exceeded"},
#endif
  };
  // Written piece by piece, the failing piece is refused and so is every later one.
  auto in_pieces = [&](ByteSink& out) {
    bool ok = true;
    for (size_t at = 0; at < data.size(); at += 1000)
      ok = out.Put(AsBytes(data.substr(at, 1000))) && ok;
    return ok;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One error variable for each way of writing, so that a reason left by an earlier call cannot
    // pass for that of a later one.
    std::error_code staged, streamed, atomic;
    TStagedWrites group;
    EXPECT_FALSE(group.Stage(old, AsBytes(data), c.write, &staged));
    EXPECT_EQ(SystemErrorText(staged), c.reason);
    EXPECT_FALSE(group.Stage(old, in_pieces, c.write, &streamed));
    EXPECT_EQ(SystemErrorText(streamed), c.reason);
    EXPECT_FALSE(WriteFileAtomic(old, AsBytes(data), c.write, &atomic));
    EXPECT_EQ(SystemErrorText(atomic), c.reason);
    EXPECT_EQ(group.size(), 0u);
  }
  EXPECT_EQ(ReadText(old), "old");
  EXPECT_EQ(Entries(), (std::set<std::string>{"old.jww"}));
}

// The generic category treats the number as a POSIX errno value, which keeps the expected texts
// the same whichever platform error numbers the system itself uses.
std::string ErrnoText(int err) {
  return SystemErrorText(std::error_code(err, std::generic_category()));
}

TEST(SystemErrorText, GivesTheSystemsText) {
  EXPECT_EQ(ErrnoText(ENOSPC), "No space left on device");
  EXPECT_EQ(ErrnoText(EROFS), "Read-only file system");
  EXPECT_EQ(ErrnoText(ENAMETOOLONG), "File name too long");
  EXPECT_EQ(ErrnoText(EACCES), "Permission denied");
  // A number the system does not know still has to yield some text, so that a failure message is
  // not left without a reason. The wording is up to the system and is not compared.
  EXPECT_FALSE(ErrnoText(123456).empty());
  // The errc names give the same texts; no error gives none, and the program's own
  // reason its own.
  EXPECT_EQ(SystemErrorText(std::make_error_code(std::errc::no_space_on_device)),
            "No space left on device");
  EXPECT_EQ(SystemErrorText(std::error_code()), "");
  EXPECT_EQ(SystemErrorText(NotRegularFileError()), "not a regular file");
}

// Modes and permissions as a user meets them: the writes run as nobody in folders that
// nobody owns, or may not write to.
#ifdef _WIN32
class AsNobodyTest : public FileUtilTest {};
#else
class AsNobodyTest : public FileUtilTest {
 protected:
  void SetUp() override {
    // Fills in the ids that the ownership checks compare with. A skip raised in SetUp keeps the
    // test's body from running at all.
    if (!NobodyIds(uid_, gid_)) GTEST_SKIP() << "no user nobody";
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);  // whatever the umask, nobody may pass
  }

  // A file of nobody's with the given mode.
  fs::path OwnedFile(const fs::path& path, const std::string& content, mode_t mode) {
    // The unnamed stream closes at the end of the statement, so the content is on file before the
    // owner changes. The mode comes last, because one such as 0444 or 0000 would stop a user other
    // than root from opening the file to write it.
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_TRUE(GiveToNobody(path));
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }

  // The word struct is needed because the function stat hides the type of the same name. Links are
  // followed. On failure the caller gets a zeroed structure, so its own checks fail as well and do
  // not read stray values.
  static struct stat StatOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st;
  }

  uid_t uid_ = 0;
  gid_t gid_ = 0;
};
#endif

#ifndef _WIN32
// Runs a write in the child and explains a failure there.
int Report(bool ok, const std::string& error) {
  // The parent sees just the number returned, so the text of the failure goes to stderr, where it
  // can be read beside the failed expectation.
  if (ok) return 0;
  std::fprintf(stderr, "failed: %s\n", error.c_str());
  return 1;
}
#endif

TEST_F(AsNobodyTest, ReplacedFilesKeepTheirModeAndNewOnesFollowTheUmask) {
#ifdef _WIN32
  GTEST_SKIP() << "no user nobody and no POSIX modes on Windows";
#else
  enum class Op { Staged, Atomic, Backup };
  const struct {
    const char* name;
    Op op;
    mode_t umask;
    int existing;  // the target's mode, -1 when there is none
    // A target that exists keeps its mode whatever the umask is. A new one gets 0666 without the
    // umask's bits: 022 gives 0644, 002 gives 0664, 077 gives 0600. A new backup takes the
    // source's 0640 instead, even under umask 077, which would have cut it to 0600.
    mode_t expected;
  } cases[] = {
      {"read-only target", Op::Staged, 022, 0444, 0444},
      {"read-only target, single write", Op::Atomic, 022, 0444, 0444},
      {"target without any permission", Op::Staged, 022, 0000, 0000},
      {"0640 target", Op::Staged, 022, 0640, 0640},
      {"new file, umask 022", Op::Staged, 022, -1, 0644},
      {"new file, umask 002", Op::Staged, 002, -1, 0664},
      {"new file, umask 077", Op::Staged, 077, -1, 0600},
      {"new file, umask 077, single write", Op::Atomic, 077, -1, 0600},
      {"read-only backup", Op::Backup, 022, 0444, 0444},
      {"new backup takes the source's mode", Op::Backup, 077, -1, 0640},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder of its own for each case keeps the listing at the end exact. It belongs to nobody
    // because replacing a file by rename needs write permission on the folder, not on the file;
    // this is how a target with mode 0444 or even 0000 can be replaced.
    const fs::path folder = root_ / std::to_string(n++);
    fs::create_directory(folder);
    ASSERT_TRUE(GiveToNobody(folder));
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    const fs::path source = OwnedFile(folder / "source.jww", "new", 0640);
    const fs::path target = folder / "target.jww";
    if (c.existing >= 0) OwnedFile(target, "old", mode_t(c.existing));

    EXPECT_EQ(RunAsNobody([&] {
                // The umask is set in the child, so the test process and the cases that follow
                // keep their own.
                umask(c.umask);
                std::error_code error;
                bool ok = false;
                if (c.op == Op::Staged) {
                  TStagedWrites group;
                  ok = group.Stage(target, AsBytes("new"), {}, &error);
                  if (ok) {
                    // One file was staged, so the commit gives exactly one result and front() is
                    // valid. When Stage fails, its own reason stays in error and the commit is
                    // skipped.
                    error = group.Commit().front();
                    ok = !error;
                  }
                } else if (c.op == Op::Atomic) {
                  ok = WriteFileAtomic(target, AsBytes("new"), {}, &error);
                } else {
                  ok = CopyFileKeepTime(source, target, &error);
                }
                return Report(ok, SystemErrorText(error));
              }),
              0);
    const struct stat st = StatOf(target);
    // The mask removes the file type bits and keeps the permissions along with the set-id and
    // sticky bits, so none of those may appear either.
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    EXPECT_EQ(st.st_uid, uid_);
    chmod(target.c_str(), 0644);  // to read it back when not root
    EXPECT_EQ(ReadText(target), "new");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"source.jww", "target.jww"}));
  }
#endif
}

TEST_F(AsNobodyTest, FolderNobodyMayNotWriteToGivesPermissionDenied) {
#ifdef _WIN32
  GTEST_SKIP() << "no user nobody and no POSIX modes on Windows";
#else
  const fs::path source = OwnedFile(root_ / "source.jww", "new", 0644);
  const fs::path folder = root_ / "closed";
  fs::create_directory(folder);
  const fs::path old = folder / "old.jww";
  std::ofstream(old) << "old";
  ASSERT_EQ(chmod(old.c_str(), 0666), 0);  // the file may be written, its folder not
  // With the folder closed, no temporary file can be made in it. The existing file could still be
  // opened and overwritten in place, but the writes must not fall back to that, since a failure
  // halfway would destroy the old content. They have to report the refusal.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

  EXPECT_EQ(RunAsNobody([&] {
              // Counts the wrong answers over two targets and three ways of writing, so one run
              // reports each of the six that differs. The return value 0 means that each was
              // refused with the expected reason.
              int wrong = 0;
              for (const fs::path& dest : {old, folder / "new.jww"}) {
                std::error_code errors[3];
                TStagedWrites group;
                group.Stage(dest, AsBytes("new"), {}, &errors[0]);
                WriteFileAtomic(dest, AsBytes("new"), {}, &errors[1]);
                CopyFileKeepTime(source, dest, &errors[2]);
                for (const std::error_code& error : errors) {
                  const std::string e = SystemErrorText(error);
                  // The reasons alone are compared, and the calls' results are ignored: a write
                  // that succeeded would leave its error empty and be counted as wrong here.
                  if (e.find("Permission denied") != std::string::npos) continue;
                  std::fprintf(stderr, "%s: \"%s\"\n", dest.c_str(), e.c_str());
                  ++wrong;
                }
              }
              return wrong;
            }),
            0);
  EXPECT_EQ(ReadText(old), "old");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  EXPECT_EQ(names, std::set<std::string>{"old.jww"});
  chmod(folder.c_str(), 0755);  // so that the test's folder can be removed when not root
#endif
}

TEST_F(FileUtilTest, FullAndReadOnlyDisksGiveTheirReasonAndKeepTheTarget) {
#ifdef _WIN32
  GTEST_SKIP() << "no file system to mount on Windows";
#else
  const fs::path disk = root_ / "disk";
  test::SmallDisk small(disk);
  // Mounting needs rights that the test may not have, so its absence skips the test and does not
  // fail it.
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  const fs::path target = disk / "plan.jww";
  std::ofstream(target) << "old";
  const std::string big(256 * 1024, 'b');
  // The source of the copy lies outside the small disk, as 256 KiB would not fit there. That
  // leaves writing the destination as the step that fails.
  const fs::path big_source = Write("big.jww", big);

  // Run twice, first with the disk too small and then with it read-only. After each round the
  // target has to hold its old content and stand alone on the disk: a partial temporary file left
  // behind would go on taking up the little space there is.
  auto all_fail = [&](const char* reason) {
    std::error_code errors[3];
    TStagedWrites group;
    EXPECT_FALSE(group.Stage(target, AsBytes(big), {}, &errors[0]));
    EXPECT_FALSE(WriteFileAtomic(target, AsBytes(big), {}, &errors[1]));
    EXPECT_FALSE(CopyFileKeepTime(big_source, target, &errors[2]));
    for (const std::error_code& e : errors) EXPECT_EQ(SystemErrorText(e), reason);
    EXPECT_EQ(ReadText(target), "old");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(disk)) names.insert(e.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"plan.jww"});
  };
  all_fail("No space left on device");
  // Comes after the first round because the target has to be written while the disk still accepts
  // it.
  ASSERT_TRUE(small.MakeReadOnly());
  all_fail("Read-only file system");
#endif
}

// The space a small disk has left follows what is written on it; a full or read-only one
// still lets nothing be made by the check for new files, which leaves no file behind.
TEST_F(FileUtilTest, SpaceAndNewFilesOfASmallDisk) {
#ifdef _WIN32
  GTEST_SKIP() << "no file system to mount on Windows";
#else
  const fs::path disk = root_ / "disk";
  test::SmallDisk small(disk);
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  // Despite its name, used receives the space still left after the write, so the difference
  // between the two is what the file took.
  uint64_t empty = 0, used = 0;
  ASSERT_TRUE(AvailableSpace(disk, empty));
  EXPECT_LE(empty, 64u * 1024);
  EXPECT_GE(empty, 32u * 1024);
  EXPECT_TRUE(CanCreateFilesIn(disk));
  EXPECT_TRUE(fs::is_empty(disk));
  // The unnamed stream is closed at the end of the statement, so its bytes have reached the file
  // system when the space is asked for again.
  std::ofstream(disk / "plan.jww") << std::string(16 * 1024, 'p');
  ASSERT_TRUE(AvailableSpace(disk, used));
  EXPECT_EQ(empty - used, 16u * 1024);

  ASSERT_TRUE(small.MakeReadOnly());
  std::error_code error;
  EXPECT_FALSE(CanCreateFilesIn(disk, &error));
  EXPECT_EQ(ErrnoOf(error), EROFS);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(disk)) names.insert(e.path().filename());
  EXPECT_EQ(names, std::set<std::string>{"plan.jww"});
#endif
}

TEST_F(FileUtilTest, NewFilesAndSpaceOfAFolderThatIsNone) {
  const fs::path missing = root_ / "missing";
  // A recognisable start value shows that a failed query leaves the caller's variable alone, so
  // the result must be checked before the number is used.
  uint64_t bytes = 7;
  std::error_code error;
  EXPECT_FALSE(AvailableSpace(missing, bytes, &error));
  EXPECT_EQ(ErrnoOf(error), ENOENT);
  EXPECT_EQ(bytes, 7u);
  error.clear();
  EXPECT_FALSE(CanCreateFilesIn(missing, &error));
  EXPECT_EQ(ErrnoOf(error), ENOENT);
  // A file in the folder's place.
  Write("file", "x");
  error.clear();
  EXPECT_FALSE(CanCreateFilesIn(root_ / "file", &error));
  // Which reason the system gives for a file in a folder's place is left open; what counts is that
  // there is one.
  EXPECT_NE(ErrnoOf(error), 0);
  EXPECT_EQ(Entries(), std::set<std::string>{"file"});
  // The check works by really making a file, so the listing is compared again after a success,
  // when something could have been left behind.
  EXPECT_TRUE(CanCreateFilesIn(root_));
  EXPECT_EQ(Entries(), std::set<std::string>{"file"});
}

TEST_F(AsNobodyTest, NoNewFileInAFolderNobodyMayNotWriteTo) {
#ifdef _WIN32
  GTEST_SKIP() << "no user nobody and no POSIX modes on Windows";
#else
  const fs::path closed = root_ / "closed", open = root_ / "open";
  fs::create_directory(closed);
  fs::create_directory(open);
  std::ofstream(closed / "old.jww") << "old";
  ASSERT_EQ(chmod(closed.c_str(), 0555), 0);
  ASSERT_TRUE(GiveToNobody(open));
  EXPECT_EQ(RunAsNobody([&] {
              std::error_code error;
              // The closed folder must fail, and for want of permission. Code 1 stands for a wrong
              // answer there and 2 for the open folder being refused, so the failed expectation
              // tells which of the two went wrong.
              if (CanCreateFilesIn(closed, &error) || ErrnoOf(error) != EACCES) return 1;
              return CanCreateFilesIn(open) ? 0 : 2;
            }),
            0);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(closed)) names.insert(e.path().filename());
  EXPECT_EQ(names, std::set<std::string>{"old.jww"});
  EXPECT_TRUE(fs::is_empty(open));
  chmod(closed.c_str(), 0755);
#endif
}

// A plain POSIX rename silently replaces an existing file, which here would destroy a damaged file
// set aside earlier. A name already taken, by a file or by a folder, has to give EEXIST and leave
// both sides as they were, so that the caller can try the next name, such as "zumelto.dat.bad1".
TEST_F(FileUtilTest, RenameNoReplaceNeverTakesAnExistingName) {
  const fs::path from = Write("zumelto.dat", "damaged");
  Write("zumelto.dat.bad", "kept before");
  fs::create_directory(root_ / "folder.bad");
  for (const char* taken : {"zumelto.dat.bad", "folder.bad"}) {
    SCOPED_TRACE(taken);
    std::error_code error;
    EXPECT_FALSE(RenameNoReplace(from, root_ / taken, &error));
    EXPECT_EQ(ErrnoOf(error), EEXIST);
  }
  EXPECT_EQ(test::ReadText(from), "damaged");
  EXPECT_EQ(test::ReadText(root_ / "zumelto.dat.bad"), "kept before");
  EXPECT_TRUE(fs::is_empty(root_ / "folder.bad"));

  EXPECT_TRUE(RenameNoReplace(from, root_ / "zumelto.dat.bad1"));
  EXPECT_EQ(test::ReadText(root_ / "zumelto.dat.bad1"), "damaged");
  EXPECT_EQ(Entries(),
            (std::set<std::string>{"zumelto.dat.bad", "zumelto.dat.bad1", "folder.bad"}));
  std::error_code error;
  // The source was moved away just above, so the reason is the missing source; the free target
  // name must not be created.
  EXPECT_FALSE(RenameNoReplace(from, root_ / "again", &error));
  EXPECT_EQ(ErrnoOf(error), ENOENT);
}

// An error of the system's own kind gives its errno value. Those of other categories give 0 even
// though their codes are not zero: std::io_errc::stream has the value 1, which taken as an errno
// would pass for EPERM. A result of 0 therefore means either no error or one without an errno.
TEST(ErrnoOf, TheSystemsReasonsOnly) {
  EXPECT_EQ(ErrnoOf(std::make_error_code(std::errc::no_space_on_device)), ENOSPC);
  EXPECT_EQ(ErrnoOf(std::make_error_code(std::errc::permission_denied)), EACCES);
  EXPECT_EQ(ErrnoOf(NotRegularFileError()), 0);
  EXPECT_EQ(ErrnoOf(std::make_error_code(std::io_errc::stream)), 0);
  EXPECT_EQ(ErrnoOf({}), 0);
}

// Names of the user's own files that look like a temporary file of the writes but are
// none: the clean-up of leftovers must never take them.
constexpr std::u16string_view kLookAlikes[] = {
    u"notes.tmp-backup",
    u"thesis.tmp-final2",
    u"data.tmp-2024v1",
    u"plan.jww.tmp-abc123",  // what the writes named their files before
    u".zumelto.tmp-abcdef",  // and what they named those of long targets
    u".zumelto-plan.jww.tmp-abc12",
    u".zumelto-plan.jww.tmp-abc1234",
    u".zumelto-plan.jww.tmp-abc12!",
    u".zumelto-plan.jww.tmp-abc_ef",
    u".zumelto-plan.jww.tmp-abcdé1",
    u"zumelto-plan.jww.tmp-abc123",
    u".Zumelto-plan.jww.tmp-abc123",
    u".zumelto-plan.jww.TMP-abc123",
    u".zumelto-plan.jww-tmp-abc123",
    u".zumelto-.tmp-abc123",  // no target's name
    u".zumelto.lock",
    u".zumelto-probe-abc123",
};

// A name has to start with ".zumelto-", end in ".tmp-" and exactly six ASCII letters or digits,
// and have at least one character in between. The ending is taken from the end of the name: in
// ".zumelto-.tmp-abc123.tmp-abcdef" the target is ".tmp-abc123", while ".zumelto-.tmp-abcdef" is
// prefix and ending with nothing between them.
TEST(StagingTempName, OnlyTheNamesTheWritesGive) {
  const struct {
    std::u16string name;
    bool temp;
  } cases[] = {
      {u".zumelto-plan.jww.tmp-Ab3dE9", true},
      {u".zumelto-平面図.jww.tmp-Zz09aA", true},
      {u".zumelto-x.tmp-000000", true},
      {u".zumelto-.tmp-abc123.tmp-abcdef", true},  // a target named ".tmp-abc123"
      {u".zumelto-.tmp-abcdef", false},
      {u".zumelto-", false},
      {u"plan.jww", false},
      {u"plan.tmp", false},
      {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsStagingTempName(c.name), c.temp) << ToPath(c.name);
  for (std::u16string_view name : kLookAlikes)
    EXPECT_FALSE(IsStagingTempName(name)) << ToPath(name);
}

// The first n characters (code points) of s.
std::u16string FirstChars(std::u16string_view s, size_t n) {
  size_t at = 0;
  // A high surrogate opens a pair of two units, anything else is one unit. For "😀a" and n = 1 the
  // loop stops at 2, so the pair is not cut in half. It also stops at the end of s, so a larger n
  // gives the whole text.
  for (; n > 0 && at < s.size(); --n) at += s[at] >= 0xD800 && s[at] <= 0xDBFF ? 2 : 1;
  return std::u16string(s.substr(0, at));
}

std::u16string Repeat(std::u16string_view s, size_t n) {
  std::u16string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

#ifdef _WIN32
// Whether folder holds a name of 200 three-byte characters as it is: NTFS does, a
// Windows program under wine on a POSIX file system (255 bytes a name) does not.
bool HoldsLongWideNames(const fs::path& folder) {
  // 200 characters are 200 units for NTFS but 600 bytes in UTF-8, well past the 255 bytes of a
  // POSIX name. Where the limit counts bytes, the name cannot come back from the listing as it was
  // given.
  const fs::path name = ToPath(Repeat(u"図", 200));
  { std::ofstream(folder / name) << "x"; }
  bool held = false;
  for (const auto& e : fs::directory_iterator(folder)) held |= e.path().filename() == name;
  std::error_code ec;
  // Takes an error code because the file may not exist under this name, which must not throw here.
  fs::remove(folder / name, ec);
  return held;
}
#endif

TEST_F(FileUtilTest, TempNamesOfLongTargetsAreCutToFitAtAWholeCharacter) {
  // A file name holds 255 bytes on POSIX (UTF-8: "図" takes 3, "😀" 4) and 255 UTF-16
  // units on Windows ("😀" takes 2); the temporary name adds 20 to the target's.
  const struct {
    const char* what;
    std::u16string target;
    // 255 - 20 leaves 235 bytes. "図" fits 78 times (234 bytes) and "😀" 58 times (232). With a
    // letter in front, 1 + 58 * 4 = 233 bytes make 59 characters, and one more emoji would need
    // 237. A cut at exactly 235 bytes would split a character in these rows.
    size_t posix_kept;    // characters of the target's name in its temporary file's name
    // Counted in units, 235 holds 117 emoji (234 units), or the letter and 117 emoji (1 + 234 =
    // 235 units), which makes 118 characters. The 85 kanji are 85 units and are kept whole.
    size_t windows_kept;  // the same on Windows
  } cases[] = {
      {"short", u"plan.jww", 8, 8},
      {"as long as fits", Repeat(u"n", 235), 235, 235},
      {"one too many", Repeat(u"n", 236), 235, 235},
      {"250 letters", Repeat(u"n", 250), 235, 235},
      {"3-byte characters", Repeat(u"図", 85), 78, 85},
      {"4-byte characters", Repeat(u"😀", 127), 58, 117},
      {"4-byte characters after a letter", u"a" + Repeat(u"😀", 126), 59, 118},
  };
#ifdef _WIN32
  const bool wide = HoldsLongWideNames(root_);
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    // Rows whose two counts agree hold under either limit and still run; the others would measure
    // the file system underneath and not the cut.
    if (!wide && c.windows_kept != c.posix_kept) {
      std::cerr << c.what << ": skipped, this file system keeps names shorter than NTFS\n";
      continue;
    }
#endif
    // The temporary file exists while its bytes are written: its name is seen then.
    std::vector<fs::path> seen;
    // The writer uses its turn to list the folder, then returns false so that nothing is staged.
    // This is the one moment at which the temporary file can be seen under its name without a
    // commit.
    auto look = [&](ByteSink&) {
      for (const auto& e : fs::directory_iterator(root_)) seen.push_back(e.path().filename());
      return false;
    };
    std::error_code error;
    EXPECT_FALSE(TStagedWrites().Stage(root_ / ToPath(c.target), look, {}, &error));
    EXPECT_EQ(SystemErrorText(error), "");
    ASSERT_EQ(seen.size(), 1u);
    const std::u16string name = FromPath(seen[0]);
    EXPECT_LE(seen[0].native().size(), 255u);
    EXPECT_TRUE(IsStagingTempName(name));
#ifdef _WIN32
    const size_t kept = c.windows_kept;
#else
    const size_t kept = c.posix_kept;
#endif
    // The last six characters differ from file to file, so they are taken off before the
    // comparison; IsStagingTempName has already checked their form.
    EXPECT_EQ(name.substr(0, name.size() - 6),
              u".zumelto-" + FirstChars(c.target, kept) + u".tmp-");
    EXPECT_TRUE(fs::is_empty(root_));
  }
}

TEST_F(FileUtilTest, LeftoversOfAKilledRunAreRemoved) {
#ifdef _WIN32
  GTEST_SKIP() << "the killed run is made with fork()";
#else
  // A run that dies with files staged leaves their temporary files.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TStagedWrites group;
    // The second target's 250 letters get a shortened temporary name, so the clean-up is also
    // tested on a name that no longer holds the whole target.
    const bool ok = group.Stage(root_ / "plan.jww", AsBytes("new")) &&
                    group.Stage(root_ / std::string(250, 'n'), AsBytes("new"));
    _exit(ok ? 0 : 1);  // no destructors: as if killed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(Entries().size(), 2u);

  Write("plan.jww", "mine");
  // Lacks the prefix and has three characters at the end, so it counts as the user's own file and
  // has to survive.
  Write("plan.jww.tmp-abc", "mine");
  EXPECT_EQ(RemoveStagingLeftovers(root_), 2u);
  EXPECT_EQ(Entries(), (std::set<std::string>{"plan.jww", "plan.jww.tmp-abc"}));
  EXPECT_EQ(ReadText(root_ / "plan.jww"), "mine");
  EXPECT_EQ(RemoveStagingLeftovers(root_ / "missing"), 0u);
#endif
}

TEST_F(FileUtilTest, OnlyLeftoversAreRemovedNotWhatLooksLikeThem) {
  // Collects the names as UTF-16, since one of the look-alikes has a letter outside ASCII that a
  // narrow string could lose on Windows.
  const auto names = [](const fs::path& folder) {
    std::set<std::u16string> found;
    for (const auto& e : fs::directory_iterator(folder))
      found.insert(FromPath(e.path().filename()));
    return found;
  };
  for (std::u16string_view name : kLookAlikes) Write(ToPath(name), "mine");
  // The right name on a folder, on a second name of the user's drawing, on a link and on
  // a file in a subfolder: none is a leftover of this folder.
  fs::create_directories(root_ / ".zumelto-folder.jww.tmp-abc123");
  const fs::path drawing = Write("plan.jww", "mine");
  fs::create_hard_link(drawing, root_ / ".zumelto-hard.jww.tmp-abc123");
  fs::create_directories(root_ / "sub");
  const fs::path inner = Write(fs::path("sub") / ".zumelto-inner.jww.tmp-abc123", "partial");
#ifndef _WIN32  // std::filesystem makes no symbolic links on Windows (MinGW)
  const fs::path elsewhere = Write(fs::path("sub") / "elsewhere.jww", "mine");
  fs::create_symlink(elsewhere, root_ / ".zumelto-link.jww.tmp-abc123");
#endif
  // Read from the disk and not taken from the list above: where letter case is folded,
  // ".Zumelto-plan.jww.tmp-abc123" and ".zumelto-plan.jww.TMP-abc123" are one file. Everything
  // present at this point has to be there after the clean-up.
  const std::set<std::u16string> users = names(root_);
  // The one leftover, named unlike the look-alikes also where letter case is folded.
  Write(".zumelto-left.jww.tmp-abc123", "partial");

  // One removal, although the hard link and the file in "sub" fit the pattern too. A fitting name
  // is thus not enough: the clean-up also looks at the kind of entry and at its number of names,
  // and it does not go into subfolders.
  EXPECT_EQ(RemoveStagingLeftovers(root_), 1u);
  EXPECT_EQ(names(root_), users);
  EXPECT_EQ(ReadText(drawing), "mine");
  EXPECT_EQ(ReadText(inner), "partial");
#ifndef _WIN32
  EXPECT_EQ(ReadText(elsewhere), "mine");
#endif
}

TEST_F(FileUtilTest, FolderReachedThroughALinkIsNotCleaned) {
#ifdef _WIN32
  GTEST_SKIP() << "std::filesystem makes no symbolic links on Windows (MinGW)";
#else
  const fs::path real = root_ / "real";
  fs::create_directory(real);
  const fs::path leftover = real / ".zumelto-plan.jww.tmp-abc123";
  std::ofstream(leftover) << "partial";
  fs::create_directory_symlink(real, root_ / "linked");
  // A trailing separator or "." would have the link followed were it not taken off.
  for (const char* spelling : {"linked", "linked/", "linked//", "linked/.", "linked/./"}) {
    EXPECT_EQ(RemoveStagingLeftovers(root_ / spelling), 0u) << spelling;
    EXPECT_TRUE(fs::exists(leftover)) << spelling;
  }
  // The same "." on the real folder is accepted, so the spelling is not what is refused but the
  // link found once it is taken off.
  EXPECT_EQ(RemoveStagingLeftovers(real / "."), 1u);  // the folder itself is cleaned
  EXPECT_FALSE(fs::exists(leftover));
#endif
}

TEST_F(AsNobodyTest, LeftoversOfAnotherUserStay) {
#ifdef _WIN32
  GTEST_SKIP() << "no user nobody, and files' owners are not compared on Windows";
#else
  // Without root the test could not make files of two owners, and both would count as the caller's
  // own.
  if (geteuid() != 0) GTEST_SKIP() << "files of two users need root to make them";
  // In nobody's own folder nobody may remove any file: only its owner keeps root's.
  const fs::path folder = root_ / "out";
  fs::create_directory(folder);
  ASSERT_TRUE(GiveToNobody(folder));
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  const fs::path roots = folder / ".zumelto-plan.jww.tmp-abc123";
  std::ofstream(roots) << "root's";
  const fs::path nobodys = folder / ".zumelto-plan.jws.tmp-abc123";
  std::ofstream(nobodys) << "nobody's";
  ASSERT_TRUE(GiveToNobody(nobodys));

  // The number of files removed comes back as the child's result. Nobody owns the folder and could
  // delete either file, so 1 shows that the owner was compared and root's file was passed over.
  EXPECT_EQ(RunAsNobody([&] { return int(RemoveStagingLeftovers(folder)); }), 1);
  EXPECT_TRUE(fs::exists(roots));
  EXPECT_FALSE(fs::exists(nobodys));
#endif
}

TEST_F(FileUtilTest, OneFolderLockAtATime) {
  fs::create_directory(root_ / "out");
#ifndef _WIN32  // std::filesystem makes no symbolic links on Windows (MinGW)
  fs::create_directory_symlink(root_ / "out", root_ / "link");
#endif
  // Two objects in one process exclude each other, so the lock is held by the object and not by
  // the process. Code that already holds a folder must not lock it again through another object.
  TFolderLock first, second;
  ASSERT_TRUE(first.Lock(root_ / "out"));
  EXPECT_TRUE(first.Locked());
  // Another lock of the same folder, however spelled, waits for none and fails.
  for (const fs::path& spelling : {root_ / "out",
#ifndef _WIN32
                                   root_ / "link",
#endif
                                   root_ / "out" / ""}) {
    std::error_code error;
    EXPECT_FALSE(second.Lock(spelling, &error)) << spelling;
    // A folder held by another is reported through Busy() with the error left empty, which lets a
    // caller tell "in use" from "cannot be locked".
    EXPECT_TRUE(second.Busy());
    EXPECT_FALSE(second.Locked());
    EXPECT_EQ(SystemErrorText(error), "");
    EXPECT_FALSE(error);
  }
  // The lock goes over to the new object without being let go in between, so second still fails
  // until moved unlocks. The object moved from holds nothing and is used again further down.
  TFolderLock moved(std::move(first));
  EXPECT_FALSE(first.Locked());
  EXPECT_FALSE(second.Lock(root_ / "out"));
  moved.Unlock();
  EXPECT_TRUE(second.Lock(root_ / "out"));
  EXPECT_FALSE(second.Busy());

  // A folder that cannot be locked is not busy: it gives its reason.
  const fs::path file = Write("file", "x");
  const struct {
    fs::path folder;
    const char* reason;
  } failures[] = {{root_ / "missing", "No such file or directory"}, {file, "Not a directory"}};
  for (const auto& f : failures) {
    std::error_code error;
    EXPECT_FALSE(first.Lock(f.folder, &error));
    EXPECT_FALSE(first.Busy());
    EXPECT_EQ(SystemErrorText(error), f.reason);
  }
}

TEST_F(FileUtilTest, FolderLockOfAnotherProcessEndsWithIt) {
#ifdef _WIN32
  GTEST_SKIP() << "the other process is made with fork()";
#else
  // The pipe tells the parent when the child has tried to take the lock. Without it the parent
  // could ask first, get the lock itself and see no conflict.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TFolderLock lock;
    const char locked = lock.Lock(root_) ? 1 : 0;
    if (write(pipe_fds[1], &locked, 1) != 1) _exit(1);
    // The child stays alive with the lock held until the parent kills it, so the lock cannot end
    // through a destructor.
    for (;;) pause();
  }
  // With the parent's own writing end closed, the read below returns 0 if the child dies early,
  // where it would otherwise wait for ever.
  close(pipe_fds[1]);
  char locked = 0;
  ASSERT_EQ(read(pipe_fds[0], &locked, 1), 1);
  close(pipe_fds[0]);
  EXPECT_EQ(locked, 1);

  TFolderLock mine;
  EXPECT_FALSE(mine.Lock(root_));
  EXPECT_TRUE(mine.Busy());
  ASSERT_EQ(kill(child, SIGKILL), 0);
  // Waiting until the child has ended matters: kill only sends the signal, and the lock might
  // still be held when the next line asks for it.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(mine.Lock(root_));
  EXPECT_FALSE(mine.Busy());
#endif
}

TEST_F(FileUtilTest, FileIdentityAndSameFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "needs links, and letter case that counts; the Windows spellings are "
                  "tested below";
#else
  fs::create_directories(root_ / "a" / "sub");
  fs::create_directory(root_ / "A");
  fs::create_directory(root_ / "b");
  fs::create_directory_symlink(root_ / "a", root_ / "la");
  const fs::path file = Write("file", "x");
  fs::create_hard_link(file, root_ / "hard");

  TFileIdentity id_file, id_hard, id_a;
  ASSERT_TRUE(GetFileIdentity(file, id_file));
  ASSERT_TRUE(GetFileIdentity(root_ / "hard", id_hard));
  ASSERT_TRUE(GetFileIdentity(root_ / "a", id_a));
  EXPECT_EQ(id_file, id_hard);
  EXPECT_NE(id_file, id_a);
  EXPECT_FALSE(GetFileIdentity(root_ / "missing", id_a));

  // A relative spelling of the same root, so the comparison has to resolve against the current
  // folder.
  const fs::path a = root_ / "a", relative_root = fs::relative(root_);
  // Folders that exist are the same when they lead to one place, through links, "." or ".." alike.
  // Where a folder is missing there is nothing to look up, so the absolute paths are compared as
  // text after "x/.." and a trailing separator are resolved, and letter case counts.
  const struct {
    fs::path x, y;
    bool same;
  } cases[] = {
      {a, a, true},
      {a, a / "", true},
      {a, a / "." / "", true},
      {a, a / "sub" / "..", true},
      {a, root_ / "la", true},
      {a, root_ / "la" / "", true},
      {a, relative_root / "a", true},
      {root_ / "la" / "sub" / "..", a, true},
      {a, root_ / "A", false},  // letter case counts here
      {a, root_ / "b", false},
      {a, a / "sub", false},
      {root_ / "missing", root_ / "missing" / "", true},
      {root_ / "missing", relative_root / "x" / ".." / "missing", true},
      {root_ / "missing", root_ / "MISSING", false},
      {root_ / "missing", a, false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameFolder(c.x, c.y), c.same) << c.x << " " << c.y;

  // A folder mounted a second time elsewhere is still the same folder.
  const fs::path bound = root_ / "bound";
  fs::create_directory(bound);
  // The bind mount needs root and may be refused even then; this part is then passed over without
  // a skip. It covers a case that no comparison of resolved paths could find, since the two paths
  // differ and no link is involved.
  if (geteuid() == 0 && mount(a.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) == 0) {
    EXPECT_TRUE(SameFolder(a, bound));
    EXPECT_FALSE(SameFolder(root_ / "b", bound));
    // The mount has to go before the test's folder is removed, or the removal would reach the
    // content of "a" through it. Detaching works even if the mount is still in use.
    umount2(bound.c_str(), MNT_DETACH);
  }
#endif
}

// A read-only target is replaced whole by each of the writes and stays read-only; the
// backup copy keeps the source's last-write time. (As root on POSIX, as any user on Windows.)
TEST_F(FileUtilTest, ReadOnlyTargetIsReplacedAndStaysReadOnly) {
  const fs::path target = Write("plan.jww", "old");
  const fs::path source = Write("source.jww", "copied");
  const auto read_only = [](const fs::path& p) {
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  };
  const auto is_read_only = [](const fs::path& p) {
    return (fs::status(p).permissions() & fs::perms::owner_write) == fs::perms::none;
  };
  read_only(target);
  ASSERT_TRUE(is_read_only(target));

  std::error_code error;
  // The three writes follow one another on the same target, each starting from the read-only state
  // the one before has left, so a write that lost the attribute would be noticed at once.
  ASSERT_TRUE(WriteFileAtomic(target, AsBytes(std::string("atomic")), {}, &error))
      << SystemErrorText(error);
  EXPECT_EQ(ReadText(target), "atomic");
  EXPECT_TRUE(is_read_only(target));

  TStagedWrites group;
  ASSERT_TRUE(group.Stage(target, AsBytes(std::string("staged")), {}, &error))
      << SystemErrorText(error);
  EXPECT_EQ(Oks(group.Commit()), std::vector<bool>{true});
  EXPECT_EQ(ReadText(target), "staged");
  EXPECT_TRUE(is_read_only(target));

  // Sets the source's write time far from now, so that a copy which simply got the current time
  // could not match by chance.
  SetTimes(source, {1000000000, 0}, {1200000000, 0});
  ASSERT_TRUE(CopyFileKeepTime(source, target, &error)) << SystemErrorText(error);
  EXPECT_EQ(ReadText(target), "copied");
  EXPECT_TRUE(is_read_only(target));
  EXPECT_EQ(fs::last_write_time(target), fs::last_write_time(source));
  EXPECT_EQ(Entries(), (std::set<std::string>{"plan.jww", "source.jww"})) << "no temporary file";
  // Windows refuses to delete a read-only file, so the attribute is taken off for the removal of
  // the test's folder.
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
}

// Windows spellings of one folder: letter case, "\" or "/" or both, a trailing separator,
// "." and "..". Files and folders are told apart by volume and file index.
TEST_F(FileUtilTest, WindowsSpellingsNameOneFolder) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows spellings; POSIX ones are tested above";
#else
  fs::create_directories(root_ / L"図面" / L"sub");
  fs::create_directory(root_ / L"other");
  const fs::path folder = root_ / L"図面";
  const std::wstring text = folder.native();
  std::wstring upper = text, slashes = text;
  for (wchar_t& c : upper) c = wchar_t(std::towupper(c));
  for (wchar_t& c : slashes)
    if (c == L'\\') c = L'/';
  // Built from the text and not with operator /, so that the mixed separators, the letter case and
  // the ".." reach the functions exactly as spelled here.
  const fs::path spellings[] = {
      fs::path(text + L"\\"),
      fs::path(upper),
      fs::path(slashes),
      fs::path(slashes + L"\\sub\\.."),
      fs::path(text + L"/sub/../."),
      fs::path(upper + L"\\SUB\\..\\"),
  };
  TFileIdentity id, other;
  ASSERT_TRUE(GetFileIdentity(folder, id));
  for (const fs::path& p : spellings) {
    EXPECT_TRUE(SameFolder(folder, p)) << p;
    // The identity is read anew through each spelling; && keeps a value left in other by the
    // spelling before from being compared when the call fails.
    EXPECT_TRUE(GetFileIdentity(p, other) && other == id) << p;
  }
  EXPECT_FALSE(SameFolder(folder, root_ / L"other"));
  EXPECT_FALSE(SameFolder(folder, folder / L"sub"));
  // Folders that do not exist compare by their text, letter case folded as Windows folds it.
  EXPECT_TRUE(SameFolder(root_ / L"missing\\Ａ", fs::path(upper + L"\\..\\MISSING/ａ\\")));
  EXPECT_FALSE(SameFolder(root_ / L"missing", root_ / L"missing2"));

  const fs::path file = Write(L"平面図.jww", "x");
  TFileIdentity file_id, file_id2;
  ASSERT_TRUE(GetFileIdentity(file, file_id));
  ASSERT_TRUE(GetFileIdentity(fs::path(upper + L"/../平面図.JWW"), file_id2));
  EXPECT_EQ(file_id, file_id2);
  EXPECT_NE(file_id, id);

  // The lock of one folder holds against each spelling of it.
  TFolderLock first;
  ASSERT_TRUE(first.Lock(folder));
  for (const fs::path& p : spellings) {
    // A fresh object for each spelling, so that Busy() cannot be a leftover of the attempt before.
    TFolderLock second;
    EXPECT_FALSE(second.Lock(p)) << p;
    EXPECT_TRUE(second.Busy()) << p;
  }
  first.Unlock();
  TFolderLock again;
  // After the unlock another spelling can take the folder, which shows that the failures above
  // came from the lock and not from the way the path was written.
  EXPECT_TRUE(again.Lock(fs::path(upper)));
#endif
}

}  // namespace
}  // namespace zumelto
