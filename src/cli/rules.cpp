// The conversion rules given on the command line.
#include "cli/rules.h"

#include <CLI/CLI.hpp>

#include "convert/integer.h"
#include "util/encoding.h"
#include "util/strutil.h"

namespace zumelto::cli {

namespace {

// A number as the table options take it: one to three decimal digits, no sign, at most
// max; -1 for anything else.
int ParseDecimal(const std::string& text, int max) {
  return ParseInteger(FromUtf8(text), {.MaxDigits = 3}, 0, max).value_or(-1);
}

}  // namespace

void AddRuleOptions(CLI::App& c, RuleArgs& rules) {
  c.add_option("--mode", rules.Mode, "Rule mode")->check(CLI::IsMember(ModeNames()));
  c.add_option("--pair", rules.Pairs,
               "SRC DST: texts in font SRC get font DST (repeatable, first wins)")
      ->allow_extra_args(false);
  c.add_option("--other", rules.Other,
               "Font for all other texts in mode pairs (default: keep them)");
  c.add_option("--group", rules.Groups, "G FONT: font for layer group G (0-15 or 0-9/A-F)")
      ->allow_extra_args(false);
  c.add_option("--layer", rules.Layers, "G L FONT: font for layer L of layer group G")
      ->allow_extra_args(false);
  c.add_option("--color", rules.Colors, "C FONT: font for pen colour C (1-9, 101-356)")
      ->allow_extra_args(false);
  c.add_flag("--dimensions", rules.Dimensions, "Also the texts of dimensions");
  c.add_flag("--blocks", rules.Blocks, "Also the texts inside block definitions");
}

std::vector<std::string> ModeNames() {
  std::vector<std::string> names;
  for (const TRuleModeRow& row : kRuleModes) names.emplace_back(row.CliName);
  return names;
}

bool RuleArgs::Any() const {
  return !Mode.empty() || !Pairs.empty() || Other.has_value() || !Groups.empty() ||
         !Layers.empty() || !Colors.empty() || Dimensions || Blocks;
}

int ParseLayerIndex(const std::string& text) {
  if (text.size() == 1) {
    const char c = text[0];
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  }
  return ParseDecimal(text, 15);
}

int ParseColorIndex(const std::string& text) { return PenColourIndex(ParseDecimal(text, 356)); }

namespace {

// The mode --mode names; nothing for a name no mode has.
std::optional<TRuleMode> ModeNamed(const std::string& name) {
  for (const TRuleModeRow& row : kRuleModes)
    if (name == row.CliName) return row.Mode;
  return std::nullopt;
}

// Refuses a table option that the chosen mode never reads: it would be dropped silently.
bool TablesBelongToMode(const RuleArgs& args, TRuleMode mode, std::string& error) {
  auto belongs = [&](bool given, TRuleMode optionMode, const char* option) {
    if (!given || mode == optionMode) return true;
    error = std::string(option) + ": used only with --mode " +
            std::string(RuleModeRow(optionMode).CliName);
    return false;
  };
  return belongs(!args.Pairs.empty(), TRuleMode::Pairs, "--pair") &&
         belongs(args.Other.has_value(), TRuleMode::Pairs, "--other") &&
         belongs(!args.Groups.empty(), TRuleMode::Group, "--group") &&
         belongs(!args.Layers.empty(), TRuleMode::Layer, "--layer") &&
         belongs(!args.Colors.empty(), TRuleMode::Colour, "--color");
}

bool AddPairs(const RuleArgs& args, TConvSettings& s, std::string& error) {
  for (const auto& [src, dst] : args.Pairs) {
    const std::u16string from = FromUtf8(src);
    if (StrPos0(FontPairSep, from) >= 0) {
      error = "--pair: the source font " + src + " holds the pair separator";
      return false;
    }
    if (!TFontPair::CanBeSource(from)) {
      error = "--pair: the source font " + src + " ends in the start of the pair separator";
      return false;
    }
    s.FontPairs.push_back({from, FromUtf8(dst)});
  }
  // Naming rules means naming every change: other texts keep their font unless --other
  // gives one.
  s.FontOther = args.Other ? FromUtf8(*args.Other) : std::u16string();
  return true;
}

bool AddGroups(const RuleArgs& args, TConvSettings& s, std::string& error) {
  for (const auto& [g, font] : args.Groups) {
    const int group = ParseLayerIndex(g);
    if (group < 0) {
      error = "--group: layer group " + g + " is not 0-15 (or 0-9, A-F)";
      return false;
    }
    s.FontGLay[size_t(group)] = FromUtf8(font);
  }
  return true;
}

bool AddLayers(const RuleArgs& args, TConvSettings& s, std::string& error) {
  for (const auto& [g, l, font] : args.Layers) {
    const int group = ParseLayerIndex(g), layer = ParseLayerIndex(l);
    if (group < 0) {
      error = "--layer: layer group " + g + " is not 0-15 (or 0-9, A-F)";
      return false;
    }
    if (layer < 0) {
      error = "--layer: layer " + l + " is not 0-15 (or 0-9, A-F)";
      return false;
    }
    s.FontLay[size_t(group) * 16 + size_t(layer)] = FromUtf8(font);
  }
  return true;
}

bool AddColors(const RuleArgs& args, TConvSettings& s, std::string& error) {
  for (const auto& [c, font] : args.Colors) {
    const int index = ParseColorIndex(c);
    if (index < 0) {
      error = "--color: pen colour " + c + " is not 1-9 or 101-356";
      return false;
    }
    s.FontCol[size_t(index)] = FromUtf8(font);
  }
  return true;
}

}  // namespace

bool BuildRules(const RuleArgs& args, TConvSettings& s, std::string& error) {
  s = TConvSettings{};
  const std::optional<TRuleMode> mode = args.Mode.empty() ? TRuleMode::Pairs : ModeNamed(args.Mode);
  if (!mode) {
    error = "--mode: " + args.Mode + " is not one of ";
    for (const TRuleModeRow& row : kRuleModes) {
      if (&row != &kRuleModes.front()) error += ", ";
      error += row.CliName;
    }
    return false;
  }
  s.Mode = *mode;
  s.Dimensions = args.Dimensions;
  s.Blocks = args.Blocks;
  return TablesBelongToMode(args, *mode, error) && AddPairs(args, s, error) &&
         AddGroups(args, s, error) && AddLayers(args, s, error) && AddColors(args, s, error);
}

}  // namespace zumelto::cli
