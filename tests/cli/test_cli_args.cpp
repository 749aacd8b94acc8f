// zumelto-cli command line: usage errors, and the rules the options build.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "cli/rules.h"
#include "support/clirun.h"
#include "support/files.h"
#include "support/jwwbuilder.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::S;

TEST(CliArgs, UsageErrorsNameTheOptionAndWriteNothing) {
  test::CliHome home;
  const fs::path src = home.path() / "src", out = home.path() / "out";
  fs::create_directories(src);
  // The output folder must exist, since convert refuses a missing one with status 2 as well, and
  // the rows would then fail for the wrong reason.
  fs::create_directories(out);
  test::WriteBytes(src / "x.jww", test::TextDrawing(600, {u"Arial"}));
  const std::string settings = S(home.path() / "given.dat");
  // This file exists, unlike missing.dat, so its row is not about a file that cannot be found.
  std::ofstream(settings) << "\r\n";

  struct Case {
    std::vector<std::string> args;  // after "convert --output-dir OUT", before SRC
    // The option the message must name. Many rows sit just outside a range: colour 10 falls in the
    // gap between 9 and 101, 357 is one past 356, layer 16 is one past 15, and versions 219 and
    // 701 border 220 to 700.
    const char* names;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--mode", "fancy"}, "--mode"},
      {{"--mode", "color", "--color", "10", "F"}, "--color"},
      {{"--mode", "color", "--color", "357", "F"}, "--color"},
      {{"--mode", "color", "--color", "0", "F"}, "--color"},
      {{"--mode", "layer", "--layer", "0", "16", "F"}, "--layer"},
      {{"--mode", "layer", "--layer", "G", "0", "F"}, "--layer"},
      {{"--mode", "group", "--group", "-1", "F"}, "--group"},
      {{"--group", "1", "F"}, "--group"},  // a table the chosen mode would never read
      {{"--mode", "group", "--pair", "A", "B"}, "--pair"},
      {{"--jobs", "0"}, "--jobs"},
      {{"--write-version", "219"}, "--write-version"},
      {{"--write-version", "701"}, "--write-version"},
      {{"--settings", S(home.path() / "missing.dat")}, "--settings"},
      {{"--settings", settings, "--blocks"}, "--settings"},
      {{"--pair", "A\u3000\u2192\u3000B", "C"}, "--pair"},
      {{"--pair", "A\u3000\u2192", "C"}, "--pair"},  // its text would split after A
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"convert", "--output-dir", S(out)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(S(src));
    auto r = home.Run(args);
    EXPECT_EQ(r.code, 2) << c.names;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    // Exactly one line break: the message is a single line, with no help text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // With --json a script reads the same message from the one document on stdout.
    args.insert(args.begin() + 1, "--json");
    EXPECT_TRUE(test::IsFailureDocument(home.Run(args), 2)) << c.names;
  }
  // Values missing at the end of the line, and commands without their arguments.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"convert", S(src), "--output-dir"},
           {"convert", "--output-dir", S(out), S(src), "--pair", "A"},
           {"convert", "--output-dir", S(out)},
           {"list", "--type", "dwg", S(src)},
           {"info"},
           {"frobnicate"},
           {}}) {
    auto r = home.Run(args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // --json is seen even where the parsing failed before reaching it, or without a command.
    std::vector<std::string> json = args;
    // With a command, --json goes right after it, ahead of the faulty part: {"info"} becomes
    // {"info", "--json"}. The empty list has no position 1, so there it becomes the only argument.
    json.insert(json.begin() + (json.empty() ? 0 : 1), "--json");
    EXPECT_TRUE(test::IsFailureDocument(home.Run(json), 2));
  }
  // After "--" it is a path like any other.
  auto path = home.Run({"fonts", "--", "--json"});
  // A path that does not exist gives 1, not the 2 of a usage error, which shows that "--json" was
  // taken as a path.
  EXPECT_EQ(path.code, 1);
  EXPECT_EQ(path.err, "zumelto-cli: --json: no such file\n");
  // rfind with position 0 tests for a prefix. The output starts with the table's heading, so no
  // JSON was asked for.
  EXPECT_EQ(path.out.rfind("FILE ", 0), 0u) << path.out;
  // Checked after all the runs above, so it covers each of them: no drawing and no run log was
  // written.
  EXPECT_TRUE(fs::is_empty(out));

  auto help = home.Run({"convert", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(home.Run({"convert", "--json", "--help"}).out, help.out) << "help is no error";
  EXPECT_NE(help.out.find("--write-version"), std::string::npos);
  EXPECT_NE(help.out.find("(default: keep them)"), std::string::npos) << "--other";

  auto version = home.Run({"--version"});
  EXPECT_EQ(version.code, 0);
  // ZUMELTO_VERSION is joined to its neighbours at compile time, so it has to be defined as a
  // string literal.
  EXPECT_EQ(version.out, "zumelto-cli " ZUMELTO_VERSION "\n");
}

// Paths that start with "/" are paths on every system, not Windows-style option switches.
TEST(CliArgs, SlashPathsAreArguments) {
  // Collects the messages of every parse in this test; the last check expects none at all.
  std::string err;
  auto parse = [&](std::vector<std::string> args) {
    const test::CliParse r = test::ParseArgs(std::move(args));
    err += r.err;
    return r.command;
  };
  // --pair takes exactly two values, A and B, so /data/src is the first path even though it
  // follows them directly.
  const cli::CliCommand convert =
      parse({"convert", "--output-dir", "/data/out", "--pair", "A", "B", "/data/src", "/x.jww"});
  ASSERT_EQ(convert.Command, cli::CliCommand::Kind::Convert) << err;
  EXPECT_EQ(convert.Conv.OutputDir, fs::path("/data/out"));
  EXPECT_EQ(convert.Conv.Paths, (std::vector<fs::path>{"/data/src", "/x.jww"}));
  const cli::CliCommand fonts = parse({"fonts", "/a.jww", "/b"});
  ASSERT_EQ(fonts.Command, cli::CliCommand::Kind::Fonts) << err;
  EXPECT_EQ(fonts.Fonts.Paths, (std::vector<fs::path>{"/a.jww", "/b"}));
  EXPECT_EQ(parse({"list", "/plans"}).List.Folder, fs::path("/plans"));
  EXPECT_EQ(parse({"info", "/plans/a.jww"}).Info.File, fs::path("/plans/a.jww"));
  EXPECT_EQ(err, "");
}

TEST(CliArgs, RulesFromOptions) {
  cli::RuleArgs a;
  // A repeated name, an empty name, and a new font that itself starts with the separator. All
  // three are accepted.
  a.Pairs = {{"A", "B"}, {"A", "C"}, {"", "D"}, {"E", "\u3000\u2192\u3000F"}};
  a.Other = "";
  a.Dimensions = true;
  TConvSettings s;
  std::string error;
  ASSERT_TRUE(cli::BuildRules(a, s, error)) << error;
  EXPECT_EQ(s.Mode, TRuleMode::Pairs);
  EXPECT_EQ(s.FontPairs, (std::vector<TFontPair>{
                             {u"A", u"B"}, {u"A", u"C"}, {u"", u"D"}, {u"E", FontPairSep + u"F"}}));
  EXPECT_EQ(s.FontOther, u"");
  EXPECT_TRUE(s.Dimensions);
  EXPECT_FALSE(s.Blocks);

  cli::RuleArgs b;
  b.Blocks = true;
  // s is filled again for each set of options. Here Other is left unset, and the result is the
  // same empty FontOther that an explicit "" gave above.
  ASSERT_TRUE(cli::BuildRules(b, s, error));
  EXPECT_EQ(s.FontOther, u"") << "other texts keep their font unless --other names one";
  EXPECT_TRUE(s.Blocks);

  cli::RuleArgs g;
  g.Mode = "group";
  g.Groups = {{"A", "G10"}, {"15", "G15"}, {"3", "ＭＳ 明朝"}};
  ASSERT_TRUE(cli::BuildRules(g, s, error));
  EXPECT_EQ(s.Mode, TRuleMode::Group);
  // Group numbers are read as one hex digit or in decimal up to 15, so "A" is index 10 and "15" is
  // index 15.
  EXPECT_EQ(s.FontGLay[10], u"G10");
  EXPECT_EQ(s.FontGLay[15], u"G15");
  EXPECT_EQ(s.FontGLay[3], u"ＭＳ 明朝");

  cli::RuleArgs l;
  l.Mode = "layer";
  l.Layers = {{"a", "5", "L"}, {"0", "F", "M"}};
  ASSERT_TRUE(cli::BuildRules(l, s, error));
  EXPECT_EQ(s.Mode, TRuleMode::Layer);
  // The index is group * 16 + layer: "a", "5" gives 10 * 16 + 5 = 165, and "0", "F" gives 15.
  EXPECT_EQ(s.FontLay[165], u"L");
  EXPECT_EQ(s.FontLay[15], u"M");

  cli::RuleArgs c;
  c.Mode = "color";
  c.Colors = {{"1", "c1"}, {"9", "c9"}, {"101", "s1"}, {"356", "s256"}};
  ASSERT_TRUE(cli::BuildRules(c, s, error));
  EXPECT_EQ(s.Mode, TRuleMode::Colour);
  // The two colour ranges lie end to end in one table: 1 to 9 take indexes 0 to 8, and 101 to 356
  // take 9 to 264. So 101 becomes 101 - 92 = 9, and 356 becomes 264.
  EXPECT_EQ(s.FontCol[0], u"c1");
  EXPECT_EQ(s.FontCol[8], u"c9");
  EXPECT_EQ(s.FontCol[9], u"s1");
  EXPECT_EQ(s.FontCol[264], u"s256");

  // -1 means refused, so a caller must test for it before using the result as an index. Signs,
  // spaces, prefixes and full-width digits are refused, and so is "0015", although "015" below is
  // accepted.
  for (const char* bad : {"16", "-1", "", "10x", "G", "0x1", "1.0", "0015", " 1", "+1", "１"})
    EXPECT_EQ(cli::ParseLayerIndex(bad), -1) << bad;
  // 0, 10, 100 and 357 border the two valid ranges. "0101" is refused for its form, since 101
  // itself is valid.
  for (const char* bad : {"0", "10", "100", "357", "abc", "", "+5", "1e2", "0101", "$65"})
    EXPECT_EQ(cli::ParseColorIndex(bad), -1) << bad;
  // Hex letters count in either case, and leading zeros are allowed up to three characters.
  for (const auto& [text, index] : std::vector<std::pair<const char*, int>>{
           {"0", 0}, {"015", 15}, {"9", 9}, {"f", 15}, {"A", 10}})
    EXPECT_EQ(cli::ParseLayerIndex(text), index) << text;
  // Both ends of the table, 0 and 264, and the step from the first range to the second. "009" is
  // colour 9, so index 8.
  for (const auto& [text, index] :
       std::vector<std::pair<const char*, int>>{{"1", 0}, {"009", 8}, {"101", 9}, {"356", 264}})
    EXPECT_EQ(cli::ParseColorIndex(text), index) << text;
}

}  // namespace
}  // namespace zumelto
