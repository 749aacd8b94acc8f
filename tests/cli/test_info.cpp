// zumelto-cli info, list and fonts: text and JSON output, and their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <sstream>

#include "support/clirun.h"
#include "support/jwwbuilder.h"
#include "support/nobody.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::S;

// s as a JSON string: quoted, a Windows path's "\\" escaped.
std::string J(const std::string& s) { return json(s).dump(); }

TEST(CliInfo, DrawingAndFigureInTextAndJson) {
  test::JwwBuilder b(700);
  JwwHeaderTables t;
  SizeHeaderTables(t);
  t.Enthd.strMemo = u"敷地図";
  // Count(3) announces the three entities that follow: the line, the text and the block. They are
  // the 1 line, 1 text and 1 block of the expected counts, so an entity added here has to change
  // the count and the JSON below.
  b.Header(t).Count(3).Line(test::MakeLine(0, 0, 1, 1)).Moji(test::MakeMoji(u"ＭＳ 明朝", u"a"));
  // The one block refers to number 4, so 窓 is used and 扉 is not; the text output sums this up as
  // "2 (1 used)".
  b.Block(test::MakeBlock(4)).DefCount(2).Def(4, u"窓", 0).Def(5, u"扉", 0);
  b.Images({{u"plan.bmp", 2, {1, 2}}});
  test::CliHome home;
  test::TempDir dir;
  const std::string p = S(dir.Write("a.jww", b.bytes()));

  auto j = home.Run({"info", "--json", p});
  EXPECT_EQ(j.code, 0) << j.err;
  // Both sides are compared as parsed values, so spacing and the order of keys do not matter, but
  // a key too many or too few fails.
  EXPECT_EQ(j.json(), json::parse(R"({"file":)" + J(p) + R"(,"format":"jww","version":700,
      "memo":"敷地図","unicode":false,
      "entities":{"line":1,"arc":0,"point":0,"text":1,"dimension":0,"solid":0,"block":1},
      "block_definitions":[{"number":4,"name":"窓","entities":0,"used":true},
                           {"number":5,"name":"扉","entities":0,"used":false}],
      "images":[{"name":"plan.bmp","size":2}]})"));
  EXPECT_FALSE(fs::exists(dir.path() / "plan.bmp")) << "info unpacks no image";

  auto txt = home.Run({"info", p});
  EXPECT_EQ(txt.code, 0);
  for (const char* want :
       {"format:   jww\n", "version:  700\n", "memo:     敷地図\n", "text           1\n",
        "block definitions: 2 (1 used)", "     4  窓           0  yes\n", "plan.bmp     2\n"})
    EXPECT_NE(txt.out.find(want), std::string::npos) << want << "\n" << txt.out;

  // A figure goes through the same command. Having no images gives an empty array, not null and
  // not an absent key.
  const std::string f = S(dir.Write("f.jws", test::TextFigure(420, u"Arial")));
  auto fig = home.Run({"info", "--json", f}).json();
  EXPECT_EQ(fig["format"], "jws");
  EXPECT_EQ(fig["version"], 420);
  EXPECT_EQ(fig["entities"]["text"], 1);
  EXPECT_EQ(fig["images"], json::array());
}

