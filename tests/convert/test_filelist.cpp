// File list logic: version and memo per file type, the six filters over a folder, the
// sort rule and the texts the list shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "app/wording.h"
#include "archive/jwsdata.h"
#include "convert/filelist.h"
#include "support/detailwords.h"
#include "support/files.h"
#include "support/jwwbuilder.h"
#include "support/nobody.h"
#include "support/readheader.h"
#include "support/tempdir.h"
#include "util/encoding.h"
#include "util/filebuf.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes Drawing(int ver, const std::u16string& memo, int opt = 0) {
  JwwHeaderTables t;
  SizeHeaderTables(t);
  t.Enthd.strMemo = memo;
  test::JwwBuilder b(ver, opt);
  b.Header(t).Count(0).DefCount(0);
  return b.bytes();
}

// Lays out a figure header by hand: the signature padded with dots to 200 bytes, the version in
// the next four, then zeros to 30 bytes past the header. Those extra bytes let a test cut the file
// at the header's end and still have a longer original to compare with.
Bytes Figure(int ver) {
  Bytes b = StrToAnsiBytes(u"JwsData");
  b.resize(200, '.');
  // Lowest byte first: 420 is 0x01A4, so bytes 200 to 203 become A4 01 00 00.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(ver >> (8 * i)));
  b.resize(kJwsHeaderBytes + 30, 0);  // header, then a figure body
  return b;
}

// Builds a DOS file of 200-byte blocks. The first block holds the id at offset 0 and two comment
// texts at 40 and 72, with zeros between them. Nothing checks lengths: `c1` has 32 bytes before
// `c2` overwrites its tail, and `blocks` must be at least 1 because the fill starts at byte 200.
Bytes Legacy(const char* id, const std::u16string& c1, const std::u16string& c2, int blocks) {
  Bytes b(200 * blocks, 0);
  for (auto [off, text] :
       {std::pair<size_t, std::u16string>{0, FromUtf8(id)}, {40, c1}, {72, c2}}) {
    Bytes s = StrToAnsiBytes(text);
    std::copy(s.begin(), s.end(), b.begin() + off);
  }
  std::fill(b.begin() + 200, b.end(), '0');
  return b;
}
// Four blocks make 800 bytes, so the 600-byte cut.jwc below lacks exactly the last block. The two
// comments are shown joined with their space removed: 平面 図 and A-1 give 平面図A-1.
Bytes Jwc() { return Legacy("jw_cad(c)data.......", u"平面 図", u"A-1", 4); }
Bytes Jwk() { return Legacy("jw_cad(c)sym........", u"部品", u"", 2); }

// What the full readers give for a file, by the same extension rule.
TFileInfo ReadersSay(const fs::path& p) {
  TFileInfo info;
  Bytes bytes;
  uint64_t size = 0;
  // An unreadable file gives an empty version and memo, the same as a header that does not parse.
  if (!ReadFileBytes(p, bytes, size)) return info;
  const std::u16string ext = GetLowerExt(FromPath(p.filename()));
  test::HeaderRead h;
  if (IsDrawingGroupExt(ext))
    h = test::ReadDrawingHeader(bytes);
  else if (ext == u".jws")
    h = test::ReadFigureHeader(bytes);
  // A header cut short leaves both texts empty rather than half filled. The memo is cleaned here
  // because the list shows it on one line; `Result` stays at its default, so this value serves to
  // compare texts and not reasons.
  if (h.ok) info = {IntToText(h.version), DelSpaces(DelLineMarks(h.memo)), {}};
  return info;
}

// Compares as UTF-8 so that a failure prints legible text. `Result` is not looked at; callers that
// care about the reason check it themselves.
void ExpectInfo(const TFileInfo& got, const std::u16string& version, const std::u16string& memo,
                const std::string& what) {
  EXPECT_EQ(ToUtf8(got.Version), ToUtf8(version)) << what;
  EXPECT_EQ(ToUtf8(got.Memo), ToUtf8(memo)) << what;
}

