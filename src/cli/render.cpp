// zumelto-cli render: each drawing or figure as an SVG picture, before or after the rules.
#include <cerrno>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "convert/convertfile.h"
#include "convert/preview.h"
#include "render/svg.h"
#include "util/encoding.h"
#include "util/fileutil.h"
#include "util/strutil.h"
#include "util/system.h"

namespace zumelto::cli {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using TIssue = TFileIssue::TIssue;

namespace {

// What became of one file, with what its picture shows.
struct Rendered {
  // Svg is filled in only once CheckSource has let the file through, so it stays empty for a
  // source that is refused unread.
  fs::path Source, Svg;
  TFileState State = TFileState::Pending;
  TResult Result;
  // 0 means no version is known; the JSON output turns it into null.
  int Version = 0;
  TExtents Extents;
  // Count fills these before the target is checked and written, so a file that fails at the last
  // steps still has them set. The printers therefore go by State and not by the numbers being 0.
  size_t Lines = 0, Arcs = 0, Points = 0, Solids = 0, Texts = 0, Images = 0, Hidden = 0;
  size_t Changed = 0;  // texts outlined, with --after
  TFontTally Fonts;    // with --after
};

const char* StatusName(TFileState s) {
  switch (s) {
    case TFileState::Converted:
    case TFileState::ConvertedWithWarnings:
      return "rendered";
    case TFileState::Failed:
      return "failed";
    default:
      return "skipped";
  }
}

// Why source cannot be rendered before it is read, as a conversion's batch grades it; a
// Pending state when it can be.
void CheckSource(Rendered& r) {
  // Leaves State at Pending when no test objects, which is what lets RenderOne go on. An error
  // that only says the path does not exist is passed over here, so that the next test can report
  // it as NotFound.
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(r.Source, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    r.State = TFileState::Failed;
    r.Result = {TReason::Unreadable, ec};
  } else if (!fs::exists(link)) {
    r.State = TFileState::Failed;
    r.Result = {TReason::NotFound};
  } else if (!IsConvertibleName(FromPath(r.Source.filename()))) {
    r.State = TFileState::Skipped;
    r.Result = {TReason::NotConvertible};
  } else if (!fs::is_regular_file(fs::status(r.Source, ec))) {
    // The earlier look was at the link itself, this one follows it. A link whose goal is gone
    // therefore exists above but ends here as skipped, as does a folder with a convertible name.
    r.State = TFileState::Skipped;
    r.Result = {TReason::NotRegularFile};
  }
}

// Why target must not be replaced: it is no plain file, or not a picture this program
// wrote. None when it does not exist or may be replaced.
TResult CheckTarget(const fs::path& target) {
  // The link itself is looked at, not its goal: a symbolic link at the target is no regular file
  // and is refused, even when it leads to a picture that could be replaced.
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(target, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return {TReason::WriteFailed, ec};
  if (!fs::exists(st)) return {};
  if (!fs::is_regular_file(st))
    return {TReason::WriteFailed, TFileIssue{TIssue::TargetNotPlain, target.filename(), {}}};
  std::ifstream in(target, std::ios::binary);
  if (!in) return {TReason::WriteFailed, std::error_code(errno, std::generic_category())};
  std::string head(kSvgHeadBytes, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  // Cut to what was really read, so that a short file is not judged with trailing zero bytes: a
  // file of 10 bytes leaves a head of 10.
  head.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
  if (!IsWrittenSvg(head))
    return {TReason::WriteFailed, TFileIssue{TIssue::TargetForeign, target.filename(), {}}};
  return {};
}

// The key of a target among those of the run: its path, the letter case folded where the
// file system folds it.
std::u16string TargetKey(const fs::path& target) {
  // Works on the text of the path alone and resolves no links. Normalising makes out/./a.svg and
  // out/a.svg the same key.
  const std::u16string key = FromPath(target.lexically_normal());
  return FileNamesFoldCase() ? UpperStr(key) : key;
}

// Copies only numbers and the extents, so r stays valid after RenderOne drops the preview that
// holds the list.
void Count(const TDisplayList& list, Rendered& r) {
  r.Extents = list.Extents;
  r.Lines = list.Lines.size();
  r.Arcs = list.Arcs.size();
  r.Points = list.Points.size();
  r.Solids = list.Solids.size();
  r.Texts = list.Texts.size();
  r.Images = list.Images.size();
  r.Hidden = list.Hidden;
}

// Takes r from Pending to Converted, Failed or Skipped; no path leaves it Pending. written holds
// the targets this run has already produced: sources a/x.jww and b/x.jww both lead to x.jww.svg,
// and the second one fails. CheckTarget could not notice this, as it accepts a picture this
// program wrote.
void RenderOne(const RenderOptions& o, std::set<std::u16string>& written, Rendered& r) {
  CheckSource(r);
  if (r.State != TFileState::Pending) return;
  auto fail = [&](TResult result) {
    r.State = TFileState::Failed;
    r.Result = std::move(result);
  };
  // The ending is added, not exchanged, so plan.jww and plan.jws get two different pictures,
  // plan.jww.svg and plan.jws.svg.
  r.Svg = o.OutputDir / ToPath(FromPath(r.Source.filename()) + u".svg");
  const std::u16string key = TargetKey(r.Svg);
  if (written.count(key))
    return fail({TReason::WriteFailed, TFileIssue{TIssue::TargetTaken, r.Svg.filename(), {}}});

  TPreviewOptions popt;
  if (o.After) popt.Rules = &o.Rules;
  TPreview preview = PreviewFile(r.Source, popt);
  // Taken before the result is tested, so a failed file can still report the version its preview
  // holds.
  r.Version = preview.Version;
  if (!preview.Ok()) return fail(std::move(preview.Result));
  const TDisplayList& list = o.After ? preview.After : preview.Before;
  Count(list, r);
  TSvgOptions sopt;
  sopt.WidthPx = o.WidthPx;
  sopt.Title = FromPath(r.Source.filename());
  if (o.After) {
    // Only a pointer is handed over, so preview must stay whole until WriteSvg has returned.
    sopt.Marked = &preview.Changed;
    for (uint8_t c : preview.Changed) r.Changed += c;
    r.Fonts = std::move(preview.Fonts);
  }
  const std::string svg = WriteSvg(list, sopt);
  // list refers into preview and must not be used for the picture from here on; svg is a string of
  // its own, and the fonts were moved out above.
  preview = {};  // the lists are not needed any more

  // Looked at just before it is replaced, so that a file that cannot be read leaves it
  // alone whatever it is.
  if (TResult target = CheckTarget(r.Svg); !target.Ok()) return fail(std::move(target));
  std::error_code ec;
  if (!WriteFileAtomic(r.Svg, std::span(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()),
                       {}, &ec))
    return fail({TReason::WriteFailed, ec});
  // Recorded only after a successful write: a source that failed does not block a later one with
  // the same target.
  written.insert(key);
  r.State = TFileState::Converted;
}

void PrintJsonResults(const RenderOptions& o, const std::vector<Rendered>& files, size_t rendered,
                      size_t failed, size_t skipped, std::ostream& out) {
  Json list = Json::array();
  for (const Rendered& r : files) {
    // Fields that make sense only for a finished picture become null otherwise, so a reader can
    // tell "not rendered" from a count of 0.
    const bool ok = r.State == TFileState::Converted;
    Json f;
    f["source"] = PathText(r.Source);
    f["svg"] = ok ? Json(PathText(r.Svg)) : Json(nullptr);
    f["status"] = StatusName(r.State);
    f["version"] = r.Version > 0 ? Json(r.Version) : Json(nullptr);
    f["error"] = r.Result.Ok() ? Json(nullptr) : Json(ReasonText(r.Result.Reason, r.Result.Detail));
    if (ok && !r.Extents.Empty)
      f["extents"] = {{"min_x", r.Extents.MinX},
                      {"min_y", r.Extents.MinY},
                      {"max_x", r.Extents.MaxX},
                      {"max_y", r.Extents.MaxY}};
    else
      f["extents"] = nullptr;
    f["counts"] = ok ? Json{{"lines", r.Lines},   {"arcs", r.Arcs},   {"points", r.Points},
                            {"solids", r.Solids}, {"texts", r.Texts}, {"images", r.Images},
                            {"hidden", r.Hidden}}
                     : Json(nullptr);
    if (o.After) {
      f["texts_changed"] = r.Changed;
      Json changes = Json::array();
      // Changes that met no text in this file are left out, so the array can be empty.
      for (const TFontChange& c : r.Fonts.Changes)
        if (c.Texts > 0)
          changes.push_back({{"from", ToUtf8(c.From)}, {"to", ToUtf8(c.To)}, {"texts", c.Texts}});
      f["changes"] = std::move(changes);
    }
    list.push_back(std::move(f));
  }
  Json doc;
  doc["files"] = std::move(list);
  doc["rendered"] = rendered;
  doc["failed"] = failed;
  doc["skipped"] = skipped;
  PrintJson(out, std::move(doc));
}

void PrintTableResults(const RenderOptions& o, const std::vector<Rendered>& files, size_t rendered,
                       size_t failed, size_t skipped, std::ostream& out) {
  std::vector<std::string> header = {"STATUS", "SOURCE", "SVG", "ELEMENTS", "TEXTS"};
  if (o.After) header.push_back("TEXTS_CHANGED");
  std::vector<std::vector<std::string>> rows;
  for (const Rendered& r : files) {
    const bool ok = r.State == TFileState::Converted;
    // A file that was not rendered shows "-" in the number columns, while a rendered drawing
    // without texts shows 0.
    auto count = [&](size_t n) { return ok ? std::to_string(n) : std::string("-"); };
    std::vector<std::string> row = {
        StatusName(r.State), PathText(r.Source), ok ? PathText(r.Svg) : "-",
        count(r.Lines + r.Arcs + r.Points + r.Solids + r.Texts + r.Images), count(r.Texts)};
    if (o.After) row.push_back(count(r.Changed));
    rows.push_back(std::move(row));
  }
  // The indices name the number columns, counted from 0: ELEMENTS is 3 and TEXTS 4. Column 5
  // exists only when --after has added TEXTS_CHANGED, so the two lists must change together with
  // the header.
  PrintTable(out, header, rows, o.After ? std::vector<size_t>{3, 4, 5} : std::vector<size_t>{3, 4});
  out << rendered << " rendered, " << failed << " failed, " << skipped << " skipped\n";
}

}  // namespace

int Render(const RenderOptions& o, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  TBatchRefusal refusal;
  refusal.Folder = o.OutputDir;
  // The folder is checked once before any source is read, and is not created. With the error code
  // given, is_directory does not throw; a folder that cannot be looked up counts as missing.
  if (o.OutputDir.empty())
    refusal.Code = TRefusal::DestEmpty;
  else if (!fs::is_directory(o.OutputDir, ec))
    refusal.Code = TRefusal::DestMissing;
  if (refusal) return ReportFailure(out, err, o.Json, RefusalText(refusal), kExitUsage);

  std::vector<Rendered> files;
  std::set<std::u16string> written;
  size_t rendered = 0, failed = 0, skipped = 0;
  for (const fs::path& source : o.Files) {
    // The reference holds only until the next emplace_back, which may move the elements; it is
    // used within this round alone.
    Rendered& r = files.emplace_back();
    r.Source = source;
    RenderOne(o, written, r);
    // Each comparison adds 0 or 1, and RenderOne leaves exactly one of the three states, so the
    // sums add up to the number of files.
    rendered += r.State == TFileState::Converted;
    failed += r.State == TFileState::Failed;
    skipped += r.State == TFileState::Skipped;
    // Skipped files carry a reason too and are reported here, although they do not make the exit
    // code a failure.
    if (!r.Result.Ok())
      err << "zumelto-cli: " << ShownPath(r.Source) << ": "
          << ShownText(ReasonText(r.Result.Reason, r.Result.Detail)) << "\n";
  }
  if (o.Json)
    PrintJsonResults(o, files, rendered, failed, skipped, out);
  else
    PrintTableResults(o, files, rendered, failed, skipped, out);
  return failed > 0 ? kExitFailed : kExitOk;
}

}  // namespace zumelto::cli
