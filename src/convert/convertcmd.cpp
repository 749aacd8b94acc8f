// The convert command over a selection of files.
#include "convert/convertcmd.h"

#include <algorithm>
#include <set>
#include <utility>

#include <sys/stat.h>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "convert/convertfile.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxListedFailures = 20;

bool GetFileId(const fs::path& p, std::pair<uint64_t, uint64_t>& id) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return false;
  id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
  return true;
}

bool SameFolder(const std::u16string& a, const std::u16string& b) {
  if (UpperStr(a) == UpperStr(b)) return true;
  std::error_code ec;
  return fs::equivalent(ToPath(a), ToPath(b), ec);
}

// A name that stays inside its folder: no separator, no NUL, not "." or "..".
bool IsPlainFileName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\0' || c == PathDelimiter()) return false;
  return true;
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
  return folder + PathDelimiter() + name;
}

class Converter {
 public:
  Converter(const TConvSettings& s, const fs::path& workFolder, ConvertUi& ui)
      : settings_(s), ui_(ui) {
    jww_.BindImageFolder = workFolder;
    jww_.BindImageExp = jww_.BindImageExr = true;
    jws_.BindImageFolder = workFolder;
  }

  // Status before and after, the check, then the conversion; true when written. The
  // written file waits in a group (see Commit).
  bool ConvertFile(const std::u16string& source, const std::u16string& dest,
                   const std::u16string& ext) {
    ui_.Status(u"ファイル「" + source + u"」→「" + dest + u"」変換中です。");
    const fs::path src = ToPath(source), dst = ToPath(dest);
    ConvertOptions opt;
    opt.Staged = &staged_;
    bool ok = false;
    if (ext == u".jww") {
      ok = TJwwData::FileCheck(src) && ConvertJww(jww_, settings_, src, dst, opt).Ok;
    } else if (ext == u".jws") {
      ok = TJwsData::FileCheck(src) && ConvertJws(jws_, settings_, src, dst, opt).Ok;
    }
    ui_.Status(u"");
    return ok;
  }

  // Written files are put in place together, a group at a time: one disk flush per
  // group rather than two per file. Gives the names of the files that could not be.
  static constexpr size_t kGroupFiles = 32;
  static constexpr uint64_t kGroupBytes = 32u << 20;
  void Stage(const std::u16string& name, const fs::path& target) {
    staged_names_.push_back(name);
    staged_targets_.push_back(target);
  }
  bool IsWaiting(const fs::path& target) const {
    return std::find(staged_targets_.begin(), staged_targets_.end(), target) !=
           staged_targets_.end();
  }
  bool GroupFull() const {
    return staged_.size() >= kGroupFiles || staged_.bytes() >= kGroupBytes;
  }
  std::vector<std::u16string> Commit() {
    std::vector<std::u16string> failed;
    const std::vector<TCommitted> done = staged_.Commit();
    for (size_t i = 0; i < done.size() && i < staged_names_.size(); ++i)
      if (!done[i].Ok) failed.push_back(staged_names_[i]);
    staged_names_.clear();
    staged_targets_.clear();
    return failed;
  }

 private:
  const TConvSettings& settings_;
  ConvertUi& ui_;
  TJwwData jww_;
  TJwsData jws_;
  TStagedWrites staged_;
  std::vector<std::u16string> staged_names_;
  std::vector<fs::path> staged_targets_;
};

}  // namespace

std::u16string_view DestFolderRefusal(const std::u16string& sourceFolder,
                                      const std::u16string& destFolder) {
  if (destFolder.empty()) return kMsgDestEmpty;
  if (!FolderExist(ToPath(destFolder))) return kMsgDestMissing;
  if (SameFolder(sourceFolder, destFolder)) return kMsgDestIsSource;
  return {};
}

void TSourceFiles::Add(const fs::path& file) {
  std::pair<uint64_t, uint64_t> id;
  if (GetFileId(file, id)) ids_.insert(id);
}

