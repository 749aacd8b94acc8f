// zumelto-cli render end to end: real drawings become SVG pictures, --after shows the fonts a
// conversion writes, bad files fail as convert says, and no file of anyone else is replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/header.h"
#include "convert/settings.h"
#include "render/svg.h"
#include "support/clirun.h"
#include "support/files.h"
#include "support/jwwbuilder.h"
#include "support/xmlcheck.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::S;

const fs::path kCorpus = ZUMELTO_CORPUS_DIR;
const fs::path kSample = kCorpus / "jdu211171__jw_cad__sample.jww";  // 6,000 elements, 67 texts
const fs::path kFigure = kCorpus / "jdu211171__jw_cad__平面__HU.jws";

// The fonts a picture lists for its texts, and the number of texts it outlines.
struct Picture {
  std::vector<std::string> fonts;
  size_t texts = 0, outlined = 0;
};

Picture Look(const fs::path& svg) {
  const std::string text = test::ReadText(svg);
  EXPECT_TRUE(IsWrittenSvg(text)) << svg;
  const test::XmlDocument doc = test::ReadXml(text);
  EXPECT_TRUE(doc.Ok()) << svg << ": " << doc.Problem;
  Picture p;
  for (const auto* f : doc.All("font")) p.fonts.push_back(f->Text);
  p.texts = doc.All("text").size();
  for (const auto* poly : doc.All("polygon"))
    p.outlined += poly->Attributes.count("class") && poly->Attributes.at("class") == "changed";
  return p;
}

// A drawing of one text "x" per font, on layer groups and layers that show.
std::vector<uint8_t> ShownTextDrawing(const std::vector<std::u16string>& fonts) {
  test::JwwBuilder b(600);
  JwwHeaderTables t;
  SizeHeaderTables(t);
  for (auto& g : t.EntLgrp) g.anGLay = 2;
  for (auto& l : t.EntLay) l.aanLay = 2;
  b.Header(t).Count(uint32_t(fonts.size()));
  for (const auto& f : fonts) b.Moji(test::MakeMoji(f, u"x"));
  b.DefCount(0).NoImages();
  return std::move(b.bytes());
}

class CliRender : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(src);
    fs::create_directories(out);
  }
  test::CliRun Render(std::vector<std::string> extra) {
    std::vector<std::string> args = {"render", "--output-dir", S(out)};
    args.insert(args.end(), extra.begin(), extra.end());
    return home.Run(args);
  }
  // Nothing in out but these names: no temporary file left behind.
  std::vector<std::string> OutNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::CliHome home;
  fs::path src = home.path() / "src", out = home.path() / "out";
};

TEST_F(CliRender, RealFilesBecomePicturesWithTheirCountsInJson) {
  const auto r = Render({"--json", "--width", "640", S(kSample), S(kFigure)});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto j = r.json();
  ASSERT_EQ(j["files"].size(), 2u);
  EXPECT_EQ(j["rendered"], 2);
  EXPECT_EQ(j["failed"], 0);
  EXPECT_EQ(j["skipped"], 0);
  const auto& f = j["files"][0];
  EXPECT_EQ(f["source"], S(kSample));
  EXPECT_EQ(f["svg"], S(out / "jdu211171__jw_cad__sample.jww.svg"));
  EXPECT_EQ(f["status"], "rendered");
  EXPECT_EQ(f["version"], 700);
  EXPECT_EQ(f["error"], nullptr);
  EXPECT_FALSE(f.contains("changes")) << "only with --after";
  const auto& c = f["counts"];
  for (const char* key : {"lines", "arcs", "points", "solids", "texts", "images", "hidden"})
    EXPECT_TRUE(c[key].is_number_unsigned()) << key;
  EXPECT_GT(c["lines"], 1000);
  EXPECT_EQ(c["texts"], 61);  // and six of the CAD program's settings, kept as texts, hidden
  // A sheet of A3 paper, and what lies beside it.
  const auto& e = f["extents"];
  EXPECT_LE(e["min_x"].get<double>(), -209.9);
  EXPECT_GE(e["max_x"].get<double>(), 209.9);
  EXPECT_LT(e["min_y"].get<double>(), e["max_y"].get<double>());

  const Picture p = Look(out / "jdu211171__jw_cad__sample.jww.svg");
  EXPECT_EQ(p.fonts, (std::vector<std::string>{"ＭＳ ゴシック"}));
  EXPECT_EQ(p.texts, 61u);
  EXPECT_EQ(p.outlined, 0u);
  EXPECT_EQ(j["files"][1]["svg"], S(out / "jdu211171__jw_cad__平面__HU.jws.svg"));
  Look(out / "jdu211171__jw_cad__平面__HU.jws.svg");
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"jdu211171__jw_cad__sample.jww.svg",
                                                  "jdu211171__jw_cad__平面__HU.jws.svg"}));
}

