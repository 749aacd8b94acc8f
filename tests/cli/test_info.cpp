// zumelto-cli info, list and fonts: text and JSON output, and their failures.
#include <gtest/gtest.h>

#include <regex>

#include "clirun.h"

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
  b.Header(t).Count(3).Line(test::MakeLine(0, 0, 1, 1)).Moji(test::MakeMoji(u"ＭＳ 明朝", u"a"));
  b.Block(test::MakeBlock(4)).DefCount(2).Def(4, u"窓", 0).Def(5, u"扉", 0);
  b.Images({{u"plan.bmp", 2, {1, 2}}});
  test::CliHome home;
  test::TempDir dir;
  const std::string p = S(dir.Write("a.jww", b.bytes()));

  auto j = home.Run({"info", "--json", p});
  EXPECT_EQ(j.code, 0) << j.err;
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
  cut.resize(cut.size() - 3);
  for (const fs::path& p :
       {dir.Write("cut.jww", cut), dir.Write("text.jww", {'h', 'i'}), dir.path() / "missing.jww"}) {
    auto r = home.Run({"info", "--json", S(p)});
    EXPECT_EQ(r.code, 1) << p;
    auto j = r.json();
    EXPECT_EQ(j["file"], S(p));
    EXPECT_EQ(j["ok"], false);
    EXPECT_TRUE(j["error"].is_string());
    EXPECT_EQ(j.size(), 3u);
    auto t = home.Run({"info", S(p)});
    EXPECT_EQ(t.code, 1);
    EXPECT_TRUE(t.out.empty());
    EXPECT_NE(t.err.find(S(p)), std::string::npos);
  }
}

TEST(CliList, RowsOfEveryTypeInNameOrder) {
  test::CliHome home;
  test::TempDir dir;
  dir.Write("b.JWS", test::TextFigure(420, u"Arial"));
  dir.Write("a.jww", test::TextDrawing(600, {}, u"1階\r\n平面"));
  dir.Write("d.txt", {'x', 'y', 'z'});
  dir.Write("c.jww", {'n', 'o'});

  auto r = home.Run({"list", "--json", S(dir.path())});
  EXPECT_EQ(r.code, 0) << r.err;
  auto j = r.json();
  EXPECT_EQ(j["folder"], S(dir.path()));
  ASSERT_EQ(j["files"].size(), 4u);
  struct Want {
    const char *name, *type, *memo, *version;
  } want[] = {{"a.jww", ".jww", "1階平面", "600"},
              {"b.JWS", ".jws", "", "420"},
              {"c.jww", ".jww", "", ""},
              {"d.txt", ".txt", "", ""}};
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
  auto jww = home.Run({"list", "--type", "jww", "--json", S(dir.path())}).json();
  ASSERT_EQ(jww["files"].size(), 2u);
  EXPECT_EQ(jww["files"][1]["name"], "c.jww");

  auto txt = home.Run({"list", "--type", "jw", S(dir.path())});
  EXPECT_EQ(txt.code, 0);
  const std::string header = txt.out.substr(0, txt.out.find('\n'));
  EXPECT_EQ(header.rfind("NAME   TYPE  MEMO     MODIFIED    ", 0), 0u) << header;
  EXPECT_EQ(header.substr(header.size() - 13), "SIZE  VERSION") << header;
  EXPECT_NE(txt.out.find("a.jww  .jww  1階平面  "), std::string::npos) << txt.out;

  EXPECT_EQ(home.Run({"list", S(dir.path() / "none")}).code, 1);
}

TEST(CliFonts, ReportPerFileInFirstMetOrder) {
  test::CliHome home;
  test::TempDir dir;
  const std::u16string gothic = u"ＭＳ ゴシック";
  const std::string a =
      S(dir.Write("a.jww", test::TextDrawing(600, {gothic, gothic, u"Arial", gothic})));
  const std::string b = S(dir.Write("b.jws", test::TextFigure(420, gothic)));
  const std::string e = S(dir.Write("e.jww", test::TextDrawing(600, {})));

  auto r = home.Run({"fonts", "--json", a, b, e});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.json(), json::parse(R"({"files":[
      {"file":)" + J(a) + R"(,"ok":true,"fonts":[
        {"name":"ＭＳ ゴシック","texts":3,"dimensions":0,"block_texts":0,"block_dimensions":0},
        {"name":"Arial","texts":1,"dimensions":0,"block_texts":0,"block_dimensions":0}]},
      {"file":)" + J(b) + R"(,"ok":true,"fonts":[
        {"name":"ＭＳ ゴシック","texts":1,"dimensions":0,"block_texts":0,"block_dimensions":0}]},
      {"file":)" + J(e) + R"(,"ok":true,"fonts":[]}]})"));

  // A folder gives its .jww/.jws files in name order; rows carry the name once.
  auto t = home.Run({"fonts", S(dir.path())});
  EXPECT_EQ(t.code, 0);
  std::istringstream lines(t.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 5u) << t.out;
  EXPECT_EQ(rows[1].rfind(a + "  ＭＳ ゴシック", 0), 0u) << rows[1];
  EXPECT_EQ(rows[2].find_first_not_of(' '), a.size() + 2) << "no name on a file's later rows";
  EXPECT_EQ(rows[4], e) << "a file without texts: its name alone";

  const std::string cut = S(dir.Write("cut.jww", {'J', 'w', 'w'}));
  auto bad = home.Run({"fonts", "--json", cut, S(dir.path() / "missing.jws"), a});
  EXPECT_EQ(bad.code, 1);
  auto j = bad.json();
  EXPECT_EQ(j["files"][0]["ok"], false);
  EXPECT_EQ(j["files"][1]["ok"], false);
  EXPECT_EQ(j["files"][2]["ok"], true) << "the others go on";
}

}  // namespace
}  // namespace zumelto