TEST(FileList, DrawingGroupExtensions) {
  // The numbered backups behave like a text range from .bk1 to .bk9, not like a parsed number:
  // .bk10 and .bk5x sort inside it, while .bk0 sorts before and .bk9x and .bka sort after. The
  // names passed in are already in lower case.
  for (const char16_t* ext :
       {u".jww", u".bak", u".jw$", u".bk1", u".bk5", u".bk9", u".bk10", u".bk5x"})
    EXPECT_TRUE(IsDrawingGroupExt(ext)) << ToUtf8(ext);
  for (const char16_t* ext : {u".bk0", u".bka", u".bk9x", u".bk", u".jws", u".jw", u""})
    EXPECT_FALSE(IsDrawingGroupExt(ext)) << ToUtf8(ext);
}

TEST(FileList, GetFileInfoByTypeAndDamage) {
  test::TempDir dir;
  // The memo carries a real line break, a ^m mark, a space and a backslash-n mark, and all four
  // must vanish from the shown text.
  const Bytes drawing = Drawing(600, u"1階\r\n平面^m 図\\n");
  const std::u16string memo = u"1階平面図";
  const Bytes figure = Figure(420), jwc = Jwc();
  // The content must suit the extension: drawing bytes named .jws, or .jwc bytes named .jwk, are
  // NotDrawing, while a right start that ends too early is Damaged. Age counts too: a figure of
  // version 229 is refused, yet a drawing of version 220 is read.
  struct Case {
    const char* name;
    Bytes bytes;
    std::u16string version, memo;
    TReason reason;  // why no version is shown (None: read, or not a kind that is read)
  } cases[] = {
      {"a.jww", drawing, u"600", memo, TReason::None},
      {"a.JWW", drawing, u"600", memo, TReason::None},
      {"a.bak", drawing, u"600", memo, TReason::None},
      {"a.jw$", drawing, u"600", memo, TReason::None},
      {"a.bk1", drawing, u"600", memo, TReason::None},
      {"a.bk9", drawing, u"600", memo, TReason::None},
      {"a.bk10", drawing, u"600", memo, TReason::None},
      {"a.bk0", drawing, u"", u"", TReason::None},
      {"a.txt", drawing, u"", u"", TReason::None},
      {"old.jww", Drawing(220, u"古い"), u"220", u"古い", TReason::None},
      {"unicode.jww", Drawing(700, u"ユニ\u2460", 0x20), u"700", u"ユニ\u2460", TReason::None},
      {"text.bak", Bytes(5000, 'x'), u"", u"", TReason::NotDrawing},
      {"empty.jww", {}, u"", u"", TReason::NotDrawing},
      {"cut.jww", Bytes(drawing.begin(), drawing.begin() + 600), u"", u"", TReason::Damaged},
      {"b.jws", figure, u"420", u"", TReason::None},
      {"b.JWS", Figure(700), u"700", u"", TReason::None},
      {"old.jws", Figure(229), u"", u"", TReason::NotDrawing},
      {"cut.jws", Bytes(figure.begin(), figure.begin() + kJwsHeaderBytes - 1), u"", u"",
       TReason::Damaged},
      {"drawing.jws", drawing, u"", u"", TReason::NotDrawing},
      {"c.jwc", jwc, u"DOS", u"平面図A-1", TReason::None},
      {"cut.jwc", Bytes(jwc.begin(), jwc.begin() + 600), u"", u"", TReason::Damaged},
      {"k.jwk", Jwk(), u"DOS", u"部品", TReason::None},
      {"c.jwk", jwc, u"", u"", TReason::NotDrawing},
  };
  // One reader serves all the cases in turn, so a version or memo left over from the file before
  // would show up in the cases that expect empty texts.
  TFileInfoReader reader;
  for (const Case& c : cases) {
    // Each file is read straight after it is written. This matters where the file system ignores
    // case: b.JWS then replaces b.jws, which has been checked by that time.
    const fs::path p = dir.Write(c.name, c.bytes);
    const TFileInfo info = reader.GetFileInfo(p);
    ExpectInfo(info, c.version, c.memo, c.name);
    EXPECT_EQ(info.Result.Reason, c.reason) << c.name << " " << test::Words(info.Result.Detail);
  }
  ExpectInfo(GetFileInfo(dir.path() / "missing.jww"), u"", u"", "missing");
  EXPECT_EQ(GetFileInfo(dir.path() / "missing.jww").Result.Reason, TReason::Unreadable);
  ExpectInfo(GetFileInfo(dir.path()), u"", u"", "folder");
}

