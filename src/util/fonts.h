// The font families installed on this computer, as the system's font list names them.
#pragma once

#include <set>
#include <string>

namespace zumelto {

// Every family name the system's font list gives (fontconfig on POSIX, each family in each
// of its languages; the GDI font families on Windows, the vertical "@" forms among them).
// False when the list cannot be read; families is then left as it was.
bool InstalledFontFamilies(std::set<std::u16string>& families);

}  // namespace zumelto
