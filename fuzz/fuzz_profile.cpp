// libFuzzer entry point for profiles and font mapping lists, files offices mail each other:
// a profile is read whole or refused with where and why, and one that is read writes out
// as a text that reads back the same; a mapping list gives pairs a pair list can hold.
#include <cstdint>
#include <string_view>
#include <vector>

#include "convert/profile.h"
#include "fuzz_common.h"

using namespace zumelto;
using zumelto::fuzz::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  TProfile profile;
  TProfileFault fault;
  if (ParseProfile(text, profile, fault)) {
    if (!fuzz::RuleListsSized(profile.Rules)) Fail("a rule list lost its fixed size");
    TProfile back;
    TProfileFault again;
    if (!ParseProfile(ProfileText(profile), back, again)) Fail("a written profile is refused");
    if (!(back == profile)) Fail("a written profile reads back otherwise");
  }

  std::vector<TFontPair> pairs;
  if (ParseMappingList(text, pairs, fault)) {
    for (const TFontPair& p : pairs)
      if (p.Source.empty() || !TFontPair::CanBeSource(p.Source)) Fail("a pair no list can hold");
  } else if (fault.Line == 0 && fault.Problem != TProfileFault::TProblem::TooLarge) {
    Fail("a mapping line refused without its number");
  }
  return 0;
}
