// The installed font families on Windows: the GDI font families of every character set.
#include "util/fonts.h"

#include "util/win32.h"

namespace zumelto {

namespace {

int CALLBACK OnFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
  auto* found = reinterpret_cast<std::set<std::u16string>*>(data);
  const wchar_t* name = font->lfFaceName;
  size_t n = 0;
  while (n < LF_FACESIZE && name[n] != 0) ++n;
  found->insert(std::u16string(reinterpret_cast<const char16_t*>(name), n));
  return 1;
}

}  // namespace

bool InstalledFontFamilies(std::set<std::u16string>& families) {
  HDC dc = GetDC(nullptr);
  if (!dc) return false;
  LOGFONTW all{};
  all.lfCharSet = DEFAULT_CHARSET;  // every family once per character set it has
  std::set<std::u16string> found;
  EnumFontFamiliesExW(dc, &all, OnFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  families = std::move(found);
  return true;
}

}  // namespace zumelto
