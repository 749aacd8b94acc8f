// zumelto-cli audit and profile, and --profile on convert: exit statuses, refusals and
// what a script reads.
#include <gtest/gtest.h>

#include <set>

#include "convert/profile.h"
#include "convert/settings.h"
#include "support/clirun.h"
#include "support/files.h"
#include "support/htmlreport.h"
#include "support/jwwbuilder.h"

namespace zumelto::test {
namespace {

namespace fs = std::filesystem;

// One rule and two limits. The rule moves ＭＳ 明朝 to the allowed font, so it can repair a font
// violation, but no rule touches a forbidden character such as ①. That gives the tests different
// counts before and after the rules.
constexpr const char* kProfile = R"({
  "zumelto_profile": 1,
  "name": "標準",
  "rules": {"mode": "pairs", "pairs": [{"from": "ＭＳ 明朝", "to": "ＭＳ ゴシック"}]},
  "standard": {"allowed_fonts": ["ＭＳ ゴシック"], "forbidden_characters": ["①-⑳"]}
})";

// A home with a folder "ok" (texts in the allowed font only), a folder "bad" (one text in
// ＭＳ 明朝, which the profile's rule fixes, and one with "①", which stays), a damaged
// drawing, and the profile.
struct AuditHome : CliHome {
  // These initialisers call path(), which works because the CliHome base is constructed before the
  // members.
  fs::path ok = path() / "ok", bad = path() / "bad", damaged = path() / "damaged.jww",
           profile = path() / "profile.json";
  AuditHome() {
    WriteBytes(ok / "a.jww", TextDrawing(600, {u"ＭＳ ゴシック", u"ＭＳ ゴシック"}));
    JwwBuilder b(600);
    // Count(2) announces the two texts that follow, and DefCount(0) below closes the drawing with
    // no block definitions. Change the count along with the texts.
    b.Header()
        .Count(2)
        .Moji(MakeMoji(u"ＭＳ 明朝", u"居間"))
        .Moji(MakeMoji(u"ＭＳ ゴシック", u"①"));
    b.DefCount(0);
    WriteBytes(bad / "b.jww", b.bytes());
    std::vector<uint8_t> cut = TextDrawing(600, {u"Arial"});
    // Only the last 10 bytes go, so the start of the drawing stays whole and the failure is
    // reported as damage, not as some other kind of file.
    cut.resize(cut.size() - 10);
    WriteBytes(damaged, cut);
    WriteText(profile, kProfile);
    // A fixed list of installed fonts keeps the results independent of the machine. ＭＳ 明朝 is left
    // out of it, so the drawing in "bad" uses one missing font.
    env().FontFamilies = [](std::set<std::u16string>& f) {
      f = {u"ＭＳ ゴシック"};
      return true;
    };
  }
};

