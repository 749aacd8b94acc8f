// What a file looks like before and after a conversion by the current rules: both display
// lists, the texts whose font changes, and what the conversion would change. The fonts
// "after" are decided by the very walk a conversion makes (TTextVisitor), on the loaded
// copy; nothing is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "convert/fontsubst.h"
#include "convert/result.h"
#include "convert/rules.h"
#include "render/displaylist.h"

namespace zumelto {

struct TPreviewOptions {
  // The rules to show the result of; nullptr for the file as it is only.
  const TConvSettings* Rules = nullptr;
  // Keep the bound images' bytes, for a painter that can show the pictures.
  bool ImageBytes = false;
  TRenderOptions Render;
};

struct TPreview {
  // Why the file cannot be shown, graded as a conversion grades it (Unreadable,
  // NotDrawing, Damaged, OutOfMemory, NotConvertible, ...). A damaged file shows nothing.
  TResult Result;
  int Version = 0;
  TDisplayList Before;
  TDisplayList After;                  // with Rules only
  std::vector<uint8_t> Changed;        // with Rules: per text of After, 1 when its font changes
  TFontTally Fonts;                    // with Rules: what the conversion would change
  std::vector<TBindImageType> Images;  // with ImageBytes: the drawing's bound images
  bool Ok() const { return Result.Ok(); }
};

// Reads file (.jww or .jws) completely and builds its display lists.
TPreview PreviewFile(const std::filesystem::path& file, const TPreviewOptions& opt = {});

}  // namespace zumelto
