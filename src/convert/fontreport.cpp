// The font usage report: counting the fonts of one file and laying the counts out as rows.
#include "convert/fontreport.h"

#include <unordered_map>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "convert/convertfile.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {

namespace {

// Counts per font in first-met order. Names are compared exactly; an empty name is a
// font of its own. Looked up through a map, so many distinct names stay cheap.
class FontCounter {
 public:
  explicit FontCounter(std::vector<TFontCount>& fonts) : fonts_(fonts) {
    for (size_t i = 0; i < fonts_.size(); ++i) index_.try_emplace(fonts_[i].Font, i);
  }

  void Add(int kind, const std::u16string& font) {
    auto [it, added] = index_.try_emplace(font, fonts_.size());
    if (added) fonts_.push_back({font, {}});
    ++fonts_[it->second].Counts[size_t(kind)];
  }

 private:
  std::vector<TFontCount>& fonts_;
  std::unordered_map<std::u16string, size_t> index_;
};

}  // namespace

// Every text of the loaded lists in report order: the drawing's texts, its dimensions,
// then each block definition's texts and dimensions.
void CountFonts(const JwEntities& d, std::vector<TFontCount>& fonts) {
  FontCounter counter(fonts);
  for (const auto& e : d.EntMoji) counter.Add(kCountMoji, e.strFontName);
  for (const auto& e : d.EntSunpo) counter.Add(kCountSunpo, e.Moji.strFontName);
  for (const auto& def : d.EntBlockDef) {
    for (const auto& e : def.mMoji) counter.Add(kCountBlockMoji, e.strFontName);
    for (const auto& e : def.mSunpo) counter.Add(kCountBlockSunpo, e.Moji.strFontName);
  }
}

namespace {

// A file that is no drawing or figure says what it is instead when that tells more than
// the check that refused it: an empty file, or the other kind under this one's name.
void TellKind(const std::filesystem::path& file, bool drawing, TResult& result) {
  if (result.Reason != TReason::NotDrawing) return;
  const TFormatFault kind = FormatFaultOf(file, drawing);
  if (kind.Check != TFormatFault::TCheck::Kind) result.Detail = kind;
}

}  // namespace

TFileFonts CountFontsFile(const std::filesystem::path& file) { return CountFontsFile(file, {}); }

TFileFonts CountFontsFile(const std::filesystem::path& file,
                          const std::function<void(JwEntities& read)>& visit) {
  TFileFonts result;
  result.File = FromPath(file.filename());
  const std::u16string ext = GetLowerExt(result.File);
  if (ext == u".jww") {
    TJwwData d;
    d.BindImageExp = false;  // only the texts are counted: the image bytes are not held
    d.BindImageExr = true;
    if (!d.FileIn(file)) result.Result = ResultOfFault(d.LastFault);
    CountFonts(d, result.Fonts);
    if (visit) visit(d);
    JwwDataFree(d);
    TellKind(file, true, result.Result);
  } else if (ext == u".jws") {
    TJwsData d;
    if (!d.FileIn(file)) result.Result = ResultOfFault(d.LastFault);
    CountFonts(d, result.Fonts);
    if (visit) visit(d);
    d.DataFree();
    TellKind(file, false, result.Result);
  } else {
    result.Result = {TReason::NotConvertible, {}};
  }
  return result;
}

std::vector<TFontReportRow> BuildFontReport(const std::vector<TFileFonts>& files) {
  std::vector<TFontReportRow> rows;
  for (const auto& file : files) {
    if (file.Fonts.empty()) {
      rows.push_back({file.File, {}, {}});
      continue;
    }
    for (size_t i = 0; i < file.Fonts.size(); ++i) {
      TFontReportRow row;
      if (i == 0) row.FileName = file.File;
      row.FontName = file.Fonts[i].Font;
      for (size_t k = 0; k < 4; ++k) {
        const int32_t n = file.Fonts[i].Counts[k];
        if (n > 0) row.Cells[k] = IntToText(n);
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<std::u16string> FontReportSelection(const std::vector<std::u16string>& selectedNames) {
  std::vector<std::u16string> names;
  for (const auto& name : selectedNames) {
    if (IsConvertibleName(name)) names.push_back(name);
  }
  return names;
}

}  // namespace zumelto
