// The display list as an SVG document: a browser shows the drawing with its texts as text in
// their font families, so that the chosen font can be seen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "render/displaylist.h"

namespace zumelto {

struct TSvgOptions {
  int WidthPx = 1024;  // the picture's width; its height follows the extents' proportions
  // Per text of the list (when not empty, one per text): 1 marks a text whose font a
  // conversion changes with a coloured outline.
  const std::vector<uint8_t>* Marked = nullptr;
  std::u16string Title;  // the document's title (the file's name), may be empty
};

// The SVG document (UTF-8) of list. Texts, font and image names are written as XML holds
// them, escaped, and without the characters XML cannot hold (controls other than tab, line
// feed and carriage return, lone surrogates, U+FFFE and U+FFFF); an element with a
// coordinate that is not finite is left out. A width below 1 is taken as 1.
std::string WriteSvg(const TDisplayList& list, const TSvgOptions& opt = {});

// Whether head, the first bytes of a file (kSvgHeadBytes of them are enough), is the start
// of a document WriteSvg wrote: its second line says so.
inline constexpr size_t kSvgHeadBytes = 160;
bool IsWrittenSvg(std::string_view head);

}  // namespace zumelto