// The header-only read agrees with the full readers wherever a drawing is cut, and with
// memos and names long enough to need more than the first read.
TEST(FileList, DrawingInfoMatchesTheReaders) {
  test::TempDir dir;
  JwwHeaderTables t;
  SizeHeaderTables(t);
  // This memo has no spaces or line marks, so cleaning leaves it unchanged and the last check can
  // compare it with the source text directly.
  t.Enthd.strMemo = std::u16string(30000, u'図');
  for (auto& l : t.EntLay) l.aStrLayName = std::u16string(200, u'L');
  test::JwwBuilder b(600);
  b.Header(t).Count(0).DefCount(0);
  const Bytes big = b.bytes();
  const Bytes small = Drawing(420, u"メモ"), unicode = Drawing(700, u"ユニ", 0x20);
  std::vector<std::pair<std::string, Bytes>> files;
  for (const Bytes* src : {&small, &unicode, &big}) {
    // The cuts fall at the very start, at each quarter, and just before the end, where the counts
    // after the header are lost. Size and cut form the file name, so a failure message tells which
    // cut it was.
    const size_t n = src->size();
    for (size_t cut :
         {size_t(11), size_t(12), size_t(40), n / 4, n / 2, n * 3 / 4, n - 9, n - 8, n})
      files.emplace_back(std::to_string(src->size()) + "-" + std::to_string(cut) + ".jww",
                         Bytes(src->begin(), src->begin() + cut));
  }
  TFileInfoReader reader;
  for (const auto& [name, bytes] : files) {
    const fs::path p = dir.Write(name, bytes);
    const TFileInfo want = ReadersSay(p);
    ExpectInfo(reader.GetFileInfo(p), want.Version, want.Memo, name);
  }
  // Agreement alone would also hold if both sides returned nothing, so the uncut big file is
  // checked against the memo that went into it.
  EXPECT_EQ(reader
                .GetFileInfo(dir.path() / (std::to_string(big.size()) + "-" +
                                           std::to_string(big.size()) + ".jww"))
                .Memo,
            t.Enthd.strMemo);
}

TEST(FileList, CorpusFilesShowWhatTheReadersRead) {
  const fs::path corpus = ZUMELTO_CORPUS_DIR;
  // A checkout without the corpus skips the test instead of failing it.
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus";
  TFileInfoReader reader;
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::u16string ext = GetLowerExt(FromPath(entry.path().filename()));
    if (ext != u".jww" && ext != u".jws") continue;
    const TFileInfo want = ReadersSay(entry.path());
    // Without this, a file that neither side can read would pass as a match of two empty texts.
    EXPECT_FALSE(want.Version.empty()) << entry.path();
    ExpectInfo(reader.GetFileInfo(entry.path()), want.Version, want.Memo, entry.path().string());
    ++seen;
  }
  // Catches a corpus folder that exists but holds no drawing or figure, where the loop would check
  // nothing.
  EXPECT_GT(seen, 0);
}

