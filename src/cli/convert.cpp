// zumelto-cli convert: a batch of files through the conversion core, on several workers.
#include <algorithm>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "convert/convertcmd.h"
#include "convert/convertfile.h"
#include "convert/locations.h"
#include "util/encoding.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto::cli {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

enum class Status { Pending, Converted, Failed, Skipped };

constexpr const char* kInterrupted = "interrupted";

struct Task {
  fs::path Source, Dest;              // Dest: the file written
  fs::path SourceFolder, DestFolder;  // the folders the refusal looks at
  Status State = Status::Pending;
  std::string Error;
  ConvertResult Result;
  std::optional<fs::path> Backup;
};

bool IsConvertible(const fs::path& p) {
  const std::u16string ext = GetLowerExt(FromPath(p.filename()));
  return ext == u".jww" || ext == u".jws";
}

class TaskCollector {
 public:
  TaskCollector(const ConvertCliOptions& o, std::vector<Task>& tasks) : o_(o), tasks_(tasks) {}

  void Add(const fs::path& p) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) return AddFolder(p, p);
    Task t;
    t.Source = p;
    t.SourceFolder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    t.DestFolder = o_.OutputDir;
    t.Dest = o_.OutputDir / p.filename();
    if (!fs::exists(p, ec)) {
      t.State = Status::Failed;
      t.Error = "no such file or folder";
    } else if (!IsConvertible(p)) {
      t.State = Status::Skipped;
      t.Error = "not a .jww or .jws file";
    }
    tasks_.push_back(std::move(t));
  }

 private:
  // The folder's own files first, then its subfolders, each in name order. Links to
  // folders are not followed and the output folder is left out, so converted files are
  // never picked up again.
  void AddFolder(const fs::path& root, const fs::path& folder) {
    std::vector<fs::path> files, folders;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ec2;
      if (it->is_symlink(ec2) && it->is_directory(ec2)) continue;
      if (it->is_directory(ec2)) {
        if (o_.Recursive && !fs::equivalent(it->path(), o_.OutputDir, ec2))
          folders.push_back(it->path());
      } else if (IsConvertible(it->path()) && it->is_regular_file(ec2)) {
        files.push_back(it->path());
      }
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    const fs::path rel = folder.lexically_relative(root);
    const fs::path destFolder = rel.empty() || rel == "." ? o_.OutputDir : o_.OutputDir / rel;
    for (const fs::path& f : files) {
      Task t;
      t.Source = f;
      t.SourceFolder = folder;
      t.DestFolder = destFolder;
      t.Dest = destFolder / f.filename();
      tasks_.push_back(std::move(t));
    }
    for (const fs::path& sub : folders) AddFolder(root, sub);
  }

  const ConvertCliOptions& o_;
  std::vector<Task>& tasks_;
};

// The command's refusal of a destination for a source folder, or empty.
std::u16string Refusal(const fs::path& sourceFolder, const fs::path& destFolder) {
  return std::u16string(DestFolderRefusal(FromPath(sourceFolder), FromPath(destFolder)));
}

// One worker: its own drawing objects and its own work folder.
class Worker {
 public:
  Worker(const ConvertCliOptions& o, const TSourceFiles& sources, const fs::path& workFolder,
         const std::atomic<bool>* interrupted)
      : o_(o), sources_(sources), interrupted_(interrupted) {
    jww_.BindImageFolder = workFolder;
    jww_.BindImageExp = jww_.BindImageExr = true;
    jws_.BindImageFolder = workFolder;
  }

  // Puts the files still waiting in place; called once the worker takes no more files.
  void Finish() {
    WaitForFlight();
    CommitGroup(open_);
    open_ = Group{};
  }

  void Run(Task& t) {
    if (t.State != Status::Pending) return;
    if (interrupted_ && interrupted_->load()) return Fail(t, Status::Skipped, kInterrupted);
    try {
      Convert(t);
    } catch (const std::exception& e) {
      Fail(t, Status::Failed, std::string("internal error: ") + e.what());
    }
  }

 private:
  void Fail(Task& t, Status s, std::string error) {
    t.State = s;
    t.Error = std::move(error);
  }

  // Written files wait in a group and are put in place together: one disk flush per
  // group rather than two per file. A full group is put in place on a thread of its own
  // while the worker goes on with the next one; at most one group per worker is in
  // flight, so little work waits and few temporary files exist at any time.
  static constexpr size_t kGroupFiles = 32;
  static constexpr uint64_t kGroupBytes = 32u << 20;

  struct Group {
    TStagedWrites Files;
    std::vector<Task*> Tasks;            // in the order staged
    std::set<std::u16string> BackupKeys;  // their backup names, upper-cased
  };

