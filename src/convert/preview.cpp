/*
 * Loads a drawing by its extension and turns it into display lists for a before and after view.
 * PreviewFile picks the data type, Load reads the file or grades its fault, and Build makes the
 * lists, all filling one TPreview.
 */
#include "convert/preview.h"

#include <new>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "convert/convertfile.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {

namespace {

template <class D>
void Build(D& d, const TPreviewOptions& opt, TPreview& out) {
  // Has to be built before the visitor runs, because the visitor changes the fonts in d itself and
  // After is then built from the same d.
  out.Before = BuildDisplayList(d, opt.Render);
  if (!opt.Rules) return;
  TTextVisitor visitor(*opt.Rules, &out.Fonts);
  visitor.Drawing(d);
  out.After = BuildDisplayList(d, opt.Render);
  // The same drawing gives its texts in the same order, so the two lists pair up text by
  // text; only the font names differ.
  out.Changed.assign(out.After.Texts.size(), 0);
  for (size_t i = 0; i < out.After.Texts.size() && i < out.Before.Texts.size(); ++i)
    out.Changed[i] =
        out.After.Fonts[out.After.Texts[i].font] != out.Before.Fonts[out.Before.Texts[i].font];
}

template <class D>
void Load(D& d, const std::filesystem::path& file, bool drawing, const TPreviewOptions& opt,
          TPreview& out) {
  if (!d.FileIn(file)) {
    out.Result = ResultOfFault(d.LastFault);
    if (out.Result.Reason == TReason::NotDrawing) {
      const TFormatFault kind = FormatFaultOf(file, drawing);
      // The detail is kept only when the check that failed is another than Kind.
      if (kind.Check != TFormatFault::TCheck::Kind) out.Result.Detail = kind;
    }
    return;
  }
  out.Version = d.Enthd.jwVer;
  Build(d, opt, out);
}

}  // namespace

TPreview PreviewFile(const std::filesystem::path& file, const TPreviewOptions& opt) {
  TPreview out;
  try {
    const std::u16string ext = GetLowerExt(FromPath(file.filename()));
    if (ext == u".jww") {
      TJwwData d;
      d.BindImageExp = opt.ImageBytes;
      d.BindImageExr = true;
      Load(d, file, true, opt, out);
      // Moved out only after Load has built the lists, as d gives up its images here.
      if (out.Ok() && opt.ImageBytes) out.Images = std::move(d.BindImage);
    } else if (ext == u".jws") {
      TJwsData d;
      Load(d, file, false, opt, out);
    } else {
      out.Result = {TReason::NotConvertible, {}};
    }
  } catch (const std::bad_alloc&) {
    // Drops whatever lists were built before memory ran out, so that a failed preview shows
    // nothing.
    out = {};
    out.Result = {TReason::OutOfMemory, {}};
  }
  return out;
}

}  // namespace zumelto
