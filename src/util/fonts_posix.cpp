// The installed font families on POSIX: fontconfig's list of every font's family names.
#include "util/fonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>

#include "util/encoding.h"

namespace zumelto {

bool InstalledFontFamilies(std::set<std::u16string>& families) {
  // A configuration of its own, so the process's default one is neither made nor kept.
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(),
                                                               &FcConfigDestroy);
  if (!config) return false;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                  &FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, nullptr), &FcObjectSetDestroy);
  if (!pattern || !objects) return false;
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
      FcFontList(config.get(), pattern.get(), objects.get()), &FcFontSetDestroy);
  if (!fonts) return false;
  std::set<std::u16string> found;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &family) == FcResultMatch;
         ++k)
      found.insert(FromUtf8(reinterpret_cast<const char*>(family)));
  }
  families = std::move(found);
  return true;
}

}  // namespace zumelto