  // Puts a group's files in place and fails the tasks whose file could not be. It
  // changes nothing else of the group: the worker reads its backup names meanwhile.
  void CommitGroup(Group& g) {
    const std::vector<TCommitted> done = g.Files.Commit();
    for (size_t i = 0; i < done.size() && i < g.Tasks.size(); ++i)
      if (!done[i].Ok) Fail(*g.Tasks[i], Status::Failed, "write failed");
  }

  void WaitForFlight() {
    if (!flight_.valid()) return;
    flight_.get();
    flying_ = Group{};
  }

  void SendOff() {
    WaitForFlight();
    flying_ = std::move(open_);
    open_ = Group{};
    try {
      flight_ = std::async(std::launch::async, [this] { CommitGroup(flying_); });
    } catch (const std::system_error&) {  // no thread to be had: put them in place here
      CommitGroup(flying_);
      flying_ = Group{};
    }
  }

  void Convert(Task& t) {
    if (sources_.Contains(t.Dest)) return Fail(t, Status::Failed, "would replace a source file");
    // A file sharing a backup name with one still waiting sees that one in place first,
    // as it would had each file been put in place at once.
    const std::u16string key = UpperStr(ChangeExtSafe(FromPath(t.Dest), u".BAK"));
    if (open_.BackupKeys.count(key) > 0 || flying_.BackupKeys.count(key) > 0) Finish();
    if (!o_.DryRun) {
      if (!CreateFolder(t.DestFolder))
        return Fail(t, Status::Failed, "cannot create folder " + PathText(t.DestFolder));
      fs::path backup;
      if (!BackupTarget(t.Dest, sources_, &backup))
        return Fail(t, Status::Failed, "the existing file could not be backed up; left as it was");
      if (!backup.empty()) t.Backup = backup;
    }
    const bool drawing = GetLowerExt(FromPath(t.Source.filename())) == u".jww";
    if (drawing ? !TJwwData::FileCheck(t.Source) : !TJwsData::FileCheck(t.Source))
      return Fail(t, Status::Failed,
                  drawing ? "not a JWW drawing of version 220 to 700"
                          : "not a JWS figure of version 230 to 700");
    ConvertOptions opt;
    opt.WriteVersion = o_.WriteVersion;
    opt.DryRun = o_.DryRun;
    opt.Staged = &open_.Files;
    t.Result = drawing ? ConvertJww(jww_, o_.Rules, t.Source, t.Dest, opt)
                       : ConvertJws(jws_, o_.Rules, t.Source, t.Dest, opt);
    if (!t.Result.Ok) return Fail(t, Status::Failed, t.Result.Error);
    t.State = Status::Converted;
    if (o_.DryRun) return;
    open_.Tasks.push_back(&t);
    open_.BackupKeys.insert(key);
    if (open_.Files.size() >= kGroupFiles || open_.Files.bytes() >= kGroupBytes) SendOff();
  }

  const ConvertCliOptions& o_;
  const TSourceFiles& sources_;
  const std::atomic<bool>* interrupted_;
  TJwwData jww_;
  TJwsData jws_;
  Group open_;               // being filled
  Group flying_;             // being put in place by flight_
  std::future<void> flight_;
};

const char* StatusName(Status s) {
  switch (s) {
    case Status::Converted: return "converted";
    case Status::Failed: return "failed";
    default: return "skipped";
  }
}

Json VersionJson(int v) { return v > 0 ? Json(v) : Json(nullptr); }

}  // namespace

