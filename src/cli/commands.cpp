// zumelto-cli commands info, list and fonts.
#include "cli/commands.h"

#include <algorithm>
#include <array>
#include <string>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "cli/output.h"
#include "convert/convertfile.h"
#include "convert/filelist.h"
#include "convert/fontreport.h"
#include "convert/locations.h"
#include "util/encoding.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto::cli {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// What info shows, gathered from a drawing or a figure.
struct InfoData {
  std::string Format;
  int Version = 0;
  std::string Memo;
  bool Unicode = false;
  std::array<size_t, 7> Entities{};  // line, arc, point, text, dimension, solid, block
  struct Def {
    uint32_t Number;
    std::string Name;
    size_t Entities;
    bool Used;
  };
  std::vector<Def> Defs;
  struct Image {
    std::string Name;
    int32_t Size;
  };
  std::vector<Image> Images;
};

constexpr std::array<const char*, 7> kEntityKeys = {"line",      "arc",   "point", "text",
                                                    "dimension", "solid", "block"};

void Gather(JwEntities& d, InfoData& info) {
  info.Unicode = d.MojiEncode;
  info.Entities = {d.EntLine.size(),  d.EntEnko.size(),  d.EntTen.size(),  d.EntMoji.size(),
                   d.EntSunpo.size(), d.EntSolid.size(), d.EntBlock.size()};
  for (const auto& b : d.EntBlockDef)
    info.Defs.push_back({b.nNumber, ToUtf8(b.strName), b.mNo.size(), b.ref_flag});
  for (const auto& img : d.BindImage) info.Images.push_back({ToUtf8(img.Fname), img.Fsize});
}

int InfoFailed(const InfoOptions& o, const std::string& error, std::ostream& out,
               std::ostream& err) {
  if (o.Json) {
    Json doc;
    doc["file"] = PathText(o.File);
    doc["ok"] = false;
    doc["error"] = error;
    doc["exit"] = kExitFailed;
    PrintJson(out, std::move(doc));
  }
  err << "zumelto-cli: " << ShownPath(o.File) << ": " << ShownText(error) << "\n";
  return kExitFailed;
}

int LoadFailed(const InfoOptions& o, const TArchiveError& fault, std::ostream& out,
               std::ostream& err) {
  return InfoFailed(
      o, "load failed (" + ReasonText(ReasonOfFault(fault), DetailOf(fault.Detail)) + ")", out,
      err);
}

