// Profiles: a rule set and an office's standard in a file a person edits and mails. Read
// whole or refused with where and why; written so that reading gives the same back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/jwwdata.h"
#include "convert/convertfile.h"
#include "convert/profile.h"
#include "support/files.h"
#include "support/tempdir.h"
#include "util/encoding.h"

namespace fs = std::filesystem;
using namespace zumelto;
using TProblem = TProfileFault::TProblem;

namespace {

// The rules for pairs, groups, layers and colours are filled whatever the mode, so a round trip
// also shows that rules the chosen mode does not use are kept.
TProfile Sample(TRuleMode mode) {
  TProfile p;
  p.Name = u"○○市 公共工事 2027";
  p.Rules.Mode = mode;
  // The second pair has an empty target. It has to come back as a pair with an empty target, not
  // be dropped.
  p.Rules.FontPairs = {{u"ＭＳ 明朝", u"ＭＳ ゴシック"}, {u"Arial", u""}};
  p.Rules.FontOther = u"游ゴシック";
  p.Rules.FontGLay[0] = u"ＭＳ 明朝";
  // 0 and 15 are the first and last group; "16" is refused as a bad index further down.
  p.Rules.FontGLay[15] = u"@ＭＳ ゴシック";
  p.Rules.FontLay[0x3A] = u"メイリオ";
  // The pen colours a profile accepts have gaps, 9 and 356 being taken and "10" refused, so
  // PenColourIndex turns the number into a place in the array.
  p.Rules.FontCol[size_t(PenColourIndex(9))] = u"ＭＳ Ｐ明朝";
  p.Rules.FontCol[size_t(PenColourIndex(356))] = u"Tahoma";
  p.Rules.Dimensions = true;
  p.WriteVersion = 600;
  p.Standard.AllowedFonts = {u"ＭＳ ゴシック", u"ＭＳ 明朝"};
  // Each entry is a first and a last character, both included; a single character is a range with
  // equal ends. The last one lies above U+FFFF and so takes two UTF-16 units in a text.
  p.Standard.Forbidden = {{U'①', U'⑳'}, {U'㎡', U'㎡'}, {0xFF66, 0xFF9F}, {0x20B9F, 0x20B9F}};
  p.Standard.Vertical = {{u"ＭＳ ゴシック", u"@ＭＳ ゴシック"}};
  return p;
}

}  // namespace

TEST(Profile, WrittenAndReadBackItIsTheSameAndConvertsTheSame) {
  test::TempDir tmp;
  const fs::path sample = fs::path(ZUMELTO_CORPUS_DIR) / "jdu211171__jw_cad__sample.jww";
  // The modes come from the program's own table, so one added there is tested without a change
  // here.
  for (const TRuleModeRow& row : kRuleModes) {
    SCOPED_TRACE(std::string(row.CliName));
    const TProfile p = Sample(row.Mode);
    const fs::path file = tmp.path() / "office.json";
    ASSERT_TRUE(SaveProfile(file, p));
    TProfile back;
    TProfileFault fault;
    ASSERT_TRUE(LoadProfile(file, back, fault)) << int(fault.Problem) << " " << fault.Key;
    EXPECT_EQ(back, p);
    // Writing what was read gives the file's text again, so loading and saving a profile does not
    // alter it.
    EXPECT_EQ(ProfileText(back), test::ReadText(file));

    std::vector<std::vector<uint8_t>> written;
    // p is const and back is not. The cast only adds const, so that both pointers have one type
    // and the braces can form a list.
    for (const TConvSettings* rules : {&p.Rules, const_cast<const TConvSettings*>(&back.Rules)}) {
      TJwwData d;
      d.BindImageExp = true;
      // The names are out0.jww and out1.jww, so that the second conversion does not meet the first
      // one's file.
      const fs::path dest = tmp.path() / ("out" + std::to_string(written.size()) + ".jww");
      ASSERT_TRUE(ConvertJww(d, *rules, sample, dest).Converted());
      written.push_back(test::ReadBytes(dest));
    }
    // Equal bytes show that the rules read back do the same work, beyond comparing equal field by
    // field.
    EXPECT_EQ(written[0], written[1]);
  }

  // The rules a settings file holds travel whole.
  TSettingsFile settings;
  settings.Conv = Sample(TRuleMode::Layer).Rules;
  // A settings file gives only the rules here; the profile's name is passed in beside them.
  TProfile fromSettings = ProfileOfSettings(settings, u"事務所");
  TProfile back;
  TProfileFault fault;
  ASSERT_TRUE(ParseProfile(ProfileText(fromSettings), back, fault));
  EXPECT_EQ(back.Rules, settings.Conv);
  EXPECT_EQ(back.Name, u"事務所");
}