TEST(CliInfo, FailedLoadsExitOne) {
  test::CliHome home;
  test::TempDir dir;
  auto cut = test::TextDrawing(600, {u"Arial"});
  // Losing its last 3 bytes leaves a file that starts as a proper drawing and ends too early. The
  // other two paths are a file of two stray bytes and a name that was not written at all.
  cut.resize(cut.size() - 3);
  for (const fs::path& p :
       {dir.Write("cut.jww", cut), dir.Write("text.jww", {'h', 'i'}), dir.path() / "missing.jww"}) {
    auto r = home.Run({"info", "--json", S(p)});
    EXPECT_EQ(r.code, 1) << p;
    auto j = r.json();
    EXPECT_EQ(j["file"], S(p));
    EXPECT_EQ(j["ok"], false);
    EXPECT_TRUE(j["error"].is_string());
    EXPECT_EQ(j["exit"], 1);
    // Comes after the lookups: operator[] on this non-const json would add an absent key as null,
    // but then an expectation above has already failed. With those met, a size of 4 means exactly
    // file, ok, error and exit.
    EXPECT_EQ(j.size(), 4u);
    // In text mode a failure leaves stdout empty, and the path is named on stderr.
    auto t = home.Run({"info", S(p)});
    EXPECT_EQ(t.code, 1);
    EXPECT_TRUE(t.out.empty());
    EXPECT_NE(t.err.find(S(p)), std::string::npos);
  }
}

TEST(CliList, RowsOfEveryTypeInNameOrder) {
  test::CliHome home;
  test::TempDir dir;
  // Written before a.jww and with a capital extension: the rows must still come in name order, and
  // the name keeps its case while the type is given in lower case.
  dir.Write("b.JWS", test::TextFigure(420, u"Arial"));
  // The line break in the memo has to vanish in the list, which gives 1階平面, so that a row stays on
  // one line.
  dir.Write("a.jww", test::TextDrawing(600, {}, u"1階\r\n平面"));
  dir.Write("d.txt", {'x', 'y', 'z'});
  // Two bytes that are no drawing. The file still gets a row, with empty memo and version, and the
  // command still exits with 0.
  dir.Write("c.jww", {'n', 'o'});

  auto r = home.Run({"list", "--json", S(dir.path())});
  EXPECT_EQ(r.code, 0) << r.err;
  auto j = r.json();
  EXPECT_EQ(j["folder"], S(dir.path()));
  ASSERT_EQ(j["files"].size(), 4u);
  // The version is text here, empty where there is none, whereas info gives it as a number.
  struct Want {
    const char *name, *type, *memo, *version;
  } want[] = {{"a.jww", ".jww", "1階平面", "600"},
              {"b.JWS", ".jws", "", "420"},
              {"c.jww", ".jww", "", ""},
              {"d.txt", ".txt", "", ""}};
  // Only the form of the time is checked, as its value depends on when the test runs; regex_match
  // needs the whole string to fit.
  const std::regex time(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)");
  for (size_t i = 0; i < 4; ++i) {
    const json& f = j["files"][i];
    EXPECT_EQ(f["name"], want[i].name);
    EXPECT_EQ(f["type"], want[i].type);
    EXPECT_EQ(f["memo"], want[i].memo);
    EXPECT_EQ(f["version"], want[i].version);
    EXPECT_EQ(f["size"], fs::file_size(dir.path() / want[i].name));
    EXPECT_TRUE(std::regex_match(f["modified"].get<std::string>(), time)) << f["modified"];
  }
  // Leaves a.jww and c.jww: the type goes by the extension, so the unreadable c.jww stays in,
  // while b.JWS and d.txt drop out.
  auto jww = home.Run({"list", "--type", "jww", "--json", S(dir.path())}).json();
  ASSERT_EQ(jww["files"].size(), 2u);
  EXPECT_EQ(jww["files"][1]["name"], "c.jww");

  auto txt = home.Run({"list", "--type", "jw", S(dir.path())});
  EXPECT_EQ(txt.code, 0);
  const std::string header = txt.out.substr(0, txt.out.find('\n'));
  // rfind with position 0 tests for a prefix. The gaps follow from the widest cell plus two
  // spaces: a.jww has 5 columns, so NAME is padded to 7; 1階平面 has 1 + 3 * 2 = 7 columns, so MEMO
  // is padded to 9.
  EXPECT_EQ(header.rfind("NAME   TYPE  MEMO     MODIFIED    ", 0), 0u) << header;
  // "SIZE  VERSION" is 4 + 2 + 7 = 13 characters, and the header must end there without trailing
  // spaces.
  EXPECT_EQ(header.substr(header.size() - 13), "SIZE  VERSION") << header;
  EXPECT_NE(txt.out.find("a.jww  .jww  1階平面  "), std::string::npos) << txt.out;

  EXPECT_EQ(home.Run({"list", S(dir.path() / "none")}).code, 1);
  EXPECT_TRUE(test::IsFailureDocument(home.Run({"list", "--json", S(dir.path() / "none")}), 1));
}

