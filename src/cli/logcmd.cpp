// zumelto-cli log and restore: a run log as a table, and the undoing of a run by its log.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"
#include "convert/restore.h"
#include "convert/runlog.h"
#include "util/encoding.h"
#include "util/fileutil.h"
#include "util/sha256.h"

namespace zumelto::cli {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// The fields every log's document starts with: the file, the kind of run, and the
// program, destination and start time of its header.
template <class Header>
Json LogHead(const fs::path& file, const char* kind, const Header& h) {
  Json doc;
  doc["log"] = PathText(file);
  doc["kind"] = kind;
  doc["program"] = h.Program;
  doc["destination"] = PathText(h.Destination);
  doc["start"] = h.Start;
  return doc;
}

std::string N(uint64_t n) { return std::to_string(n); }

std::string FaultText(const TLogFault& f) {
  using TProblem = TLogFault::TProblem;
  const std::string line = "line " + N(f.Line);
  switch (f.Problem) {
    case TProblem::None:
      return {};
    case TProblem::Unreadable:
      return "cannot be read: " + SystemErrorText(f.Error);
    case TProblem::TooLarge:
      return "larger than a run log can be";
    case TProblem::Empty:
      return "holds no whole line";
    case TProblem::NotJson:
      return line + " is not one JSON object as a run log holds";
    case TProblem::NotLog:
      return "not a run log of this program (format " + std::to_string(kRunLogFormat) + ")";
    case TProblem::Field:
      return line + ": " + f.Field + " is missing or not a value it can hold";
    case TProblem::UnknownField:
      return line + ": " + f.Field + " is no field of a run log";
    case TProblem::UnsafePath:
      return line + ": " + f.Field + " is not a plain path inside the folder";
    case TProblem::Contradiction:
      return line + ": " + f.Field + " contradicts the log";
    case TProblem::AfterSummary:
      return line + " follows the summary line";
  }
  return {};
}

std::string ActionText(const TRestoreItem& item) {
  switch (item.Action) {
    case TRestoreAction::Restored:
      return "restored";
    case TRestoreAction::Removed:
      return "removed";
    case TRestoreAction::LeftChanged:
      return "left alone: changed since the run";
    case TRestoreAction::LeftMissing:
      return "left alone: no file there";
    case TRestoreAction::BackupMissing:
      return "left alone: no backup holds what the run replaced";
    case TRestoreAction::NotPlain:
      return "left alone: a link or not a plain file";
    case TRestoreAction::NoDigest:
      return "left alone: the log does not say what the run wrote";
    case TRestoreAction::Failed:
      return "failed: " + SystemErrorText(item.Error);
  }
  return {};
}

Json DigestJson(const std::optional<TFileDigest>& d) {
  if (!d) return nullptr;
  return {{"size", d->Size}, {"sha256", Sha256Hex(d->Sha256)}};
}

std::string StateText(const TLogFile& f) {
  if (f.UpToDate) return "up-to-date";
  if (f.Unchanged) return "unchanged";
  if (f.State == TFileState::ConvertedWithWarnings) return "warning";
  return std::string(StateCode(f.State));
}

std::string RulesText(const TConvSettings& r) {
  std::string text = "mode " + std::string(RuleModeRow(r.Mode).CliName);
  if (r.Mode == TRuleMode::Pairs) {
    for (const TFontPair& p : r.FontPairs)
      text += "; " + ToUtf8(p.Source) + " -> " + ToUtf8(p.Dest);
    if (!r.FontOther.empty()) text += "; others -> " + ToUtf8(r.FontOther);
  } else {
    size_t fonts = 0;
    for (const auto& f : r.*RuleModeRow(r.Mode).Table) fonts += !f.empty();
    text += "; " + N(fonts) + " fonts set";
  }
  if (r.Dimensions) text += "; dimensions";
  if (r.Blocks) text += "; blocks";
  return text;
}

int PrintConvertLog(const fs::path& file, const TRunLog& log, bool json, std::ostream& out) {
  const TLogHeader& h = log.Header;
  if (json) {
    Json files = Json::array();
    for (const TLogFile& f : log.Files) {
      Json fonts = Json::array();
      for (const TFontChange& c : f.Fonts)
        fonts.push_back({{"from", ToUtf8(c.From)}, {"to", ToUtf8(c.To)}, {"texts", c.Texts}});
      files.push_back({{"n", f.Index},
                       {"source", PathText(f.Source)},
                       {"target", f.Target.empty() ? Json(nullptr) : Json(PathText(f.Target))},
                       {"state", StateCode(f.State)},
                       {"error", f.Reason == TReason::None ? Json(nullptr)
                                                           : Json(ReasonText(f.Reason, f.Detail))},
                       {"unchanged", f.Unchanged},
                       {"up_to_date", f.UpToDate},
                       {"created", f.Created},
                       {"fonts", fonts},
                       {"backup", f.Backup.empty() ? Json(nullptr) : Json(PathText(f.Backup))},
                       {"backup_digest", DigestJson(f.BackupDigest)},
                       {"target_digest", DigestJson(f.TargetDigest)}});
    }
    Json doc = LogHead(file, "convert", h);
    doc["rules"] = RulesText(h.Rules);
    doc["files"] = std::move(files);
    doc["finished"] = bool(log.Summary);
    doc["cancelled"] = log.Summary && log.Summary->Cancelled;
    doc["torn"] = log.Torn;
    PrintJson(out, std::move(doc));
    return kExitOk;
  }
  out << "log:          " << ShownPath(file) << "\n"
      << "program:      zumelto " << ShownText(h.Program) << "\n"
      << "destination:  " << ShownPath(h.Destination) << "\n"
      << "started:      " << ShownText(h.Start) << "\n"
      << "rules:        " << ShownText(RulesText(h.Rules)) << "\n"
      << "write version: "
      << (h.WriteVersion == 0 ? std::string("as read") : std::to_string(h.WriteVersion)) << "\n"
      << "backups kept: " << h.BackupGenerations << "\n\n";
  std::vector<std::vector<std::string>> rows;
  size_t converted = 0, failed = 0, skipped = 0;
  // In the run's order, whatever order its groups were put in place.
  std::vector<const TLogFile*> files;
  for (const TLogFile& f : log.Files) files.push_back(&f);
  std::sort(files.begin(), files.end(),
            [](const TLogFile* a, const TLogFile* b) { return a->Index < b->Index; });
  for (const TLogFile* file : files) {
    const TLogFile& f = *file;
    size_t changed = 0;
    for (const TFontChange& c : f.Fonts) changed += c.Texts;
    const bool ok =
        f.State == TFileState::Converted || f.State == TFileState::ConvertedWithWarnings;
    converted += ok;
    failed += f.State == TFileState::Failed;
    skipped += f.State == TFileState::Skipped;
    rows.push_back({N(f.Index + 1), StateText(f), PathText(f.Source),
                    f.Target.empty() ? "-" : PathText(f.Target), ok ? N(changed) : "-",
                    f.Backup.empty() ? (f.Created ? "(new)" : "-") : PathText(f.Backup),
                    f.Reason == TReason::None ? "" : ReasonText(f.Reason, f.Detail)});
  }
  PrintTable(out, {"N", "STATE", "SOURCE", "TARGET", "TEXTS_CHANGED", "BACKUP", "REASON"}, rows,
             {0, 4});
  out << converted << " converted, " << failed << " failed, " << skipped << " skipped";
  if (log.Summary)
    out << (log.Summary->Cancelled ? "; cancelled, " : "; ") << "ended "
        << ShownText(log.Summary->End) << "\n";
  else
    out << "; no summary: the run was killed or is still going"
        << (log.Torn ? " (its last line is cut)" : "") << "\n";
  return kExitOk;
}

int PrintRestoreLog(const fs::path& file, const TRunLog& log, bool json, std::ostream& out) {
  const TLogHeader& h = log.Header;
  if (json) {
    Json lines = Json::array();
    for (const TLogRestore& r : log.Restores)
      lines.push_back({{"of", r.Of},
                       {"target", PathText(r.Target)},
                       {"action", RestoreActionCode(r.Action)},
                       {"backup", r.Backup.empty() ? Json(nullptr) : Json(PathText(r.Backup))},
                       {"error", r.Error ? Json(SystemErrorText(r.Error)) : Json(nullptr)}});
    Json doc = LogHead(file, "restore", h);
    doc["restores"] = PathText(h.Restores);
    doc["targets"] = std::move(lines);
    doc["finished"] = bool(log.Summary);
    doc["torn"] = log.Torn;
    PrintJson(out, std::move(doc));
    return kExitOk;
  }
  out << "log:          " << ShownPath(file) << "\n"
      << "program:      zumelto " << ShownText(h.Program) << "\n"
      << "restore of:   " << ShownPath(h.Restores) << "\n"
      << "destination:  " << ShownPath(h.Destination) << "\n"
      << "started:      " << ShownText(h.Start) << "\n\n";
  std::vector<std::vector<std::string>> rows;
  for (const TLogRestore& r : log.Restores) {
    TRestoreItem item;
    item.Action = r.Action;
    item.Error = r.Error;
    rows.push_back(
        {PathText(r.Target), ActionText(item), r.Backup.empty() ? "-" : PathText(r.Backup)});
  }
  PrintTable(out, {"TARGET", "ACTION", "BACKUP"}, rows);
  out << (log.Summary ? "ended " + ShownText(log.Summary->End)
                      : "no summary: the restore was killed")
      << "\n";
  return kExitOk;
}

std::string RefusalText(const fs::path& file, const TRestoreResult& r) {
  const std::string head = "restore " + PathText(file) + ": refused: ";
  switch (r.Refusal) {
    case TRestoreRefusal::None:
      break;
    case TRestoreRefusal::LogRefused:
      return head + "the log " + FaultText(r.Fault);
    case TRestoreRefusal::NotConvertLog:
      return head + "the log is a restore's, not a conversion's";
    case TRestoreRefusal::NoFolder:
      return head + "the folder the log was written for is neither " + PathText(r.Folder) +
             " nor the log's own folder";
    case TRestoreRefusal::FolderBusy:
      return head + "another conversion is writing into " + PathText(r.Folder);
    case TRestoreRefusal::FolderLock:
      return head + PathText(r.Folder) + ": " + SystemErrorText(r.Error);
    case TRestoreRefusal::LogFailed:
      return head + "its own log cannot be made in " + PathText(r.Log) + ": " +
             SystemErrorText(r.Error);
  }
  return {};
}

}  // namespace

