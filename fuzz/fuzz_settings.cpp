// libFuzzer entry point for the settings file: the lenient load, the strict check, and a
// save of whatever loaded that must load back the same; and the hexadecimal UTF-8 coding
// of its strings.
#include <cstdint>
#include <string>
#include <variant>

#include "convert/settings.h"
#include "fuzz_common.h"

using namespace zumelto;
using zumelto::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto input = fuzz::WorkArea() / "input.ini";
  const auto saved = fuzz::WorkArea() / "saved.ini";
  if (!fuzz::WriteInput(input, data, size)) return 0;

  TSettingsFile loaded;
  LoadSettings(input, loaded);
  if (!fuzz::RuleListsSized(loaded.Conv)) Fail("a rule list lost its fixed size");

  const TResult checked = CheckSettingsFile(input);
  const auto* bad = std::get_if<TSettingsFault>(&checked.Detail);
  if (!checked.Ok() && (checked.Reason != TReason::NotSettings || !bad))
    Fail("the check refuses without saying which line");
  if (bad && bad->Text.find_first_of(u"\r\n") != std::u16string::npos)
    Fail("the check's line spans lines");

  // The lenient load reads the rules as the substitution applies them: a mode of the
  // table, pairs that come back from their text. What loaded saves as a file the strict
  // check passes, and loads back the same.
  const TConvSettings& c = loaded.Conv;
  if (RuleModeRow(c.Mode).Mode != c.Mode) Fail("a mode no row has was loaded");
  for (const TFontPair& pair : c.FontPairs)
    if (TFontPair::FromText(pair.Text()) != pair) Fail("a pair does not come back from its text");
  if (!SaveSettings(saved, loaded)) Fail("the settings did not save");
  if (!CheckSettingsFile(saved)) Fail("a saved file fails the check");
  TSettingsFile back;
  back.Layout.DestFolder = loaded.Layout.DestFolder;
  LoadSettings(saved, back);
  if (!(back.Layout == loaded.Layout) || !(back.Conv == loaded.Conv))
    Fail("the settings changed through a save and a load");

  // The string coding: any text decodes, and what decodes codes and decodes to itself.
  const std::u16string hex(data, data + size);
  const std::u16string text = HexUtf8ToStr(hex);
  if (text.find(u'\0') != std::u16string::npos) Fail("a decoded text holds U+0000");
  if (HexUtf8ToStr(StrToHexUtf8(text)) != text) Fail("a text changed through its coding");
  return 0;
}