// A drawing whose name is Shift-JIS bytes (図面, as unpacked from a Windows zip) is listed
// under its bytes escaped, with the version and memo read from that very file.
TEST(CliList, NamesThatAreNotUtf8AreShownByteForByte) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names are UTF-16";
#else
  test::CliHome home;
  test::TempDir dir;
  // The second of the four bytes, 0x7d, is the ASCII character "}", so it stands for itself in the
  // expected name and only the other three are escaped.
  dir.Write("\x90\x7d\x96\xca.jww", test::TextDrawing(700, {}, u"敷地図"));
  dir.Write("\x90\x7d\x96\xca.JW\x81", {'x'});
  const std::string shown = "\\x90}\\x96\\xca.jww";

  const json rows = home.Run({"list", "--json", S(dir.path())}).json()["files"];
  ASSERT_EQ(rows.size(), 2u) << rows;
  EXPECT_EQ(rows[0]["name"], shown);
  EXPECT_EQ(rows[0]["memo"], "敷地図");
  EXPECT_EQ(rows[0]["version"], "700");
  // Second although "J" comes before "j" in byte order: letter case does not decide the order of
  // the rows. In the type the letters become lower case and the stray byte is escaped.
  EXPECT_EQ(rows[1]["name"], "\\x90}\\x96\\xca.JW\\x81");
  EXPECT_EQ(rows[1]["type"], ".jw\\x81");

  const auto text = home.Run({"list", S(dir.path())});
  EXPECT_EQ(text.code, 0) << text.err;
  std::istringstream lines(text.out);
  std::string header, row;
  std::getline(lines, header);
  std::getline(lines, row);
  std::istringstream cells(row);
  // Splits the row at white space. The time holds a space and so fills two cells, which makes
  // seven: name, type, memo, date, time of day, size, version. This holds only while name and memo
  // have no spaces and the memo is not empty.
  std::vector<std::string> cell{std::istream_iterator<std::string>(cells), {}};
  ASSERT_EQ(cell.size(), 7u) << text.out;
  EXPECT_EQ(cell[0], shown);
  EXPECT_EQ(cell[1], ".jww");
  EXPECT_EQ(cell[2], "敷地図");
  EXPECT_EQ(cell[6], "700");
#endif
}