TEST(FileList, ListFolderWithEachFilter) {
  test::TempDir dir;
  dir.Write("a.jww", Drawing(600, u"1階\r\n平面"));
  dir.Write("b.JWS", Figure(420));
  dir.Write("c.jwc", Jwc());
  dir.Write("d.txt", {'h', 'i'});
  dir.Write("e.jwk", Jwk());
  dir.Write("noext", {});
  // A folder with a drawing's extension must not appear under any filter, nor count in the total
  // of 6 at the end.
  fs::create_directory(dir.path() / "sub.jww");

  // Sorts the names because a folder gives its entries in no fixed order.
  auto names = [&](int type) {
    std::vector<std::string> out;
    for (const TFileRow& r : ListFolder(dir.path(), type)) out.push_back(ToUtf8(r.Name));
    std::sort(out.begin(), out.end());
    return out;
  };
  using V = std::vector<std::string>;
  const V all{"a.jww", "b.JWS", "c.jwc", "d.txt", "e.jwk", "noext"};
  EXPECT_EQ(names(0), all);
  EXPECT_EQ(names(1), (V{"a.jww", "b.JWS", "c.jwc", "e.jwk"}));
  EXPECT_EQ(names(2), V{"a.jww"});
  EXPECT_EQ(names(3), V{"b.JWS"});
  EXPECT_EQ(names(4), V{"c.jwc"});
  EXPECT_EQ(names(5), V{"e.jwk"});
  // A type outside 0 to 5 lists everything, as 0 does.
  EXPECT_EQ(names(-1), all);
  EXPECT_EQ(names(6), all);
  EXPECT_TRUE(ListFolder(dir.path() / "gone", 0).empty());

  std::vector<TFileRow> rows = ListFolder(dir.path(), 0);
  std::sort(rows.begin(), rows.end(),
            [](const TFileRow& x, const TFileRow& y) { return x.Name < y.Name; });
  // Stands in name order, matching the sort above row by row. The type is in lower case even for
  // b.JWS, and the file without an extension has an empty type.
  struct Want {
    std::u16string type, memo, version;
  } want[] = {{u".jww", u"1階平面", u"600"},   {u".jws", u"", u"420"},
              {u".jwc", u"平面図A-1", u"DOS"}, {u".txt", u"", u""},
              {u".jwk", u"部品", u"DOS"},      {u"", u"", u""}};
  // Checks the shape alone, since the time itself depends on when the test runs.
  const std::regex time(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)");
  for (size_t i = 0; i < rows.size(); ++i) {
    const TFileRow& r = rows[i];
    const std::string name = ToUtf8(r.Name);
    EXPECT_EQ(r.Type, want[i].type) << name;
    EXPECT_EQ(ToUtf8(r.Memo), ToUtf8(want[i].memo)) << name;
    EXPECT_EQ(r.Version, want[i].version) << name;
    EXPECT_EQ(r.Size, int64_t(fs::file_size(dir.path() / name))) << name;
    EXPECT_EQ(r.SizeText, IntToText(r.Size)) << name;
    EXPECT_TRUE(std::regex_match(ToUtf8(r.Time), time)) << ToUtf8(r.Time);
  }
  EXPECT_EQ(ListFoundText(rows.size()), u"ファイル検索しました（ファイル数：6）");
}

// The list keeps no state between calls: two folders listed at once each get their own rows.
// A folder that cannot be listed says why instead of looking empty.
TEST(FileList, ListFolderGivesTheReasonWhenItCannot) {
  test::TempDir dir;
  // The same result object goes through both calls, so the second must clear the NotFound that the
  // first left in it.
  TResult r;
  EXPECT_TRUE(ListFolder(dir.path() / "gone", 0, &r).empty());
  EXPECT_EQ(r.Reason, TReason::NotFound);
  EXPECT_TRUE(ListFolder(dir.path(), 0, &r).empty());
  EXPECT_TRUE(r.Ok()) << "an empty folder is no failure";
#ifdef _WIN32
  GTEST_SKIP() << "folder permissions are POSIX modes here";
#else
  const fs::path shut = dir.path() / "shut";
  fs::create_directory(shut);
  // With a file inside, an empty list can come from the refusal alone and not from an empty
  // folder.
  std::ofstream(shut / "a.jww") << "x";
  // Lets other users pass through the parent, so that `shut` itself is what refuses them.
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(shut, fs::perms::none);
  // Root ignores permission bits, so the listing has to run as a user without rights. The outcome
  // comes back as a number: 0 if the list is empty and both reason and detail are right, otherwise
  // 1.
  const int result = test::RunAsNobody([&] {
    TResult seen;
    const bool empty = ListFolder(shut, 0, &seen).empty();
    return empty && seen.Reason == TReason::Unreadable &&
                   test::Words(seen.Detail) == "Permission denied"
               ? 0
               : 1;
  });
  // Comes before the check and restores access, since an ordinary user could not list the folder
  // to delete its content.
  fs::permissions(shut, fs::perms::owner_all);
  EXPECT_EQ(result, 0);
#endif
}

