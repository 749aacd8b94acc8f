// The conversion rules given on the command line.
#include "cli/rules.h"

#include <array>

#include "util/encoding.h"
#include "util/strutil.h"

namespace zumelto::cli {

namespace {

constexpr std::array<const char*, 4> kModeNames = {"pairs", "group", "layer", "color"};

int ModeNumber(const std::string& name) {
  for (size_t i = 0; i < kModeNames.size(); ++i)
    if (name == kModeNames[i]) return int(i);
  return -1;
}

int ParseDecimal(const std::string& text, int max) {
  if (text.empty() || text.size() > 3) return -1;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v <= max ? v : -1;
}

}  // namespace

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

// Refuses a table option that the chosen mode never reads: it would be dropped silently.
bool TablesBelongToMode(const RuleArgs& args, int mode, std::string& error) {
  auto belongs = [&](bool given, int optionMode, const char* option) {
    if (!given || mode == optionMode) return true;
    error = std::string(option) + ": used only with --mode " + kModeNames[size_t(optionMode)];
    return false;
  };
  return belongs(!args.Pairs.empty(), 0, "--pair") &&
         belongs(args.Other.has_value(), 0, "--other") &&
         belongs(!args.Groups.empty(), 1, "--group") &&
         belongs(!args.Layers.empty(), 2, "--layer") && belongs(!args.Colors.empty(), 3, "--color");
}

bool AddPairs(const RuleArgs& args, TConvSettings& s, std::string& error) {
  for (const auto& [src, dst] : args.Pairs) {
    const std::u16string from = FromUtf8(src);
    if (StrPos0(FontPairSep, from) >= 0) {
      error = "--pair: the source font " + src + " holds the pair separator";
      return false;
    }
    s.FontPairs.push_back(from + FontPairSep + FromUtf8(dst));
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
  const int mode = args.Mode.empty() ? 0 : ModeNumber(args.Mode);
  if (mode < 0) {
    error = "--mode: " + args.Mode + " is not one of pairs, group, layer, color";
    return false;
  }
  s.ConvMode = mode;
  s.ConvSunpo = args.Dimensions ? 1 : 0;
  s.ConvBlock = args.Blocks ? 1 : 0;
  return TablesBelongToMode(args, mode, error) && AddPairs(args, s, error) &&
         AddGroups(args, s, error) && AddLayers(args, s, error) && AddColors(args, s, error);
}

}  // namespace zumelto::cli