TEST(Profile, AnythingLeftOutKeepsTheFontsOfTheTextsItWouldName) {
  TProfile p;
  TProfileFault fault;
  // The version key is the one key a profile must have.
  ASSERT_TRUE(ParseProfile(R"({"zumelto_profile": 1})", p, fault));
  EXPECT_EQ(p.Rules.Mode, TRuleMode::Pairs);
  EXPECT_TRUE(p.Rules.FontPairs.empty());
  EXPECT_TRUE(p.Rules.FontOther.empty());
  EXPECT_FALSE(p.Rules.Dimensions || p.Rules.Blocks);
  EXPECT_EQ(p.WriteVersion, 0);
  // An empty list of allowed fonts allows any font; it does not forbid them all.
  EXPECT_TRUE(p.Standard.AllowsFont(u"何でも"));
  // U+0000 is the answer for "no forbidden character found".
  EXPECT_EQ(p.Standard.FirstForbidden(u"①㎡"), 0u);
}

TEST(Profile, ABadProfileIsRefusedWithWhereAndWhyAndNothingOfItUsed) {
  struct Case {
    const char* text;
    TProblem problem;
    // Lines count from 1. A 0 means that no line is given, as when the version key is missing
    // altogether.
    size_t line;
    // The path to the faulty value, with list places counted from 0: "/rules/pairs/1/from" is the
    // source of the second pair. It is empty for a syntax fault.
    std::string key;
  } cases[] = {
      {"{\"zumelto_profile\": 1,\n \"name\": \"a\"\n \"rules\": {}}", TProblem::Syntax, 3, ""},
      {"", TProblem::Syntax, 1, ""},
      {"{\"zumelto_profile\": 1, \"rules\": {\"write_version\": 1e999999}}", TProblem::Syntax, 0,
       ""},  // a number no type holds (found by fuzzing: it ended the program)
      {"[1, 2]", TProblem::NotProfile, 0, "/zumelto_profile"},
      {R"({"name": "no version"})", TProblem::NotProfile, 0, "/zumelto_profile"},
      {R"({"zumelto_profile": "1"})", TProblem::NotProfile, 1, "/zumelto_profile"},
      {R"({"zumelto_profile": 2})", TProblem::NewerVersion, 1, "/zumelto_profile"},
      {"{\"zumelto_profile\": 1,\n\"rules\": {\n\"mode\": \"pairs\",\n\"blokcs\": true}}",
       TProblem::UnknownKey, 4, "/rules/blokcs"},
      {"{\"zumelto_profile\": 1,\n\"name\": \"a\",\n\"name\": \"b\"}", TProblem::DuplicateKey, 3,
       "/name"},
      {R"({"zumelto_profile": 1, "rules": {"mode": "font"}})", TProblem::UnknownMode, 1,
       "/rules/mode"},
      {R"({"zumelto_profile": 1, "rules": {"mode": 1}})", TProblem::WrongType, 1, "/rules/mode"},
      {R"({"zumelto_profile": 1, "rules": {"dimensions": "yes"}})", TProblem::WrongType, 1,
       "/rules/dimensions"},
      {R"({"zumelto_profile": 1, "rules": {"pairs": [{"from": "A", "to": 3}]}})",
       TProblem::WrongType, 1, "/rules/pairs/0/to"},
      {R"({"zumelto_profile": 1, "rules": {"pairs": [{"from": "A", "to": "B"}, {"from": "A"}]}})",
       TProblem::DuplicatePair, 1, "/rules/pairs/1/from"},
      {R"({"zumelto_profile": 1, "rules": {"pairs": [{"from": "A　→", "to": "B"}]}})",
       TProblem::BadSource, 1, "/rules/pairs/0/from"},
      {R"({"zumelto_profile": 1, "rules": {"pairs": [{"form": "A"}]}})", TProblem::UnknownKey, 1,
       "/rules/pairs/0/form"},
      {R"({"zumelto_profile": 1, "rules": {"groups": {"16": "A"}}})", TProblem::BadIndex, 1,
       "/rules/groups/16"},
      {R"({"zumelto_profile": 1, "rules": {"layers": {"3": "A"}}})", TProblem::BadIndex, 1,
       "/rules/layers/3"},
      {R"({"zumelto_profile": 1, "rules": {"colors": {"10": "A"}}})", TProblem::BadIndex, 1,
       "/rules/colors/10"},
      {R"({"zumelto_profile": 1, "rules": {"colors": {"0101": "A"}}})", TProblem::BadIndex, 1,
       "/rules/colors/0101"},
      {R"({"zumelto_profile": 1, "rules": {"write_version": 800}})", TProblem::BadVersion, 1,
       "/rules/write_version"},
      {R"({"zumelto_profile": 1, "rules": {"write_version": 6.5}})", TProblem::WrongType, 1,
       "/rules/write_version"},
      {R"({"zumelto_profile": 1, "standard": {"forbidden_characters": ["①-"]}})",
       TProblem::BadRange, 0, "/standard/forbidden_characters/0"},
      {R"({"zumelto_profile": 1, "standard": {"forbidden_characters": ["⑳-①"]}})",
       TProblem::BadRange, 0, "/standard/forbidden_characters/0"},
      {R"({"zumelto_profile": 1, "standard": {"vertical_fonts": {"ＭＳ 明朝": "ＭＳ 明朝"}}})",
       TProblem::BadVertical, 1, "/standard/vertical_fonts/ＭＳ 明朝"},
      {R"({"zumelto_profile": 1, "standard": {"allowed_fonts": "ＭＳ 明朝"}})", TProblem::WrongType,
       1, "/standard/allowed_fonts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The profile is filled beforehand, so that rules read before the fault was met would show if
    // they were put in place.
    TProfile p = Sample(TRuleMode::Group);
    const TProfile before = p;
    TProfileFault fault;
    EXPECT_FALSE(ParseProfile(c.text, p, fault));
    EXPECT_EQ(fault.Problem, c.problem);
    EXPECT_EQ(fault.Line, c.line);
    EXPECT_EQ(fault.Key, c.key);
    EXPECT_EQ(p, before);
  }
}

TEST(Profile, FilesThatCannotBeProfiles) {
  test::TempDir tmp;
  TProfile p;
  TProfileFault fault;
  // p and fault serve all the loads of this test, so each call has to set the problem anew.
  EXPECT_FALSE(LoadProfile(tmp.path() / "missing.json", p, fault));
  EXPECT_EQ(fault.Problem, TProblem::Unreadable);
  EXPECT_TRUE(fault.Error);

  // The name alone is as long as the limit and the JSON around it goes beyond. The text is
  // otherwise a valid profile, so size is all that can refuse it.
  std::string huge =
      "{\"zumelto_profile\": 1, \"name\": \"" + std::string(kMaxProfileBytes, 'x') + "\"}";
  EXPECT_FALSE(LoadProfile(tmp.Write("huge.json", {huge.begin(), huge.end()}), p, fault));
  EXPECT_EQ(fault.Problem, TProblem::TooLarge);

  // A byte-order mark that an editor on Windows put in front is no fault.
  const std::string bom = "\xEF\xBB\xBF{\"zumelto_profile\": 1, \"name\": \"BOM\"}";
  // EF BB BF is U+FEFF in UTF-8. JSON has no place for it before the opening brace, so it has to
  // be passed over before the text is parsed.
  ASSERT_TRUE(LoadProfile(tmp.Write("bom.json", {bom.begin(), bom.end()}), p, fault));
  EXPECT_EQ(p.Name, u"BOM");
}

TEST(Profile, TheStandardTellsAllowedFontsAndForbiddenCharacters) {
  const TStandard st = Sample(TRuleMode::Pairs).Standard;
  EXPECT_TRUE(st.AllowsFont(u"ＭＳ 明朝"));
  EXPECT_FALSE(st.AllowsFont(u"ＭＳ Ｐ明朝"));
  // A text without a font name is not allowed once there is a list.
  EXPECT_FALSE(st.AllowsFont(u""));
  struct Case {
    std::u16string text;
    // The first match counts in the order of the text, not of the ranges: "⑳①" gives ⑳. "㉑"
    // follows ⑳ in counting but not in Unicode, so it is outside the range. U+D842 alone is half
    // of the pair for U+20B9F and has to match nothing.
    char32_t first;
  } cases[] = {
      {u"面積 12.5m2", 0}, {u"面積 12.5㎡", U'㎡'}, {u"⑤番", U'⑤'},     {u"⑳①", U'⑳'},  {u"㉑", 0},
      {u"ｱﾊﾟｰﾄ", u'ｱ'},    {u"アパート", 0},        {u"𠮟る", 0x20B9F}, {u"\xD842", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(st.FirstForbidden(c.text), c.first) << ToUtf8(c.text);
}

TEST(Profile, AMappingListBringsAnOfficesPairs) {
  std::vector<TFontPair> pairs;
  TProfileFault fault;
  ASSERT_TRUE(
      ParseMappingList("# office mapping\r\nＭＳ 明朝;ＭＳ ゴシック\r\n\r\n; old\r\n"
                       "  Arial ; Tahoma  \r\nCentury;",
                       pairs, fault));
  // Blank lines and those starting with # or ; give no pair, spaces around a name are dropped, and
  // "Century;" is a pair with an empty target. The last line needs no line end.
  EXPECT_EQ(pairs,
            (std::vector<TFontPair>{
                {u"ＭＳ 明朝", u"ＭＳ ゴシック"}, {u"Arial", u"Tahoma"}, {u"Century", u""}}));

  // Shift-JIS, as Japanese Windows programs write it: "ＭＳ 明朝;ＭＳ ゴシック".
  const std::vector<uint8_t> sjis = StrToAnsiBytes(u"ＭＳ 明朝;ＭＳ ゴシック\r\n");
  ASSERT_TRUE(
      ParseMappingList({reinterpret_cast<const char*>(sjis.data()), sjis.size()}, pairs, fault));
  // The list holds one pair, not four: a successful call replaces what the vector held before.
  EXPECT_EQ(pairs, (std::vector<TFontPair>{{u"ＭＳ 明朝", u"ＭＳ ゴシック"}}));

  struct Bad {
    const char* text;
    TProblem problem;
    size_t line;
  } bad[] = {
      {"A;B\nC\n", TProblem::MappingLine, 2},
      {"A;B;C", TProblem::MappingLine, 1},
      {"A;B\n\n;c\n A ; D", TProblem::DuplicatePair, 4},
      {"A　→;B", TProblem::BadSource, 1},
      {"A;B\n C　→ ; D", TProblem::BadSource, 2},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    // The pair X to Y has to be there afterwards: a refused list changes nothing, not even by the
    // good lines before the fault.
    std::vector<TFontPair> kept = {{u"X", u"Y"}};
    EXPECT_FALSE(ParseMappingList(b.text, kept, fault));
    EXPECT_EQ(fault.Problem, b.problem);
    EXPECT_EQ(fault.Line, b.line);
    EXPECT_EQ(kept, (std::vector<TFontPair>{{u"X", u"Y"}}));
  }
}