TEST(FileList, ListFolderRunsConcurrently) {
  test::TempDir one, two;
  // The two folders differ in name prefix and file type, so a row that strays into the other list
  // shows as a wrong prefix or a count other than 40.
  for (int i = 0; i < 40; ++i) {
    one.Write("one" + std::to_string(i) + ".jww", Drawing(600, u""));
    two.Write("two" + std::to_string(i) + ".jws", Figure(420));
  }
  auto listMany = [](const fs::path& folder, const char* prefix, bool& ok) {
    ok = true;
    for (int round = 0; round < 30; ++round) {
      const std::vector<TFileRow> rows = ListFolder(folder, 0);
      ok = ok && rows.size() == 40;
      for (const TFileRow& r : rows) ok = ok && ToUtf8(r.Name).starts_with(prefix);
    }
  };
  bool okOne = false, okTwo = false;
  std::thread t([&] { listMany(one.path(), "one", okOne); });
  listMany(two.path(), "two", okTwo);
  // The thread writes `okOne` through a reference, so it must have ended before the value is read.
  t.join();
  EXPECT_TRUE(okOne);
  EXPECT_TRUE(okTwo);
}

TEST(FileList, CompareRule) {
  // Fills just the field behind the column number, in the order name, type, memo, time, size,
  // version. For column 4 that is the size text and not the number in `Size`, so the rule has to
  // get 9 before 10 from the texts.
  auto row = [](int column, std::u16string text) {
    TFileRow r;
    std::u16string* fields[] = {&r.Name, &r.Type, &r.Memo, &r.Time, &r.SizeText, &r.Version};
    *fields[column] = std::move(text);
    return r;
  };
  struct Case {
    int column;
    std::u16string a, b;
    int sign;
  } cases[] = {
      {4, u"9", u"10", -1},  // sizes by value
      {4, u"100", u"99", 1},
      {4, u"12", u"12", 0},
      {0, u"9", u"10", 1},  // only sizes are padded
      {5, u"230", u"DOS", -1},
      {5, u"600", u"", 1},
      {0, u"a.jww", u"B.jww", -1},  // ASCII letters without case
      {0, u"abc", u"ABC", 0},
      {0, u"Ａ", u"ａ", -1},   // full-width letters are not folded
      {0, u"a_", u"A", 1},     // '_' sorts after 'A'..'Z' but before 'a'..'z'
      {0, u"ab", u"abc", -1},  // a prefix is smaller
      {1, u".jwc", u".JWW", -1},
      {2, u"図面", u"図", 1},
      {3, u"2024/03/05 09:07:30", u"2024/03/05 10:00:00", -1},
  };
  for (const Case& c : cases) {
    const int r = CompareRows(row(c.column, c.a), row(c.column, c.b), c.column);
    // Reduces the result to -1, 0 or 1, because the rule promises a sign and not a particular
    // value.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.column << " " << ToUtf8(c.a) << " " << ToUtf8(c.b);
  }
  // With no column chosen, rows compare as equal even if their names differ.
  EXPECT_EQ(CompareRows(row(0, u"a"), row(0, u"b"), -1), 0);
}