// As a user, not root: a folder that cannot be read is a failure with its reason, for a
// script one JSON document, and fonts goes on with the other paths.
TEST(CliList, AFolderThatCannotBeReadFailsWithTheReason) {
#ifdef _WIN32
  GTEST_SKIP() << "no user nobody and no POSIX modes on Windows";
#else
  test::CliHome home;
  test::TempDir dir;
  const fs::path closed = dir.path() / "closed";
  fs::create_directory(closed);
  dir.Write("closed/a.jww", test::TextDrawing(600, {u"Arial"}));
  const std::string other = S(dir.Write("b.jww", test::TextDrawing(600, {u"Arial"})));
  fs::permissions(dir.path(), fs::perms::all);  // nobody may pass through
  // Closed only after a.jww was written into it, since creating a file needs rights on the folder.
  fs::permissions(closed, fs::perms::none);
  // The steps report by number, not by EXPECT: 1 is the JSON document of list, 2 its stderr, 3 the
  // exit code or JSON of fonts, 4 the stderr of fonts, and 0 means that all held.
  const int result = test::RunAsNobody([&] {
    const std::string reason = "cannot be read: Permission denied";
    const auto list = home.Run({"list", "--json", S(closed)});
    if (const auto doc = test::IsFailureDocument(list, 1); !doc) {
      fprintf(stderr, "list: %s\n", doc.message());
      return 1;
    }
    if (list.err != "zumelto-cli: " + S(closed) + ": " + reason + "\n") return 2;
    const auto fonts = home.Run({"fonts", "--json", S(closed), other});
    const json want = {
        {"file", S(closed)}, {"ok", false}, {"error", reason}, {"fonts", json::array()}};
    // With exceptions turned off, bad JSON gives a discarded value. The condition below tests for
    // that before it looks into "files", so the order of its parts matters.
    const json got = json::parse(fonts.out, nullptr, false);
    if (fonts.code != 1 || got.is_discarded() || got["files"].size() != 2 ||
        got["files"][0] != want || got["files"][1]["ok"] != true) {
      fprintf(stderr, "fonts: %d %s%s", fonts.code, fonts.out.c_str(), fonts.err.c_str());
      return 3;
    }
    return fonts.err == "zumelto-cli: " + S(closed) + ": " + reason + "\n" ? 0 : 4;
  });
  // Gives the owner the rights back, because a user other than root cannot empty a folder without
  // them.
  fs::permissions(closed, fs::perms::owner_all);
  EXPECT_EQ(result, 0);
#endif
}

// A file name that clears the screen, breaks the line and holds a byte that is not UTF-8,
// and a memo with control characters: every command shows them escaped, JSON keeps the
// control characters in its own escapes.
TEST(CliNames, EveryCommandShowsThemEscaped) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names hold no control characters and are UTF-16";
#else
  test::CliHome home;
  test::TempDir dir;
  const std::u16string memo = u"\x1b[2Jm\x07";
  const std::string p =
      S(dir.Write("e\x1b[2J\nv\x80.jww", test::TextDrawing(600, {u"Arial"}, memo)));
  // The same name in its two forms. For a terminal ESC, the line break and byte 0x80 are all
  // escaped; in the parsed JSON ESC and the line break are the real characters, and only 0x80,
  // which JSON text cannot hold, is spelled out.
  const std::string shown = S(dir.path()) + "/e\\x1b[2J\\nv\\x80.jww";
  const std::string inJson = S(dir.path()) + "/e\x1b[2J\nv\\x80.jww";
  // Texts printed for a terminal: the escaped name in its place, no control character.
  struct Text {
    std::vector<std::string> args;
    std::string want;
  } texts[] = {
      {{"info", p}, "file:     " + shown + "\n"},
      {{"fonts", p}, shown + "  Arial"},
  };
  for (const Text& t : texts) {
    const auto r = home.Run(t.args);
    EXPECT_EQ(r.code, 0) << t.args[0] << r.err;
    EXPECT_NE(r.out.find(t.want), std::string::npos) << t.args[0] << "\n" << r.out;
    // The line break is not in this set, since the output's own lines end with it.
    EXPECT_EQ(r.out.find_first_of("\x1b\x07\r"), std::string::npos) << t.args[0] << "\n" << r.out;
  }
  EXPECT_EQ(home.Run({"info", "--json", p}).json()["file"], inJson);
  EXPECT_EQ(home.Run({"fonts", "--json", p}).json()["files"][0]["file"], inJson);
  // One more stray byte makes a path that does not exist, so the escaping is also checked in the
  // failure document and on stderr.
  auto missing = home.Run({"info", "--json", p + "\x81"});
  EXPECT_EQ(missing.json()["file"], inJson + "\\x81");
  EXPECT_NE(missing.err.find(shown + "\\x81: no such file"), std::string::npos) << missing.err;

  // The list takes its names from the folder scan; here the name is UTF-8.
  const std::string q = S(dir.Write("l\x1b[2J\nm.jww", test::TextDrawing(600, {}, memo)));
  const auto list = home.Run({"list", S(dir.path())});
  EXPECT_NE(list.out.find("l\\x1b[2J\\nm.jww"), std::string::npos) << list.out;
  // Covers the memo too, which brings its own ESC and the BEL character 0x07.
  EXPECT_EQ(list.out.find_first_of("\x1b\x07\r"), std::string::npos) << list.out;
  const json rows = home.Run({"list", "--json", S(dir.path())}).json()["files"];
  // Searches all rows, because the folder also holds the first file.
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const json& f) {
    return f["name"] == "l\x1b[2J\nm.jww";
  })) << rows;