TEST(AuditCli, ExitStatuses) {
  AuditHome home;
  WriteText(home.path() / "bad-key.json", "{\"zumelto_profile\": 1,\n \"rulez\": {}}");
  WriteText(home.path() / "exists.html", "mine");
  const std::string p = S(home.profile);
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string err;  // a part of stderr
  } cases[] = {
      {{"audit", S(home.ok)}, 0, ""},
      {{"audit", "--profile", p, S(home.ok)}, 0, ""},
      {{"audit", "--profile", p, S(home.bad)}, 1, ""},
      {{"audit", S(home.damaged)}, 1, "damaged"},
      {{"audit", S(home.path() / "none.jww")}, 1, "no such file"},
      {{"audit", "--profile", p, "--pair", "A", "B", S(home.ok)}, 2, "not with rule options"},
      {{"audit", "--profile", p, "--settings", p, S(home.ok)}, 2, "not with --settings"},
      {{"audit", "--profile", S(home.path() / "bad-key.json"), S(home.ok)},
       2,
       "line 2, key /rulez: unknown key"},
      {{"audit", "--profile", S(home.path() / "missing.json"), S(home.ok)}, 2, "cannot be read"},
      {{"audit", "--json", "--csv", S(home.ok)}, 2, "excludes"},
      {{"audit", "--html", S(home.path() / "exists.html"), S(home.ok)}, 2, "the file exists"},
      {{"audit", "--bogus", S(home.ok)}, 2, "--bogus"},
      {{"convert", "--profile", p, "--pair", "A", "B", "--output-dir", S(home.path()), S(home.ok)},
       2,
       "not with rule options"},
      {{"convert", "--profile", S(home.path() / "bad-key.json"), "--dry-run", "--output-dir",
        S(home.path()), S(home.ok)},
       2,
       "/rulez"},
  };
  // All rows share one home, so a row must leave its inputs as it found them for the rows after
  // it.
  for (const Case& c : cases) {
    const CliRun r = home.Run(c.args);
    // The failure message reads args[1], so each row needs at least two arguments.
    EXPECT_EQ(r.code, c.exit) << c.args[1] << "\n" << r.err;
    // An empty string is found at position 0, so rows with "" check the exit status alone.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // The refused --html row must not have touched the report file that was there.
  EXPECT_EQ(ReadText(home.path() / "exists.html"), "mine");
}

TEST(AuditCli, JsonCountsMissingFontsAndTextsBeforeAndAfter) {
  AuditHome home;
  const CliRun r =
      home.Run({"audit", "--json", "--profile", S(home.profile), S(home.ok), S(home.bad)});
  ASSERT_EQ(r.code, 1) << r.err;
  const nlohmann::json doc = r.json();
  EXPECT_EQ(doc["summary"]["files"], 2);
  // Two texts in a.jww and two in b.jww. The two violations are the ＭＳ 明朝 text and the "①" text;
  // the rule repairs the first, which leaves one after.
  EXPECT_EQ(doc["summary"]["texts"], 4);
  EXPECT_EQ(doc["summary"]["missing_fonts"], 1);
  EXPECT_EQ(doc["summary"]["violations"], 2);
  EXPECT_EQ(doc["summary"]["violations_after"], 1);
  EXPECT_EQ(doc["profile"], "標準");
  EXPECT_EQ(doc["fonts"][0]["name"], "ＭＳ ゴシック");
  // Both texts of a.jww and the "①" text of b.jww, hence three texts in two files. The other
  // entry, fonts[1], is ＭＳ 明朝, which the fixed font list lacks.
  EXPECT_EQ(doc["fonts"][0]["texts"], 3);
  EXPECT_EQ(doc["fonts"][0]["files"].size(), 2u);
  EXPECT_EQ(doc["fonts"][1]["installed"], false);
  EXPECT_EQ(doc["violations_after"][0]["text"], "①");
  // The document repeats the exit status of the process, so a script can read it from either
  // place.
  EXPECT_EQ(doc["exit"], 1);

  // The same check before a conversion, from convert's dry run.
  const CliRun dry = home.Run({"convert", "--dry-run", "--json", "--profile", S(home.profile),
                               "--output-dir", S(home.path()), S(home.bad)});
  // Unlike audit, which ends with 1 on this folder, convert's dry run ends with 0 although one
  // text would still break the profile.
  ASSERT_EQ(dry.code, 0) << dry.err;
  const nlohmann::json d = dry.json();
  EXPECT_EQ(d["profile"], "標準");
  // Here "texts" counts the texts that still break the profile, not the texts read: "bad" holds
  // two.
  EXPECT_EQ(d["profile_after"]["texts"], 1);
  EXPECT_EQ(d["profile_after"]["violations"][0]["forbidden_character"], "①");
  EXPECT_NE(d["rules"].get<std::string>().find("profile 標準"), std::string::npos);
  const CliRun table = home.Run({"convert", "--dry-run", "--profile", S(home.profile),
                                 "--output-dir", S(home.path()), S(home.bad)});
  EXPECT_NE(table.out.find("1 texts would still break the profile"), std::string::npos)
      << table.out;
}