TEST(FileList, SortsByNameFirstAndAClickOnTheSameColumnReverses) {
  // By name the order is A, b, c and by size text it is 9, 10, 100, which is c, b, A. The two
  // ascending orders are opposite, so each click shows which column and direction were used. The
  // versions are all empty, so the click on column 5 falls back to name order.
  std::vector<TFileRow> rows(3);
  rows[0].Name = u"b", rows[0].SizeText = u"10";
  rows[1].Name = u"c", rows[1].SizeText = u"9";
  rows[2].Name = u"A", rows[2].SizeText = u"100";
  auto order = [&] {
    std::u16string s;
    for (const auto& r : rows) s += r.Name;
    return ToUtf8(s);
  };
  TListSort sort;
  sort.Sort(rows);
  EXPECT_EQ(order(), "Abc");  // by name, ascending, before any click
  // Each click, and the order it gives: a new column starts ascending, the same column
  // reverses, whatever the direction the previous column had.
  const std::pair<int, const char*> clicks[] = {
      {0, "cbA"}, {4, "cbA"}, {4, "Abc"}, {0, "Abc"}, {0, "cbA"}, {0, "Abc"}, {5, "Abc"},
  };
  for (const auto& [column, expected] : clicks) {
    sort.ColumnClick(column, rows);
    EXPECT_EQ(order(), expected) << "click on " << column;
    EXPECT_EQ(sort.Column, column);
  }
  // A sort restored from the last run sorts the same.
  TListSort restored{4, true};
  // Column 4 descending puts 100, 10, 9 in turn, which is A, b, c; the click on that column then
  // makes it ascending.
  restored.Sort(rows);
  EXPECT_EQ(order(), "Abc");
  restored.ColumnClick(4, rows);
  EXPECT_EQ(order(), "cbA");

  // Rows equal in the column are in name order whichever the direction and whatever order
  // the folder gave them in.
  rows.assign(4, TFileRow{});
  // X, y and z tie on 7 while w has 70. Descending moves w to the front but leaves the tie as X,
  // y, z, so the direction applies to the column and not to the names.
  rows[0].Name = u"z", rows[1].Name = u"X", rows[2].Name = u"y", rows[3].Name = u"w";
  for (auto& r : rows) r.SizeText = u"7";
  rows[3].SizeText = u"70";
  for (const bool descending : {false, true}) {
    TListSort{4, descending}.Sort(rows);
    EXPECT_EQ(order(), descending ? "wXyz" : "Xyzw");
  }
}

TEST(FileList, DoubleClickDecision) {
  test::TempDir dir;
  const std::u16string folder = FromPath(dir.path());
  // Message and status can differ: an empty first name gives no message but still a status text. A
  // folder of spaces, the ideographic one included, counts as none given.
  struct Case {
    std::u16string folder;
    std::vector<std::u16string> selected;
    bool beep, open;
    std::u16string message, status;
  } cases[] = {
      {u"", {u"a.jww"}, true, false, kNoSourceFolder, kNoSourceFolder},
      {u" \u3000", {u"a.jww"}, true, false, kNoSourceFolder, kNoSourceFolder},
      {folder + u"/gone", {u"a.jww"}, false, false, kSourceFolderMissing, kSourceFolderMissing},
      {folder, {}, false, false, kNoFileChosen, kNoFileChosen},
      {folder, {u"", u"b.jww"}, false, false, u"", kNoFileChosen},
      {folder,
       {u"a.jww", u"b.jww"},
       false,
       true,
       u"",
       u"ファイル「" + FromPath(dir.path() / "a.jww") + u"」"},
  };
  for (const Case& c : cases) {
    // The first selected name alone decides: an empty one opens nothing even with b.jww after it,
    // and of two names a.jww is opened. That file is never created here, so the decision looks at
    // the folder on disk but not at the file.
    const TOpenAction a = DecideOpen(c.folder, c.selected);
    const std::string what = ToUtf8(c.folder);
    EXPECT_EQ(a.Beep, c.beep) << what;
    // The error dialog goes together with the beep, and both belong to the case without a source
    // folder; a missing folder gives a message without them.
    EXPECT_EQ(a.ErrorDialog, c.beep) << what;
    EXPECT_EQ(a.Open, c.open) << what;
    EXPECT_EQ(ToUtf8(OpenMessage(a)), ToUtf8(c.message)) << what;
    EXPECT_EQ(ToUtf8(OpenStatus(a)), ToUtf8(c.status)) << what;
    if (c.open) {
      EXPECT_EQ(a.Path, dir.path() / "a.jww");
    }
  }
}

}  // namespace
}  // namespace zumelto