bool TSourceFiles::Contains(const fs::path& file) const {
  std::pair<uint64_t, uint64_t> id;
  return GetFileId(file, id) && ids_.count(id) > 0;
}

bool BackupTarget(const fs::path& target, const TSourceFiles& sources, fs::path* backup) {
  if (!FileExist(target)) return true;
  // Anything but a plain file (a pipe would block the copy) is left alone.
  std::error_code ec;
  if (!fs::is_regular_file(target, ec)) return false;
  const fs::path bak = ToPath(ChangeExtSafe(FromPath(target), u".BAK"));
  if (sources.Contains(bak) || !CopyFileKeepTime(target, bak)) return false;
  if (backup) *backup = bak;
  return true;
}

std::u16string UnsupportedExtMessage(const std::u16string& name, const std::u16string& ext) {
  return u"このファイル拡張子（種類）の変換には対応していません。\r\nファイル名：" + name +
         u"\r\n" + u"\u3000\u3000拡張子：" + ext;
}

std::u16string ConvertFailureMessage(const std::vector<std::u16string>& failed) {
  if (failed.empty()) return {};
  std::u16string text = u"次のファイルは変換できませんでした。";
  for (size_t i = 0; i < failed.size() && i < kMaxListedFailures; ++i)
    text += u"\r\n\u3000" + failed[i];
  if (failed.size() > kMaxListedFailures)
    text += u"\r\n\u3000ほか" + IntToText(int64_t(failed.size() - kMaxListedFailures)) +
            u"個のファイル";
  return text;
}

ConvertCommandResult RunConvertCommand(const std::u16string& sourceFolder,
                                       const std::u16string& destFolder,
                                       const std::vector<std::u16string>& selectedNames,
                                       const TConvSettings& settings,
                                       const fs::path& workFolder, ConvertUi& ui) {
  ConvertCommandResult r;
  auto refuse = [&](std::u16string_view message) {
    ui.Message(std::u16string(message));
    ui.FocusDestination();
    r.Refused = true;
    return r;
  };
  const std::u16string_view refusal = DestFolderRefusal(sourceFolder, destFolder);
  if (!refusal.empty()) return refuse(refusal);

  // The files being converted; a backup must never take the place of one of them.
  TSourceFiles sources;
  for (const auto& name : selectedNames)
    if (IsPlainFileName(name)) sources.Add(ToPath(JoinPath(sourceFolder, name)));

  Converter conv(settings, workFolder, ui);
  const int total = static_cast<int>(selectedNames.size());
  ui.Progress(0, total);
  for (int i = 0; i < total; ++i) {
    const std::u16string& name = selectedNames[size_t(i)];
    const std::u16string ext = GetLowerExt(name);
    if (ext != u".jww" && ext != u".jws") {
      ui.Message(UnsupportedExtMessage(name, ext));
      ui.Progress(i + 1, total);
      continue;
    }
    ++r.Count;
    bool ok = IsPlainFileName(name);
    const std::u16string target = JoinPath(destFolder, name);
    auto commit = [&] {
      for (auto& f : conv.Commit()) r.Failed.push_back(std::move(f));
    };
    // A target named twice sees its first result in place before it is backed up.
    if (ok && conv.IsWaiting(ToPath(target))) commit();
    // The old file is replaced only once it is safely backed up.
    if (ok) ok = BackupTarget(ToPath(target), sources);
    if (ok) ok = conv.ConvertFile(JoinPath(sourceFolder, name), target, ext);
    if (ok) conv.Stage(name, ToPath(target));
    if (!ok) r.Failed.push_back(name);
    if (conv.GroupFull()) commit();
    ui.Progress(i + 1, total);
  }
  for (auto& f : conv.Commit()) r.Failed.push_back(std::move(f));
  ui.Status(IntToText(r.Count) + std::u16string(kMsgConvertedSuffix));
  return r;
}

}  // namespace zumelto
