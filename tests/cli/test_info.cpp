// zumelto-cli info: what it prints for a drawing and how it refuses other files.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "support/jwwbuilder.h"
#include "support/tempdir.h"

namespace zumelto {
namespace {

TEST(CliInfo, PrintsHeaderCountsDefinitionsAndImages) {
  test::JwwBuilder b(700);
  JwwHeaderTables t;
  SizeHeaderTables(t);
  t.Enthd.strMemo = u"敷地図";
  b.Header(t).Count(3).Line(test::MakeLine(0, 0, 1, 1)).Moji(test::MakeMoji(u"ＭＳ 明朝", u"a"));
  b.Block(test::MakeBlock(4)).DefCount(2).Def(4, u"窓", 0).Def(5, u"扉", 0);
  b.Images({{u"plan.bmp", 2, {1, 2}}});
  test::TempDir dir;
  auto p = dir.Write("a.jww", b.bytes());
  std::ostringstream out, err;
  EXPECT_EQ(cli::Info(p.string(), out, err), 0) << err.str();
  std::string s = out.str();
  for (const char* want : {"version:    700", "memo:       敷地図", "  lines:      1", "  texts:      1",
                           "  insertions: 1", "block definitions: 2 (1 used)",
                           "#4 \"窓\" entities 0, used as 0", "#5 \"扉\" entities 0, unused",
                           "plan.bmp (2 bytes)"})
    EXPECT_NE(s.find(want), std::string::npos) << want << "\n" << s;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "plan.bmp"))
      << "info unpacks no image";

  std::ostringstream out2, err2;
  EXPECT_EQ(cli::Info((dir.path() / "missing.jww").string(), out2, err2), 2);
  EXPECT_NE(err2.str().find("not a JWW drawing"), std::string::npos);

  b.bytes().resize(b.bytes().size() - 3);
  std::ostringstream out3, err3;
  EXPECT_EQ(cli::Info(dir.Write("cut.jww", b.bytes()).string(), out3, err3), 1);
  EXPECT_NE(err3.str().find("load failed"), std::string::npos);
}

}  // namespace
}  // namespace zumelto