TEST(AuditCli, HtmlReportIsWrittenAndWellFormed) {
  AuditHome home;
  const fs::path html = home.path() / "report.html";
  const CliRun r = home.Run(
      {"audit", "--profile", S(home.profile), "--html", S(html), S(home.bad), S(home.damaged)});
  ASSERT_EQ(r.code, 1) << r.err;
  const HtmlPage page = ParseHtmlReport(ReadText(html));
  ASSERT_TRUE(page.Ok) << page.Error;
  // This must end the test on null, since the next line dereferences the result.
  ASSERT_NE(FindById(page.Root, "violations"), nullptr);
  // One row for the font and one for the character: the table shows the violations found before
  // the rules are applied.
  EXPECT_EQ(TableRows(*FindById(page.Root, "violations")).size(), 2u);
  const auto notRead = TableRows(*FindById(page.Root, "not-read"));
  ASSERT_EQ(notRead.size(), 1u);
  EXPECT_NE(notRead[0][1].find("damaged"), std::string::npos);
}

TEST(ProfileCli, ImportsRoundTripAndRefuseToOverwrite) {
  AuditHome home;
  const fs::path list = home.path() / "map.txt", out = home.path() / "mapped.json";
  // The list mixes what an import has to accept: a comment line, a space after the semicolon, and
  // both CRLF and LF line ends. Two pairs must come out of it.
  WriteText(list, "# office mapping\nＭＳ 明朝; ＭＳ ゴシック\r\nArial;Tahoma\n");
  CliRun r =
      home.Run({"profile", "import-mapping", S(list), "--output", S(out), "--name", "事務所"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = home.Run({"profile", "check", S(out)});
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json p = nlohmann::json::parse(r.out);
  EXPECT_EQ(p["name"], "事務所");
  ASSERT_EQ(p["rules"]["pairs"].size(), 2u);
  // The exact match shows that neither the space after the semicolon nor the carriage return ended
  // up in the font name.
  EXPECT_EQ(p["rules"]["pairs"][0]["to"], "ＭＳ ゴシック");
  EXPECT_EQ(p["rules"]["other"], "");

  // Kept to compare twice: after the refused overwrite and after the forced import that fails.
  const std::string before = ReadText(out);
  r = home.Run({"profile", "import-mapping", S(list), "--output", S(out)});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--force"), std::string::npos);
  EXPECT_EQ(ReadText(out), before);

  WriteText(list, "ＭＳ 明朝;ＭＳ ゴシック\nno separator here\n");
  r = home.Run({"profile", "import-mapping", S(list), "--output", S(out), "--force"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
  EXPECT_EQ(ReadText(out), before);

  // The desktop program's settings file, as the rules it holds.
  TSettingsFile settings;
  settings.Conv.FontPairs = {{u"Arial", u"ＭＳ 明朝"}};
  // import-settings is given no input path below, so the settings have to be saved where the
  // environment's SettingsFile points.
  ASSERT_TRUE(SaveSettings(home.env().SettingsFile, settings));
  const fs::path imported = home.path() / "imported.json";
  r = home.Run({"profile", "import-settings", "--output", S(imported)});
  ASSERT_EQ(r.code, 0) << r.err;
  TProfile profile;
  TProfileFault fault;
  ASSERT_TRUE(LoadProfile(imported, profile, fault));
  // No --name was given; the profile still gets a name, here equal to the stem of the output file.
  EXPECT_EQ(profile.Name, u"imported");
  // Compares the whole rule settings, so fields left at their defaults must survive the trip
  // through JSON too, not just the font pair.
  EXPECT_EQ(profile.Rules, settings.Conv);

  r = home.Run({"profile", "check", S(home.path() / "map.txt")});
  // A file that fails profile check gives 1, while an unusable file passed to audit as --profile
  // gives 2.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("not valid JSON"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zumelto::test