// The .jww/.jws files of a folder in name order, or the path itself when it is a file.
// A folder that cannot be listed to its end gives no files and the reason in error.
std::vector<fs::path> DrawingFiles(const fs::path& p, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(p, ec)) return {p};
  std::vector<fs::path> files;
  for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (IsConvertibleName(FromPath(it->path().filename())) && it->is_regular_file(ec2))
      files.push_back(it->path());
  }
  if (ec) {
    error = ReasonText(TReason::Unreadable, ec);
    return {};
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Why fonts could not count a file completely; empty when it could.
std::string FontsError(const fs::path& file, const TFileFonts& counted) {
  if (counted.Ok()) return {};
  std::error_code ec;
  if (!fs::exists(file, ec)) return "no such file";
  if (!IsConvertibleName(FromPath(file.filename()))) return "not a .jww or .jws file";
  return "could not be read completely (" +
         ReasonText(counted.Result.Reason, counted.Result.Detail) + ")";
}

// Loads the drawing or figure o.File names and gathers what info shows; an exit status
// other than kExitOk after the failure is reported.
int LoadInfo(const InfoOptions& o, InfoData& info, std::ostream& out, std::ostream& err) {
  if (TJwwData::FileCheck(o.File)) {
    TJwwData d;
    // List the images without unpacking them anywhere.
    d.BindImageExp = false;
    d.BindImageExr = true;
    if (!d.FileIn(o.File)) return LoadFailed(o, d.LastFault, out, err);
    info.Format = "jww";
    info.Version = d.Enthd.jwVer;
    info.Memo = ToUtf8(d.Enthd.strMemo);
    Gather(d, info);
    return kExitOk;
  }
  if (TJwsData::FileCheck(o.File)) {
    TJwsData d;
    if (!d.FileIn(o.File)) return LoadFailed(o, d.LastFault, out, err);
    info.Format = "jws";
    info.Version = d.Enthd.jwVer;
    Gather(d, info);
    return kExitOk;
  }
  std::error_code ec;
  if (!fs::exists(o.File, ec)) return InfoFailed(o, "no such file", out, err);
  std::string why = "not a JWW drawing (220-700) or JWS figure (230-700)";
  if (fs::is_regular_file(o.File, ec) && fs::file_size(o.File, ec) == 0 && !ec)
    why += ": the file is empty";
  return InfoFailed(o, why, out, err);
}

void PrintInfoJson(const fs::path& file, const InfoData& info, std::ostream& out) {
  Json doc;
  doc["file"] = PathText(file);
  doc["format"] = info.Format;
  doc["version"] = info.Version;
  doc["memo"] = info.Memo;
  doc["unicode"] = info.Unicode;
  Json ents = Json::object();
  for (size_t k = 0; k < kEntityKeys.size(); ++k) ents[kEntityKeys[k]] = info.Entities[k];
  doc["entities"] = ents;
  Json defs = Json::array();
  for (const auto& b : info.Defs)
    defs.push_back(
        {{"number", b.Number}, {"name", b.Name}, {"entities", b.Entities}, {"used", b.Used}});
  doc["block_definitions"] = defs;
  Json images = Json::array();
  for (const auto& img : info.Images) images.push_back({{"name", img.Name}, {"size", img.Size}});
  doc["images"] = images;
  PrintJson(out, std::move(doc));
}

void PrintInfoText(const fs::path& file, const InfoData& info, std::ostream& out) {
  size_t used = 0;
  for (const auto& b : info.Defs) used += b.Used ? 1 : 0;
  out << "file:     " << ShownPath(file) << "\n"
      << "format:   " << info.Format << "\n"
      << "version:  " << info.Version << "\n"
      << "memo:     " << CellText(info.Memo) << "\n"
      << "unicode:  " << (info.Unicode ? "yes" : "no") << "\n\n";
  std::vector<std::vector<std::string>> rows;
  for (size_t k = 0; k < kEntityKeys.size(); ++k)
    rows.push_back({kEntityKeys[k], std::to_string(info.Entities[k])});
  PrintTable(out, {"ENTITY", "COUNT"}, rows, {1});
  out << "\nblock definitions: " << info.Defs.size() << " (" << used << " used)\n";
  if (!info.Defs.empty()) {
    rows.clear();
    for (const auto& b : info.Defs)
      rows.push_back(
          {std::to_string(b.Number), b.Name, std::to_string(b.Entities), b.Used ? "yes" : "no"});
    PrintTable(out, {"NUMBER", "NAME", "ENTITIES", "USED"}, rows, {0, 2});
  }
  out << "\nimages: " << info.Images.size() << "\n";
  if (!info.Images.empty()) {
    rows.clear();
    for (const auto& img : info.Images) rows.push_back({img.Name, std::to_string(img.Size)});
    PrintTable(out, {"NAME", "SIZE"}, rows, {1});
  }
}

}  // namespace

int Info(const InfoOptions& o, std::ostream& out, std::ostream& err) {
  InfoData info;
  if (const int status = LoadInfo(o, info, out, err); status != kExitOk) return status;
  if (o.Json) {
    PrintInfoJson(o.File, info, out);
  } else {
    PrintInfoText(o.File, info, out);
  }
  return kExitOk;
}