#endif
}

TEST(CliFonts, ReportPerFileInFirstMetOrder) {
  test::CliHome home;
  test::TempDir dir;
  const std::u16string gothic = u"ＭＳ ゴシック";
  // Three of the four texts share a font, so they merge into one entry with 3 texts. Arial comes
  // second because it is met second, not because of its name.
  const std::string a =
      S(dir.Write("a.jww", test::TextDrawing(600, {gothic, gothic, u"Arial", gothic})));
  const std::string b = S(dir.Write("b.jws", test::TextFigure(420, gothic)));
  const std::string e = S(dir.Write("e.jww", test::TextDrawing(600, {})));

  auto r = home.Run({"fonts", "--json", a, b, e});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.json(), json::parse(R"({"files":[
      {"file":)" + J(a) + R"(,"ok":true,"error":null,"fonts":[
        {"name":"ＭＳ ゴシック","texts":3,"dimensions":0,"block_texts":0,"block_dimensions":0},
        {"name":"Arial","texts":1,"dimensions":0,"block_texts":0,"block_dimensions":0}]},
      {"file":)" + J(b) + R"(,"ok":true,"error":null,"fonts":[
        {"name":"ＭＳ ゴシック","texts":1,"dimensions":0,"block_texts":0,"block_dimensions":0}]},
      {"file":)" + J(e) + R"(,"ok":true,"error":null,"fonts":[]}]})"));

  // A folder gives its .jww/.jws files in name order; rows carry the name once.
  auto t = home.Run({"fonts", S(dir.path())});
  EXPECT_EQ(t.code, 0);
  std::istringstream lines(t.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  // The header, two rows for a.jww, one for b.jws and one for e.jww.
  ASSERT_EQ(rows.size(), 5u) << t.out;
  EXPECT_EQ(rows[1].rfind(a + "  ＭＳ ゴシック", 0), 0u) << rows[1];
  // The three paths are equally long, so the name column is as wide as a, and the font starts two
  // spaces after it.
  EXPECT_EQ(rows[2].find_first_not_of(' '), a.size() + 2) << "no name on a file's later rows";
  EXPECT_EQ(rows[4], e) << "a file without texts: its name alone";

  // Written only now, as the folder report above would otherwise include it.
  const std::string cut = S(dir.Write("cut.jww", {'J', 'w', 'w'}));
  auto bad = home.Run({"fonts", "--json", cut, S(dir.path() / "missing.jws"), a});
  // One failed file is enough for exit code 1, even though a.jww is reported in full.
  EXPECT_EQ(bad.code, 1);
  auto j = bad.json();
  EXPECT_EQ(j["files"][0]["ok"], false);
  EXPECT_EQ(j["files"][1]["ok"], false);
  EXPECT_EQ(j["files"][2]["ok"], true) << "the others go on";
  // Each failure with its reason, as on stderr.
  EXPECT_EQ(j["files"][1]["error"], "no such file");
  EXPECT_NE(bad.err.find(S(dir.path() / "missing.jws") + ": no such file\n"), std::string::npos)
      << bad.err;
  // Only the start is fixed; the detail in the parentheses is left open.
  EXPECT_EQ(j["files"][0]["error"].get<std::string>().rfind("could not be read completely (", 0),
            0u)
      << j["files"][0];
}

}  // namespace
}  // namespace zumelto