int Convert(const ConvertCliOptions& o, const fs::path& workBase,
            const std::atomic<bool>* interrupted, std::ostream& out, std::ostream& err) {
  std::vector<Task> tasks;
  TaskCollector collect(o, tasks);
  for (const fs::path& p : o.Paths) collect.Add(p);

  // The command's own refusals, for the output folder against every source folder and
  // for every existing output subfolder against its source.
  std::set<std::pair<fs::path, fs::path>> folders;
  for (const Task& t : tasks)
    if (t.State == Status::Pending) folders.emplace(t.SourceFolder, t.DestFolder);
  const std::u16string missing = Refusal(fs::path(), o.OutputDir);  // empty or missing
  if (!missing.empty()) {
    err << "zumelto-cli: --output-dir " << PathText(o.OutputDir) << ": refused: "
        << ToUtf8(missing) << "\n";
    return kExitUsage;
  }
  for (const auto& [sourceFolder, destFolder] : folders) {
    std::u16string refusal = Refusal(sourceFolder, o.OutputDir);
    if (refusal.empty() && destFolder != o.OutputDir && FolderExist(destFolder))
      refusal = Refusal(sourceFolder, destFolder);
    if (!refusal.empty()) {
      err << "zumelto-cli: --output-dir " << PathText(o.OutputDir) << ": refused for source "
          << PathText(sourceFolder) << ": " << ToUtf8(refusal) << "\n";
      return kExitUsage;
    }
  }

  TSourceFiles sources;
  for (const Task& t : tasks)
    if (t.State == Status::Pending) sources.Add(t.Source);

  // Files that share a backup name (plan.jww and plan.jws, or one target named twice) go
  // to one worker in their order, so the result never depends on timing.
  std::vector<std::vector<size_t>> chains;
  std::map<std::u16string, size_t> chainOf;
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (tasks[i].State != Status::Pending) continue;
    const std::u16string key = UpperStr(ChangeExtSafe(FromPath(tasks[i].Dest), u".BAK"));
    auto [it, added] = chainOf.emplace(key, chains.size());
    if (added) chains.emplace_back();
    chains[it->second].push_back(i);
  }

  const size_t jobs = std::max<size_t>(1, std::min<size_t>(size_t(std::max(o.Jobs, 1)), chains.size()));
  std::vector<fs::path> workFolders;
  for (size_t w = 0; w < jobs; ++w) {
    fs::path folder = WorkerFolder(workBase, int(w));
    if (!chains.empty() && !PrepareWorkFolder(folder)) {
      err << "zumelto-cli: cannot prepare the work folder " << PathText(folder) << "\n";
      for (size_t w2 = 0; w2 < w; ++w2) RemoveFolder(workFolders[w2]);
      return kExitFailed;
    }
    workFolders.push_back(std::move(folder));
  }

  std::atomic<size_t> next{0};
  auto work = [&](size_t w) {
    Worker worker(o, sources, workFolders[w], interrupted);
    for (size_t c; (c = next.fetch_add(1)) < chains.size();)
      for (size_t i : chains[c]) worker.Run(tasks[i]);
    worker.Finish();
  };
  if (!chains.empty()) {
    std::vector<std::thread> threads;
    for (size_t w = 1; w < jobs; ++w) threads.emplace_back(work, w);
    work(0);
    for (auto& t : threads) t.join();
  }
  for (const fs::path& f : workFolders) RemoveFolder(f);

  size_t converted = 0, failed = 0, skipped = 0, notStarted = 0;
  for (const Task& t : tasks) {
    converted += t.State == Status::Converted;
    failed += t.State == Status::Failed;
    skipped += t.State == Status::Skipped;
    if (t.State == Status::Skipped && t.Error == kInterrupted) {
      ++notStarted;
    } else if (t.State == Status::Failed || t.State == Status::Skipped) {
      err << "zumelto-cli: " << PathText(t.Source) << ": " << t.Error << "\n";
    }
  }
  if (notStarted > 0) err << "zumelto-cli: interrupted; " << notStarted << " files not started\n";

  if (o.Json) {
    Json files = Json::array();
    for (const Task& t : tasks) {
      Json f;
      f["source"] = PathText(t.Source);
      f["dest"] = o.DryRun || t.State != Status::Converted ? Json(nullptr) : Json(PathText(t.Dest));
      f["status"] = StatusName(t.State);
      f["version"] = VersionJson(t.Result.Version);
      f["written_version"] = VersionJson(t.State == Status::Converted ? t.Result.WrittenVersion : 0);
      f["texts_changed"] = t.Result.TextsChanged;
      f["backup"] = t.Backup ? Json(PathText(*t.Backup)) : Json(nullptr);
      f["error"] = t.Error.empty() ? Json(nullptr) : Json(t.Error);
      files.push_back(std::move(f));
    }
    Json doc;
    doc["files"] = files;
    doc["converted"] = converted;
    doc["failed"] = failed;
    doc["skipped"] = skipped;
    PrintJson(out, doc);
  } else {
    std::vector<std::vector<std::string>> rows;
    for (const Task& t : tasks) {
      std::string version = t.Result.Version > 0 ? std::to_string(t.Result.Version) : "-";
      if (t.State == Status::Converted && t.Result.WrittenVersion != t.Result.Version)
        version += " -> " + std::to_string(t.Result.WrittenVersion);
      rows.push_back({StatusName(t.State), PathText(t.Source),
                      t.State == Status::Converted ? PathText(t.Dest) : "-", version,
                      t.State == Status::Converted ? std::to_string(t.Result.TextsChanged) : "-",
                      t.Backup ? PathText(*t.Backup) : "-"});
    }
    PrintTable(out, {"STATUS", "SOURCE", "DEST", "VERSION", "TEXTS_CHANGED", "BACKUP"}, rows,
               {4});
    out << converted << (o.DryRun ? " would be converted (dry run, nothing written), " : " converted, ")
        << failed << " failed, " << skipped << " skipped\n";
  }
  return failed > 0 || notStarted > 0 ? kExitFailed : kExitOk;
}

}  // namespace zumelto::cli
