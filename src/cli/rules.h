// The conversion rules as given on the command line, and the settings they make.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/settings.h"

namespace CLI {
class App;
}

namespace zumelto::cli {

// Rule options exactly as typed (UTF-8), in the order given.
struct RuleArgs {
  std::string Mode;  // the CliName of a mode (kRuleModes), or "" (not given)
  std::vector<std::pair<std::string, std::string>> Pairs;                 // --pair SRC DST
  std::optional<std::string> Other;                                       // --other FONT
  std::vector<std::pair<std::string, std::string>> Groups;                // --group G FONT
  std::vector<std::tuple<std::string, std::string, std::string>> Layers;  // --layer G L FONT
  std::vector<std::pair<std::string, std::string>> Colors;                // --color C FONT
  bool Dimensions = false;
  bool Blocks = false;

  // True when any rule option was given; the settings file is then not read.
  bool Any() const;
};

// Adds the rule options (--mode, --pair, --other, --group, --layer, --color, --dimensions,
// --blocks) of a command, read into rules.
void AddRuleOptions(CLI::App& command, RuleArgs& rules);

// The names --mode takes, in the order of kRuleModes.
std::vector<std::string> ModeNames();

// A layer group or a layer: 0..15 in decimal, or one hexadecimal digit 0-9/A-F in either
// case. -1 for anything else.
int ParseLayerIndex(const std::string& text);
// Index into FontCol of a pen colour 1..9 or 101..356 given in decimal; -1 for anything
// else.
int ParseColorIndex(const std::string& text);

// Builds the rules from the defaults of a first start, then the options; other texts keep
// their font unless --other names one (the desktop default would change them all). A table option
// that does not belong to the chosen mode, a group, layer or colour out of range, or a
// source font that TFontPair::CanBeSource refuses is refused: false with a one-line message that
// names the option, and s is then unspecified.
bool BuildRules(const RuleArgs& args, TConvSettings& s, std::string& error);

}  // namespace zumelto::cli