int List(const ListOptions& o, std::ostream& out, std::ostream& err) {
  TResult listed;
  std::vector<TFileRow> rows = ListFolder(o.Folder, o.Type, &listed);
  if (!listed)
    return ReportFailure(out, err, o.Json,
                         PathText(o.Folder) + ": " + ReasonText(listed.Reason, listed.Detail),
                         kExitFailed);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TFileRow& a, const TFileRow& b) { return CompareRows(a, b, 0) < 0; });
  if (o.Json) {
    Json files = Json::array();
    for (const auto& r : rows)
      files.push_back({{"name", NameText(r.Name)},
                       {"type", NameText(r.Type)},
                       {"memo", ToUtf8(r.Memo)},
                       {"modified", ToUtf8(r.Time)},
                       {"size", r.Size},
                       {"version", ToUtf8(r.Version)}});
    Json doc;
    doc["folder"] = PathText(o.Folder);
    doc["files"] = files;
    PrintJson(out, std::move(doc));
    return kExitOk;
  }
  std::vector<std::vector<std::string>> table;
  table.reserve(rows.size());
  for (const auto& r : rows)
    table.push_back({NameText(r.Name), NameText(r.Type), ToUtf8(r.Memo), ToUtf8(r.Time),
                     ToUtf8(r.SizeText), ToUtf8(r.Version)});
  PrintTable(out, {"NAME", "TYPE", "MEMO", "MODIFIED", "SIZE", "VERSION"}, table, {4});
  return kExitOk;
}

int Fonts(const FontsOptions& o, std::ostream& out, std::ostream& err) {
  // Each file with its counts and, when it failed, why.
  struct Counted {
    fs::path File;
    TFileFonts Fonts;
    std::string Error;
  };
  std::vector<Counted> files;
  int status = kExitOk;
  for (const fs::path& p : o.Paths) {
    std::string error;
    const std::vector<fs::path> found = DrawingFiles(p, error);
    if (!error.empty()) files.push_back({p, {}, std::move(error)});
    for (const fs::path& file : found) {
      TFileFonts counted = CountFontsFile(file);  // opens no other kind
      std::string why = FontsError(file, counted);
      files.push_back({file, std::move(counted), std::move(why)});
    }
  }
  for (const Counted& f : files) {
    if (f.Error.empty()) continue;
    status = kExitFailed;
    err << "zumelto-cli: " << ShownPath(f.File) << ": " << ShownText(f.Error) << "\n";
  }
  if (o.Json) {
    Json list = Json::array();
    for (const Counted& f : files) {
      Json fonts = Json::array();
      for (const auto& c : f.Fonts.Fonts)
        fonts.push_back({{"name", ToUtf8(c.Font)},
                         {"texts", c.Counts[0]},
                         {"dimensions", c.Counts[1]},
                         {"block_texts", c.Counts[2]},
                         {"block_dimensions", c.Counts[3]}});
      list.push_back({{"file", PathText(f.File)},
                      {"ok", f.Error.empty()},
                      {"error", f.Error.empty() ? Json(nullptr) : Json(f.Error)},
                      {"fonts", fonts}});
    }
    Json doc;
    doc["files"] = list;
    PrintJson(out, std::move(doc));
    return status;
  }
  std::vector<std::vector<std::string>> table;
  for (const Counted& f : files) {
    // The report's rows of this file, its first row named by the path as given.
    const std::vector<TFontReportRow> rows = BuildFontReport({f.Fonts});
    for (size_t i = 0; i < rows.size(); ++i) {
      std::vector<std::string> cells = {i == 0 ? PathText(f.File) : std::string(),
                                        ToUtf8(rows[i].FontName)};
      for (const auto& c : rows[i].Cells) cells.push_back(ToUtf8(c));
      table.push_back(std::move(cells));
    }
  }
  PrintTable(out, {"FILE", "FONT", "TEXTS", "DIMENSIONS", "BLOCK_TEXTS", "BLOCK_DIMENSIONS"}, table,
             {2, 3, 4, 5});
  return status;
}

}  // namespace zumelto::cli
