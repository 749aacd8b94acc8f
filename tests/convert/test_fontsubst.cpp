// Font substitution: the decision for one text under every mode, and the pass with its two
// switches over texts, dimension texts and block contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "convert/fontsubst.h"
#include "support/filekinds.h"
#include "support/jwwbuilder.h"
#include "support/modeldiff.h"
#include "util/encoding.h"
#include "util/strutil.h"

namespace zumelto {
namespace {

const std::u16string kGothic = u"ＭＳ ゴシック";

TFontPair Pair(const std::u16string& from, const std::u16string& to) { return {from, to}; }

// Settings whose tables name every entry by its index ("G3", "L165", "C264"), so a result
// shows which entry was used.
TConvSettings Named(TRuleMode mode) {
  TConvSettings s;
  s.Mode = mode;
  for (size_t i = 0; i < s.FontGLay.size(); ++i) s.FontGLay[i] = u"G" + IntToText(i);
  for (size_t i = 0; i < s.FontLay.size(); ++i) s.FontLay[i] = u"L" + IntToText(i);
  for (size_t i = 0; i < s.FontCol.size(); ++i) s.FontCol[i] = u"C" + IntToText(i);
  return s;
}

TEST(FontSubst, DecideFontName) {
  struct Case {
    const char* what;
    std::function<void(TConvSettings&)> set;
    int32_t group, layer;
    std::u16string font;
    int32_t colour;
    std::u16string want;
  };
  auto pairs = [](std::vector<TFontPair> p, std::u16string other = u"") {
    return [=](TConvSettings& s) {
      s.FontPairs = p;
      s.FontOther = other;
    };
  };
  auto mode = [](TRuleMode m) { return [=](TConvSettings& s) { s = Named(m); }; };
  auto blankGroup3 = [](std::u16string v) {
    return [=](TConvSettings& s) {
      s = Named(TRuleMode::Group);
      s.FontGLay[3] = v;
      s.FontOther = u"X";
      s.FontPairs = {Pair(u"A", u"B")};
    };
  };
  const Case cases[] = {
      {"defaults", [](TConvSettings&) {}, 0, 0, u"ＭＳ 明朝", 1, kGothic},
      {"blank FontOther, no pairs", pairs({}, u"\u3000 \t"), 0, 0, u"A", 1, u"A"},
      {"first pair wins", pairs({Pair(u"A", u"B"), Pair(u"A", u"C")}), 0, 0, u"A", 1, u"B"},
      {"not chained: A", pairs({Pair(u"A", u"B"), Pair(u"B", u"C")}), 0, 0, u"A", 1, u"B"},
      {"not chained: B", pairs({Pair(u"A", u"B"), Pair(u"B", u"C")}), 0, 0, u"B", 1, u"C"},
      {"blank destination keeps", pairs({Pair(u"A", u"\u3000")}, u"X"), 0, 0, u"A", 1, u"A"},
      {"no match takes FontOther", pairs({Pair(u"A", u"B")}, u"X"), 0, 0, u"Z", 1, u"X"},
      {"empty source matches empty", pairs({Pair(u"", u"E")}, u"X"), 0, 0, u"", 1, u"E"},
      {"empty source only", pairs({Pair(u"", u"E")}, u"X"), 0, 0, u"A", 1, u"X"},
      {"case-sensitive", pairs({Pair(u"Arial", u"B")}), 0, 0, u"arial", 1, u"arial"},
      {"full-width differs", pairs({Pair(u"Arial", u"B")}), 0, 0, u"Ａｒｉａｌ", 1, u"Ａｒｉａｌ"},
      {"no trimming", pairs({Pair(u"Arial", u"B")}), 0, 0, u"Arial ", 1, u"Arial "},
      {"separator inside destination", pairs({Pair(u"A", Pair(u"B", u"C").Text())}), 0, 0, u"A", 1,
       Pair(u"B", u"C").Text()},
      {"candidate kept with spaces", pairs({}, u" X\u3000"), 0, 0, u"A", 1, u" X\u3000"},
      {"group 3", mode(TRuleMode::Group), 3, 0, u"A", 1, u"G3"},
      {"group 3 empty", blankGroup3(u""), 3, 0, u"A", 1, u"A"},
      {"group 3 ideographic space", blankGroup3(u"\u3000"), 3, 0, u"A", 1, u"A"},
      {"group 16", mode(TRuleMode::Group), 16, 0, u"A", 1, u"A"},
      {"group -1", mode(TRuleMode::Group), -1, 0, u"A", 1, u"A"},
      {"layer A-5", mode(TRuleMode::Layer), 10, 5, u"A", 1, u"L165"},
      {"layer F-F", mode(TRuleMode::Layer), 15, 15, u"A", 1, u"L255"},
      {"layer 20 of group 0", mode(TRuleMode::Layer), 0, 20, u"A", 1, u"L20"},
      {"layer group 16", mode(TRuleMode::Layer), 16, 0, u"A", 1, u"A"},
      {"layer huge group", mode(TRuleMode::Layer), INT32_MAX, INT32_MAX, u"A", 1, u"A"},
      {"colour 1", mode(TRuleMode::Colour), 0, 0, u"A", 1, u"C0"},
      {"colour 9", mode(TRuleMode::Colour), 0, 0, u"A", 9, u"C8"},
      {"colour 101", mode(TRuleMode::Colour), 0, 0, u"A", 101, u"C9"},
      {"colour 356", mode(TRuleMode::Colour), 0, 0, u"A", 356, u"C264"},
      {"colour 0", mode(TRuleMode::Colour), 0, 0, u"A", 0, u"A"},
      {"colour 10", mode(TRuleMode::Colour), 0, 0, u"A", 10, u"A"},
      {"colour 100", mode(TRuleMode::Colour), 0, 0, u"A", 100, u"A"},
      {"colour 357", mode(TRuleMode::Colour), 0, 0, u"A", 357, u"A"},
      {"colour negative", mode(TRuleMode::Colour), 0, 0, u"A", INT32_MIN, u"A"},
      {"short colour table",
       [](TConvSettings& s) {
         s = Named(TRuleMode::Colour);
         s.FontCol.resize(9);
       },
       0, 0, u"A", 101, u"A"},
  };
  for (const auto& c : cases) {
    TConvSettings s;
    c.set(s);
    EXPECT_EQ(ToUtf8(DecideFontName(s, c.group, c.layer, c.font, c.colour)), ToUtf8(c.want))
        << c.what;
  }
}

// Texts one after another, under every mode: each changes exactly as DecideFontName says,
// though the substituter remembers its last decisions. The run changes one thing at a time
// (font, group, layer, colour), returns to an earlier font, meets a text already in its
// target and one whose font is an earlier decision's target, then meets more fonts than
// are remembered and starts over; the tally counts every change in the order first met.
TEST(FontSubst, SubstituterDecidesEachTextAsAlone) {
  struct Text {
    std::u16string font;
    int32_t group, layer, colour;
  };
  const std::vector<Text> start = {
      {u"A", 0, 0, 1},    {u"A", 0, 0, 1},     {u"B", 0, 0, 1},   {u"A", 0, 0, 1},
      {u"A", 1, 0, 1},    {u"A", 1, 3, 1},     {u"A", 1, 3, 101}, {u"A", 1, 3, 0},
      {u"G1", 1, 0, 1},   {u"X", 1, 3, 1},     {u"L19", 1, 3, 1}, {u"A", 1, 3, 101},
      {u"C9", 2, 5, 101}, {u"A", 15, 15, 356}, {u"A", 0, 0, 1},   {u"B", 0, 0, 1},
  };
  std::vector<Text> run = start;
  for (int32_t k = 0; k < 12; ++k) run.push_back({u"F" + IntToText(k), k % 16, k, 101 + k});
  run.insert(run.end(), start.begin(), start.end());
  TConvSettings pairs;
  pairs.FontPairs = {Pair(u"A", u"X"), Pair(u"X", u"A")};
  pairs.FontOther = u"Y";
  TConvSettings blanks = Named(TRuleMode::Colour);
  blanks.FontCol[0] = u"　";  // colour 1 keeps its font
  const std::pair<const char*, TConvSettings> settings[] = {{"pairs", pairs},
                                                            {"groups", Named(TRuleMode::Group)},
                                                            {"layers", Named(TRuleMode::Layer)},
                                                            {"colours", Named(TRuleMode::Colour)},
                                                            {"colours, one blank", blanks}};
  for (const auto& [what, s] : settings) {
    SCOPED_TRACE(what);
    TFontTally tally, want;
    TFontSubstituter substituter(s, &tally);
    size_t changedTotal = 0;
    for (size_t i = 0; i < run.size(); ++i) {
      const Text& t = run[i];
      TEntJwwMoji m = test::MakeMoji(t.font, u"t");
      m.att.nGLayer = t.group;
      m.att.nLayer = t.layer;
      m.att.nPenColor = t.colour;
      const std::u16string expected = DecideFontName(s, t.group, t.layer, t.font, t.colour);
      const size_t changed = substituter.Apply(m);
      EXPECT_EQ(ToUtf8(m.strFontName), ToUtf8(expected)) << "text " << i;
      EXPECT_EQ(changed, expected != t.font ? 1u : 0u) << "text " << i;
      changedTotal += changed;
      if (expected == t.font) {
        ++want.Kept;
        continue;
      }
      auto same = [&](const TFontChange& c) { return c.From == t.font && c.To == expected; };
      auto it = std::find_if(want.Changes.begin(), want.Changes.end(), same);
      if (it == want.Changes.end()) it = want.Changes.insert(it, {t.font, expected, 0});
      ++it->Texts;
    }
    EXPECT_GT(changedTotal, 0u);
    EXPECT_EQ(tally.Kept, want.Kept);
    ASSERT_EQ(tally.Changes.size(), want.Changes.size());
    for (size_t i = 0; i < want.Changes.size(); ++i) {
      EXPECT_EQ(ToUtf8(tally.Changes[i].From), ToUtf8(want.Changes[i].From)) << i;
      EXPECT_EQ(ToUtf8(tally.Changes[i].To), ToUtf8(want.Changes[i].To)) << i;
      EXPECT_EQ(tally.Changes[i].Texts, want.Changes[i].Texts) << i;
    }
  }
}

// A drawing or figure with a plain text, a text already in the target font, a dimension
// whose own attributes lie on another group than its text, and a block definition holding
// one text and one dimension.
template <class Data>
Data Sample() {
  Data d;
  d.EntMoji = {test::MakeMoji(u"ＭＳ 明朝", u"a"), test::MakeMoji(kGothic, u"b")};
  d.EntMoji[0].att.nGLayer = 1;
  TEntJwwSunpo dim{};
  dim.att = test::Attr(1, 1, 0, 5);
  dim.Moji = test::MakeMoji(u"Arial", u"100");
  dim.Moji.att.nGLayer = 2;
  d.EntSunpo = {dim};
  TEntJwwBlockDef def{};
  def.mMoji = {test::MakeMoji(u"ＭＳ 明朝", u"in block")};
  def.mMoji[0].att.nGLayer = 3;
  def.mSunpo = {dim};
  def.mSunpo[0].Moji.att.nGLayer = 4;
  d.EntBlockDef = {def};
  return d;
}

template <class K>
class FontSubst : public ::testing::Test {};
TYPED_TEST_SUITE(FontSubst, test::FileKinds);

TYPED_TEST(FontSubst, SwitchesDecideWhichTextsChange) {
  using Data = typename TypeParam::Data;
  struct Case {
    TRuleMode mode;
    bool dims, blocks;
    // Fonts expected for: text 0, dimension, block text, block dimension.
    std::u16string text, dim, blockText, blockDim;
    size_t changed;
  };
  const std::u16string m = u"ＭＳ 明朝", a = u"Arial", g = kGothic;
  const Case cases[] = {
      {TRuleMode::Pairs, false, false, g, a, m, a, 1},
      {TRuleMode::Pairs, true, false, g, g, m, a, 2},
      {TRuleMode::Pairs, false, true, g, a, g, a, 2},
      {TRuleMode::Pairs, true, true, g, g, g, g, 4},
      // Per layer group: a dimension follows its text's group (2), not its own (5).
      {TRuleMode::Group, true, true, u"G1", u"G2", u"G3", u"G4", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << "/" << c.dims << "/" << c.blocks);
    TConvSettings s = c.mode == TRuleMode::Pairs ? TConvSettings{} : Named(c.mode);
    s.Dimensions = c.dims;
    s.Blocks = c.blocks;
    Data d = Sample<Data>();
    TFontTally tally;
    EXPECT_EQ(SubstituteFonts(s, d, &tally), c.changed);
    // The tally accounts for every text once: changed, or kept whether a rule looked at it
    // or not.
    size_t tallied = 0;
    for (const TFontChange& change : tally.Changes) tallied += change.Texts;
    EXPECT_EQ(tallied, c.changed);
    const size_t texts = d.EntMoji.size() + d.EntSunpo.size() + d.EntBlockDef[0].mMoji.size() +
                         d.EntBlockDef[0].mSunpo.size();
    EXPECT_EQ(tally.Kept + tallied, texts);

    // Nothing but these font names may differ from the original.
    Data want = Sample<Data>();
    want.EntMoji[0].strFontName = c.text;
    if (c.mode == TRuleMode::Group) want.EntMoji[1].strFontName = u"G0";
    want.EntSunpo[0].Moji.strFontName = c.dim;
    want.EntBlockDef[0].mMoji[0].strFontName = c.blockText;
    want.EntBlockDef[0].mSunpo[0].Moji.strFontName = c.blockDim;
    EXPECT_EQ(test::FirstEntityDifference(want, d), "");
  }
}

}  // namespace
}  // namespace zumelto