TEST_F(CliRender, AfterShowsTheFontsTheRulesWriteAndOutlinesTheirTexts) {
  // 64 texts of the drawing's own list change, 58 of them drawn (six are the CAD program's
  // settings, kept as texts and not shown); three inside blocks only with --blocks, one of
  // whose definitions is inserted twice.
  const struct {
    std::vector<std::string> options;
    size_t changedTexts, tallied;
    std::vector<std::string> fonts;
  } cases[] = {
      {{}, 58, 64, {"Meiryo", "ＭＳ ゴシック"}},
      {{"--blocks"}, 61, 66, {"Meiryo"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--after", "--json", "--pair", "ＭＳ ゴシック", "Meiryo"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(S(kSample));
    const auto r = Render(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = r.json();
    const auto& f = j["files"][0];
    EXPECT_EQ(f["changes"],
              nlohmann::json::array(
                  {{{"from", "ＭＳ ゴシック"}, {"to", "Meiryo"}, {"texts", c.tallied}}}));
    EXPECT_EQ(f["texts_changed"], c.changedTexts);
    const Picture p = Look(out / "jdu211171__jw_cad__sample.jww.svg");
    EXPECT_EQ(p.fonts, c.fonts);
    EXPECT_EQ(p.texts, 61u);
    EXPECT_EQ(p.outlined, c.changedTexts);
  }

  // The rules come as convert takes them: from a settings file, the desktop program's when
  // none is named; a rule option without --after is refused.
  TSettingsFile gui, given;
  gui.Conv.FontOther = u"GuiFont";
  given.Conv.FontOther = u"GivenFont";
  ASSERT_TRUE(SaveSettings(home.env().SettingsFile, gui));
  ASSERT_TRUE(SaveSettings(home.path() / "given.dat", given));
  test::WriteBytes(src / "a.jww", ShownTextDrawing({u"ＭＳ 明朝", u"Arial"}));
  ASSERT_EQ(Render({"--after", S(src / "a.jww")}).code, 0);
  EXPECT_EQ(Look(out / "a.jww.svg").fonts, (std::vector<std::string>{"GuiFont"}));
  ASSERT_EQ(Render({"--after", "--settings", S(home.path() / "given.dat"), S(src / "a.jww")}).code,
            0);
  EXPECT_EQ(Look(out / "a.jww.svg").outlined, 2u);
  EXPECT_EQ(Look(out / "a.jww.svg").fonts, (std::vector<std::string>{"GivenFont"}));
  ASSERT_EQ(Render({S(src / "a.jww")}).code, 0);
  EXPECT_EQ(Look(out / "a.jww.svg").fonts, (std::vector<std::string>{"ＭＳ 明朝", "Arial"}));
  EXPECT_TRUE(test::IsFailureDocument(Render({"--json", "--pair", "A", "B", S(src / "a.jww")}), 2));
}

// Each bad file fails or is skipped with the very words convert has for it; the others are
// drawn all the same.
TEST_F(CliRender, BadFilesFailAsConvertSaysWhileTheOthersAreDrawn) {
  auto cut = test::TextDrawing(600, {u"Arial"});
  cut.resize(cut.size() - 5);
  test::WriteBytes(src / "cut.jww", cut);
  test::WriteBytes(src / "figure.jww", test::TextFigure(600, u"Arial"));
  test::WriteBytes(src / "empty.jws", {});
  test::WriteBytes(src / "notes.txt", {'n'});
  test::WriteBytes(src / "good.jws", test::TextFigure(420, u"Arial"));
  fs::create_directories(src / "folder.jww");
  const std::vector<std::string> files = {
      S(src / "cut.jww"),   S(src / "figure.jww"), S(src / "empty.jws"), S(src / "missing.jww"),
      S(src / "notes.txt"), S(src / "folder.jww"), S(src / "good.jws")};
  std::vector<std::string> args = {"--json"};
  args.insert(args.end(), files.begin(), files.end());
  const auto r = Render(args);
  EXPECT_EQ(r.code, 1);
  const auto j = r.json();

  // convert lists a folder's files; render takes each name as a file.
  std::vector<std::string> convertArgs = {"convert", "--dry-run", "--json", "--output-dir",
                                          S(home.path() / "dry")};
  fs::create_directories(home.path() / "dry");
  convertArgs.insert(convertArgs.end(), files.begin(), files.begin() + 5);
  const auto c = home.Run(convertArgs).json();
  ASSERT_EQ(j["files"].size(), files.size());
  ASSERT_EQ(c["files"].size(), 5u);
  EXPECT_EQ(j["files"][5]["status"], "skipped");
  EXPECT_EQ(j["files"][5]["error"], "not a regular file");
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(j["files"][i]["status"], c["files"][i]["status"]);
    EXPECT_EQ(j["files"][i]["error"], c["files"][i]["error"]);
    EXPECT_TRUE(j["files"][i]["error"].is_string());
    EXPECT_EQ(j["files"][i]["svg"], nullptr);
    EXPECT_NE(r.err.find("zumelto-cli: " + files[i] + ": " +
                         j["files"][i]["error"].get<std::string>() + "\n"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(j["files"][0]["error"].get<std::string>().rfind("damaged: ", 0), 0u);
  EXPECT_EQ(j["files"][6]["status"], "rendered");
  EXPECT_EQ(j["failed"], 4);
  EXPECT_EQ(j["skipped"], 2);
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"good.jws.svg"}));

  // Without --json: one row per file and the totals; a missing output folder is refused.
  const auto t = Render({S(src / "good.jws"), S(src / "cut.jww")});
  EXPECT_EQ(t.code, 1);
  EXPECT_NE(t.out.find("rendered  " + S(src / "good.jws") + "  " + S(out / "good.jws.svg")),
            std::string::npos)
      << t.out;
  EXPECT_NE(t.out.find("failed    " + S(src / "cut.jww")), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("1 rendered, 1 failed, 0 skipped\n"), std::string::npos) << t.out;
  const auto refused = home.Run(
      {"render", "--json", "--output-dir", S(home.path() / "nowhere"), S(src / "good.jws")});
  EXPECT_TRUE(test::IsFailureDocument(refused, 2));
  EXPECT_NE(refused.err.find("refused: no such folder"), std::string::npos) << refused.err;
}

// A target that the program did not write is left as it is, and its file fails saying so;
// one it wrote is replaced. Two files of one run never write one target.
TEST_F(CliRender, NeverReplacesAFileItDidNotWrite) {
  test::WriteBytes(src / "a.jww", ShownTextDrawing({u"Arial"}));
  test::WriteBytes(src / "b.jww", ShownTextDrawing({u"Arial"}));
  test::WriteBytes(src / "sub" / "b.jww", ShownTextDrawing({u"Tahoma"}));
  const std::string foreign = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg>mine</svg>\n";
  test::WriteText(out / "a.jww.svg", foreign);
  fs::create_directories(out / "c.jws.svg");
  test::WriteBytes(src / "c.jws", test::TextFigure(700, u"Arial"));

  const auto r = Render(
      {"--json", S(src / "a.jww"), S(src / "b.jww"), S(src / "sub" / "b.jww"), S(src / "c.jws")});
  EXPECT_EQ(r.code, 1);
  const auto j = r.json();
  EXPECT_EQ(j["files"][0]["status"], "failed");
  EXPECT_EQ(j["files"][0]["error"],
            "write failed: the existing a.jww.svg was not written by this program; left as it "
            "was");
  EXPECT_EQ(test::ReadText(out / "a.jww.svg"), foreign);
  EXPECT_EQ(j["files"][1]["status"], "rendered");
  EXPECT_EQ(j["files"][2]["error"],
            "write failed: b.jww.svg is written for another file of this run");
  EXPECT_EQ(Look(out / "b.jww.svg").fonts, (std::vector<std::string>{"Arial"}));
  EXPECT_EQ(j["files"][3]["error"],
            "write failed: the existing c.jws.svg is not a plain file; left as it was");
  EXPECT_TRUE(fs::is_directory(out / "c.jws.svg"));
  EXPECT_NE(r.err.find("zumelto-cli: " + S(src / "a.jww") + ": write failed: the existing"),
            std::string::npos)
      << r.err;

  // A picture of its own is replaced by the next run.
  const auto again = Render({"--json", S(src / "sub" / "b.jww")});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(Look(out / "b.jww.svg").fonts, (std::vector<std::string>{"Tahoma"}));
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"a.jww.svg", "b.jww.svg", "c.jws.svg"}));
}

}  // namespace
}  // namespace zumelto