int Log(const LogOptions& o, std::ostream& out, std::ostream& err) {
  const TLogRead read = ReadRunLog(o.File);
  if (!read.Ok())
    return ReportFailure(out, err, o.Json, PathText(o.File) + ": " + FaultText(read.Fault),
                         kExitFailed);
  if (read.Log.Header.Kind == TLogKind::Restore)
    return PrintRestoreLog(o.File, read.Log, o.Json, out);
  return PrintConvertLog(o.File, read.Log, o.Json, out);
}

int Restore(const RestoreOptions& o, std::ostream& out, std::ostream& err) {
  TRestoreOptions options;
  options.DryRun = o.DryRun;
  const TRestoreResult r = RestoreRun(o.LogFile, options);
  if (!r) return ReportFailure(out, err, o.Json, RefusalText(o.LogFile, r), kExitUsage);
  size_t restored = 0, removed = 0, left = 0, failed = 0;
  for (const TRestoreItem& item : r.Items) {
    restored += item.Action == TRestoreAction::Restored;
    removed += item.Action == TRestoreAction::Removed;
    failed += item.Action == TRestoreAction::Failed;
    left += item.Action != TRestoreAction::Restored && item.Action != TRestoreAction::Removed &&
            item.Action != TRestoreAction::Failed;
    if (item.Action != TRestoreAction::Restored && item.Action != TRestoreAction::Removed)
      err << "zumelto-cli: " << ShownPath(r.Folder / item.Target) << ": "
          << ShownText(ActionText(item)) << "\n";
  }
  if (r.Incomplete)
    err << "zumelto-cli: " << ShownPath(o.LogFile)
        << ": the run was killed (no summary line); restoring what it logged\n";
  if (o.Json) {
    Json items = Json::array();
    for (const TRestoreItem& item : r.Items)
      items.push_back(
          {{"target", PathText(r.Folder / item.Target)},
           {"action", RestoreActionCode(item.Action)},
           {"backup", item.Backup.empty() ? Json(nullptr) : Json(PathText(r.Folder / item.Backup))},
           {"error", item.Error ? Json(SystemErrorText(item.Error)) : Json(nullptr)}});
    Json doc;
    doc["folder"] = PathText(r.Folder);
    doc["dry_run"] = o.DryRun;
    doc["targets"] = std::move(items);
    doc["restored"] = restored;
    doc["removed"] = removed;
    doc["left"] = left;
    doc["failed"] = failed;
    doc["log"] = r.Log.empty() ? Json(nullptr) : Json(PathText(r.Log));
    PrintJson(out, std::move(doc));
  } else {
    std::vector<std::vector<std::string>> rows;
    for (const TRestoreItem& item : r.Items)
      rows.push_back({PathText(r.Folder / item.Target), ActionText(item),
                      item.Backup.empty() ? "-" : PathText(r.Folder / item.Backup)});
    PrintTable(out, {"TARGET", "ACTION", "BACKUP"}, rows);
    out << restored << " restored, " << removed << " removed, " << left << " left alone, " << failed
        << " failed" << (o.DryRun ? " (dry run, nothing changed)" : "") << "\n";
    if (!r.Log.empty()) out << "restore log: " << ShownPath(r.Log) << "\n";
  }
  return left > 0 || failed > 0 ? kExitFailed : kExitOk;
}

}  // namespace zumelto::cli
