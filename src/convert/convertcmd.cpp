// The desktop program's convert command over a selection of files.
#include "convert/convertcmd.h"

#include <utility>

#include "util/encoding.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxListedFailures = 20;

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

std::u16string RefusalMessage(const TBatchRefusal& r) {
  switch (r.Code) {
    case TRefusal::DestEmpty:
      return std::u16string(kMsgDestEmpty);
    case TRefusal::DestMissing:
      return std::u16string(kMsgDestMissing);
    case TRefusal::DestIsSource:
      return std::u16string(kMsgDestIsSource);
    case TRefusal::DestBusy:
      return DestBusyMessage(FromPath(r.Folder));
    case TRefusal::DestLock:
      return u"保存先フォルダを使用できません。\r\n" + FromUtf8(r.Detail);
    case TRefusal::None:
      break;
  }
  return {};
}

}  // namespace

std::u16string UnsupportedExtMessage(const std::u16string& name, const std::u16string& ext) {
  return u"このファイル拡張子（種類）の変換には対応していません。\r\nファイル名：" + name +
         u"\r\n" + u"\u3000\u3000拡張子：" + ext;
}

std::u16string DestBusyMessage(const std::u16string& folder) {
  return u"保存先フォルダには別の変換が書き込み中です。\r\n" + folder;
}

std::u16string ConvertStatusText(const ConvertCommandResult& r) {
  std::u16string text = IntToText(r.Count) + std::u16string(kMsgConvertedSuffix);
  if (!r.Failed.empty())
    text += IntToText(int64_t(r.Failed.size())) + std::u16string(kMsgFailedSuffix);
  return text;
}

std::u16string ReasonText(TReason reason, const std::string& detail) {
  std::u16string text;
  switch (reason) {
    case TReason::None:
      return {};
    case TReason::NotFound:
      text = u"ファイルが見つかりません";
      break;
    case TReason::NotConvertible:
      text = u"変換に対応していない種類です";
      break;
    case TReason::NotRegularFile:
      text = u"通常のファイルではありません";
      break;
    case TReason::InsideOutput:
      text = u"保存先フォルダの中のファイルです";
      break;
    case TReason::NotDrawing:
      text = u"対応するバージョンの図面ファイルではありません";
      break;
    case TReason::Unreadable:
      text = u"読み込めません";
      break;
    case TReason::Damaged:
      text = u"ファイルが壊れています";
      break;
    case TReason::OutOfMemory:
      text = u"メモリが足りません";
      break;
    case TReason::ImageNotCarried:
      text = u"画像を書き出せません";
      break;
    case TReason::WouldReplaceSource:
      text = u"変換元のファイルを上書きすることになります";
      break;
    case TReason::BackupConflict:
      text = u"残すべきバックアップを上書きすることになります";
      break;
    case TReason::BackupFailed:
      text = u"バックアップを作れません";
      break;
    case TReason::FolderFailed:
      text = u"保存先のフォルダを作れません";
      break;
    case TReason::FolderBusy:
      text = u"保存先フォルダには別の変換が書き込み中です";
      break;
    case TReason::WriteFailed:
      text = u"書き込めません";
      break;
    case TReason::Interrupted:
      text = u"中止しました";
      break;
    case TReason::Internal:
      text = u"内部エラー";
      break;
  }
  // The system's texts and where a file breaks off say more than the words above; the
  // format check's own text says nothing more.
  if (!detail.empty() && reason != TReason::NotDrawing) text += u"（" + FromUtf8(detail) + u"）";
  return text;
}

std::u16string ConvertFailureMessage(const std::vector<TBatchItem>& items) {
  std::vector<const TBatchItem*> failed;
  for (const TBatchItem& item : items)
    if (item.Result.State == TFileState::Failed ||
        (item.Result.State == TFileState::Skipped && item.Result.Reason != TReason::NotConvertible))
      failed.push_back(&item);
  if (failed.empty()) return {};
  std::u16string text = u"次のファイルは変換できませんでした。";
  for (size_t i = 0; i < failed.size() && i < kMaxListedFailures; ++i) {
    const TBatchItem& item = *failed[i];
    text += u"\r\n\u3000" + FromPath(item.Source.filename()) + u"：" +
            ReasonText(item.Result.Reason, item.Result.Detail);
  }
  if (failed.size() > kMaxListedFailures)
    text += u"\r\n\u3000ほか" + IntToText(int64_t(failed.size() - kMaxListedFailures)) +
            u"個のファイル";
  return text;
}

ConvertCommandResult RunConvertCommand(const std::u16string& sourceFolder,
                                       const std::u16string& destFolder,
                                       const std::vector<std::u16string>& selectedNames,
                                       const TConvSettings& settings, const fs::path& workFolder,
                                       ConvertUi& ui, const std::atomic<bool>* cancel) {
  ConvertCommandResult r;
  TBatchOptions options;
  options.Rules = settings;
  options.WorkFolder = workFolder;
  options.Cancel = cancel;
  bool started = false;
  options.OnItemStart = [&](const TBatchItem& item) {
    started = true;
    ui.Status(u"ファイル「" + FromPath(item.Source) + u"」→「" + FromPath(item.Dest) +
              u"」変換中です。");
  };
  options.OnItemDone = [&](const TBatchItem& item, size_t done, size_t total) {
    if (item.Result.Reason == TReason::NotConvertible) {
      const std::u16string name = FromPath(item.Source.filename());
      ui.Message(UnsupportedExtMessage(name, GetLowerExt(name)));
    }
    if (started) ui.Status(u"");
    started = false;
    ui.Progress(int(done), int(total));
  };
  TBatch batch(ToPath(destFolder), std::move(options));
  batch.AddSourceFolder(ToPath(sourceFolder));
  for (const std::u16string& name : selectedNames) {
    if (IsPlainFileName(name))
      batch.AddFile(ToPath(JoinPath(sourceFolder, name)));
    else
      batch.AddFailed(ToPath(JoinPath(sourceFolder, name)), TReason::NotFound);
  }
  if (const TBatchRefusal refusal = batch.Open()) {
    ui.Message(RefusalMessage(refusal));
    ui.FocusDestination();
    r.Refused = true;
    return r;
  }
  ui.Progress(0, int(selectedNames.size()));
  batch.RunWorker();
  r.Items = batch.Items();
  for (size_t i = 0; i < r.Items.size(); ++i) {
    const TFileResult& result = r.Items[i].Result;
    if (result.Converted()) {
      ++r.Count;
    } else if (result.Reason != TReason::NotConvertible) {
      r.Failed.push_back(selectedNames[i]);
    }
  }
  ui.Status(ConvertStatusText(r));
  return r;
}

}  // namespace zumelto
