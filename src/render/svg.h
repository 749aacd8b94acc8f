// The display list as an SVG document: a browser shows the drawing with its texts as text in
// their font families, so that the chosen font can be seen.
#pragma once

#include <string>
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

// The SVG document (UTF-8) of list.
std::string WriteSvg(const TDisplayList& list, const TSvgOptions& opt = {});

}  // namespace zumelto
