// zumelto-cli convert: the batch pipeline on several worker threads, with its output.
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "convert/batch.h"
#include "util/encoding.h"
#include "util/fileutil.h"

namespace zumelto::cli {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

const char* StatusName(const TFileResult& r) {
  switch (r.State) {
    case TFileState::Converted:
    case TFileState::ConvertedWithWarnings:
      return "converted";
    case TFileState::Failed:
      return "failed";
    default:
      return "skipped";
  }
}

// The reason of a result in words, with its detail.
std::string ErrorText(const TFileResult& r) { return ReasonText(r.Reason, r.Detail); }

std::string WarningText(const TFileWarning& w) {
  switch (w.Code) {
    case TWarningCode::FontNameNotInCodePage:
      return "font name " + ToUtf8(w.Detail) +
             " has characters the drawing's code page cannot hold; they are written as ?";
    case TWarningCode::FontNameChanged:
      return "font name " + ToUtf8(w.Detail) +
             " has control characters or the marks ^m or \\n, which the drawing cannot hold; "
             "it is written without them";
    case TWarningCode::FontNameCut:
      return "font name " + ToUtf8(w.Detail) +
             " is longer than a string of the drawing can be; it is written cut short";
  }
  return "";
}

Json VersionJson(int v) { return v > 0 ? Json(v) : Json(nullptr); }

void PrintJsonResults(const std::vector<TBatchItem>& items, bool dryRun, size_t converted,
                      size_t failed, size_t skipped, const TBatch& batch, std::ostream& out) {
  Json files = Json::array();
  for (const TBatchItem& item : items) {
    const TFileResult& r = item.Result;
    Json f;
    f["source"] = PathText(item.Source);
    f["dest"] = dryRun || !r.Converted() ? Json(nullptr) : Json(PathText(item.Dest));
    f["status"] = StatusName(r);
    f["version"] = VersionJson(r.Version);
    f["written_version"] = VersionJson(r.Converted() ? r.WrittenVersion : 0);
    f["texts_changed"] = r.TextsChanged;
    f["backup"] = r.Backup.empty() ? Json(nullptr) : Json(PathText(r.Backup));
    f["unchanged"] = r.Unchanged;
    if (r.UpToDate) f["up_to_date"] = true;
    f["error"] = r.Reason == TReason::None ? Json(nullptr) : Json(ErrorText(r));
    Json warnings = Json::array();
    for (const TFileWarning& w : r.Warnings) warnings.push_back(WarningText(w));
    f["warnings"] = std::move(warnings);
    files.push_back(std::move(f));
  }
  Json doc;
  doc["files"] = files;
  doc["converted"] = converted;
  doc["failed"] = failed;
  doc["skipped"] = skipped;
  if (!dryRun)
    doc["log"] = batch.LogFile().empty() ? Json(nullptr) : Json(PathText(batch.LogFile()));
  PrintJson(out, std::move(doc));
}

void PrintTableResults(const std::vector<TBatchItem>& items, bool dryRun, size_t converted,
                       size_t failed, size_t skipped, const TBatch& batch, std::ostream& out) {
  std::vector<std::vector<std::string>> rows;
  for (const TBatchItem& item : items) {
    const TFileResult& r = item.Result;
    std::string version = r.Version > 0 ? std::to_string(r.Version) : "-";
    if (r.Converted() && r.WrittenVersion != r.Version)
      version += " -> " + std::to_string(r.WrittenVersion);
    const char* status = r.UpToDate                                     ? "up-to-date"
                         : r.Unchanged                                  ? "unchanged"
                         : r.State == TFileState::ConvertedWithWarnings ? "warning"
                                                                        : StatusName(r);
    rows.push_back({status, PathText(item.Source), r.Converted() ? PathText(item.Dest) : "-",
                    version, r.Converted() ? std::to_string(r.TextsChanged) : "-",
                    r.Backup.empty() ? "-" : PathText(r.Backup)});
  }
  PrintTable(out, {"STATUS", "SOURCE", "DEST", "VERSION", "TEXTS_CHANGED", "BACKUP"}, rows, {4});
  out << converted << (dryRun ? " would be converted (dry run, nothing written), " : " converted, ")
      << failed << " failed, " << skipped << " skipped\n";
  if (!batch.LogFile().empty()) out << "run log: " << ShownPath(batch.LogFile()) << "\n";
}

}  // namespace

int Convert(const ConvertCliOptions& o, const std::atomic<bool>* interrupted, std::ostream& out,
            std::ostream& err) {
  TBatchOptions options;
  options.Rules = o.Rules;
  options.WriteVersion = o.WriteVersion;
  options.DryRun = o.DryRun;
  options.BackupGenerations = o.BackupGenerations;
  options.Cancel = interrupted;
  options.NoLog = o.NoLog;
  options.LogFile = o.LogFile;
  options.Resume = o.Resume;
  TBatch batch(o.OutputDir, std::move(options));
  for (const fs::path& p : o.Paths) {
    std::error_code ec;
    if (fs::is_directory(p, ec))
      batch.AddFolder(p, o.Recursive);
    else
      batch.AddFile(p);
  }
  if (const TBatchRefusal refusal = batch.Open())
    return ReportFailure(out, err, o.Json, RefusalText(refusal), kExitUsage);

  const size_t jobs =
      std::max<size_t>(1, std::min<size_t>(size_t(std::max(o.Jobs, 1)), batch.ChainCount()));
  batch.SetWorkers(jobs);
  std::vector<std::thread> threads;
  for (size_t w = 1; w < jobs; ++w) {
    try {
      threads.emplace_back([&batch] { batch.RunWorker(); });
    } catch (const std::system_error&) {
      break;  // fewer workers than asked; the others share the work
    }
  }
  batch.RunWorker();
  for (auto& t : threads) t.join();
  batch.Close();

  const std::vector<TBatchItem>& items = batch.Items();
  size_t converted = 0, failed = 0, skipped = 0, notStarted = 0;
  for (const TBatchItem& item : items) {
    const TFileResult& r = item.Result;
    converted += r.Converted();
    failed += r.State == TFileState::Failed;
    skipped += r.State == TFileState::Skipped;
    if (r.Reason == TReason::Interrupted) {
      ++notStarted;
    } else if (r.Reason != TReason::None) {
      err << "zumelto-cli: " << ShownPath(item.Source) << ": " << ShownText(ErrorText(r)) << "\n";
    }
    for (const TFileWarning& w : r.Warnings)
      err << "zumelto-cli: " << ShownPath(item.Source) << ": warning: " << ShownText(WarningText(w))
          << "\n";
  }
  if (const std::error_code logError = batch.LogError())
    err << "zumelto-cli: " << ShownPath(batch.LogFile())
        << ": the run log could not be written, so the run stopped: "
        << ShownText(SystemErrorText(logError)) << "\n";
  if (notStarted > 0) err << "zumelto-cli: interrupted; " << notStarted << " files not started\n";

  if (o.Json)
    PrintJsonResults(items, o.DryRun, converted, failed, skipped, batch, out);
  else
    PrintTableResults(items, o.DryRun, converted, failed, skipped, batch, out);
  return failed > 0 || notStarted > 0 || batch.LogError() ? kExitFailed : kExitOk;
}

}  // namespace zumelto::cli
