// The desktop program's convert command over a selection of files.
#include "convert/convertcmd.h"

#include <algorithm>
#include <thread>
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
    case TReason::NotSettings:
      text = u"設定ファイルではありません";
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

std::u16string UnsupportedFilesMessage(const std::vector<std::u16string>& names) {
  if (names.empty()) return {};
  if (names.size() == 1) return UnsupportedExtMessage(names[0], GetLowerExt(names[0]));
  std::u16string text = u"次のファイルは拡張子（種類）の変換に対応していないため、変換しません。";
  for (size_t i = 0; i < names.size() && i < kMaxListedFailures; ++i)
    text += u"\r\n\u3000" + names[i];
  if (names.size() > kMaxListedFailures)
    text +=
        u"\r\n\u3000ほか" + IntToText(int64_t(names.size() - kMaxListedFailures)) + u"個のファイル";
  return text;
}

std::u16string PreviewText(const TConvertPreview& p) {
  std::u16string text = u"保存先フォルダ：" + p.Dest + u"\r\n";
  text += u"変換するファイル：" + IntToText(int64_t(p.Files)) + u"個\r\n";
  if (p.Changes.empty()) {
    text += u"フォントを変える文字はありません。\r\n";
  } else {
    text += u"フォントの変更：\r\n";
    for (const TFontChangeTotal& c : p.Changes)
      text += u"\u3000" + (c.From.empty() ? std::u16string(u"（フォント名なし）") : c.From) +
              u" → " + c.To + u"：" + IntToText(int64_t(c.Texts)) + u"個の文字（" +
              IntToText(int64_t(c.Files)) + u"個のファイル）\r\n";
  }
  text += u"フォントを変えない文字：" + IntToText(int64_t(p.KeptTexts)) + u"個";
  if (!p.Failed.empty()) {
    text += u"\r\n変換できないファイル：" + IntToText(int64_t(p.Failed.size())) + u"個";
    for (size_t i = 0; i < p.Failed.size() && i < kMaxListedFailures; ++i)
      text += u"\r\n\u3000" + FromPath(p.Failed[i].Source.filename()) + u"：" +
              ReasonText(p.Failed[i].Result.Reason, p.Failed[i].Result.Detail);
    if (p.Failed.size() > kMaxListedFailures)
      text += u"\r\n\u3000ほか" + IntToText(int64_t(p.Failed.size() - kMaxListedFailures)) +
              u"個のファイル";
  }
  if (!p.Unsupported.empty())
    text += u"\r\n対応していない種類のファイル：" + IntToText(int64_t(p.Unsupported.size())) +
            u"個（変換しません）";
  return text;
}

std::u16string ProgressText(size_t index, size_t total, const std::u16string& name) {
  return IntToText(int64_t(index)) + u" / " + IntToText(int64_t(total)) + u"\u3000" + name;
}

TConvertCommand::TConvertCommand(std::u16string sourceFolder, std::u16string destFolder,
                                 std::vector<std::u16string> selectedNames,
                                 const TConvSettings& settings)
    : source_(std::move(sourceFolder)),
      dest_(std::move(destFolder)),
      names_(std::move(selectedNames)),
      settings_(settings) {
  for (const std::u16string& name : names_)
    if (IsPlainFileName(name) && !IsConvertibleName(name)) unsupported_.push_back(name);
}

TBatch& TConvertCommand::MakeBatch(TBatchOptions options) {
  options.Rules = settings_;
  options.BackupGenerations = backupGenerations_;
  batch_ = std::make_unique<TBatch>(ToPath(dest_), std::move(options));
  batch_->AddSourceFolder(ToPath(source_));
  for (const std::u16string& name : names_) {
    if (IsPlainFileName(name))
      batch_->AddFile(ToPath(JoinPath(source_, name)));
    else
      batch_->AddFailed(ToPath(JoinPath(source_, name)), TReason::NotFound);
  }
  return *batch_;
}

std::u16string TConvertCommand::Open() {
  TBatchOptions options;
  options.Cancel = nullptr;
  options.OnItemStart = [this](const TBatchItem& item) {
    if (!onStart_) return;
    const size_t index = size_t(&item - batch_->Items().data());
    onStart_(item, index + 1, batch_->Items().size());
  };
  options.OnItemDone = [this](const TBatchItem& item, size_t done, size_t total) {
    if (onDone_) onDone_(item, done, total);
  };
  TBatch& batch = MakeBatch(std::move(options));
  if (const TBatchRefusal refusal = batch.Open()) {
    refused_ = true;
    return RefusalMessage(refusal);
  }
  return {};
}

TConvertPreview TConvertCommand::Preview(size_t threads, const std::atomic<bool>* cancel) const {
  TBatchOptions options;
  options.Rules = settings_;
  options.DryRun = true;
  options.Cancel = cancel;
  TBatch dry(ToPath(dest_), std::move(options));
  dry.AddSourceFolder(ToPath(source_));
  for (const std::u16string& name : names_)
    if (IsPlainFileName(name) && IsConvertibleName(name))
      dry.AddFile(ToPath(JoinPath(source_, name)));
  TConvertPreview p;
  p.Dest = dest_;
  p.Unsupported = unsupported_;
  if (dry.Open()) return p;
  threads = std::max<size_t>(1, std::min(threads, dry.ChainCount()));
  dry.SetWorkers(threads);
  std::vector<std::thread> pool;
  for (size_t i = 1; i < threads; ++i) pool.emplace_back([&dry] { dry.RunWorker(); });
  dry.RunWorker();
  for (std::thread& t : pool) t.join();
  for (const TBatchItem& item : dry.Items()) {
    if (!item.Result.Converted()) {
      p.Failed.push_back(item);
      continue;
    }
    ++p.Files;
    p.KeptTexts += item.Result.Fonts.Kept;
    for (const TFontChange& c : item.Result.Fonts.Changes) {
      auto it = std::find_if(p.Changes.begin(), p.Changes.end(), [&](const TFontChangeTotal& t) {
        return t.From == c.From && t.To == c.To;
      });
      if (it == p.Changes.end()) it = p.Changes.insert(p.Changes.end(), {c.From, c.To, 0, 0});
      it->Texts += c.Texts;
      ++it->Files;
    }
  }
  std::stable_sort(
      p.Changes.begin(), p.Changes.end(),
      [](const TFontChangeTotal& a, const TFontChangeTotal& b) { return a.Texts > b.Texts; });
  return p;
}

void TConvertCommand::Run(
    const std::atomic<bool>* cancel,
    std::function<void(const TBatchItem& item, size_t index, size_t total)> onStart,
    std::function<void(const TBatchItem& item, size_t done, size_t total)> onDone) {
  if (!batch_ || refused_) return;
  onStart_ = std::move(onStart);
  onDone_ = std::move(onDone);
  batch_->SetCancel(cancel);
  batch_->RunWorker();
  cancelled_ = cancel && cancel->load();
  onStart_ = nullptr;
  onDone_ = nullptr;
}

ConvertCommandResult TConvertCommand::Result() const {
  ConvertCommandResult r;
  if (!batch_ || refused_) return r;
  r.Items = batch_->Items();
  r.Cancelled = cancelled_;
  for (size_t i = 0; i < r.Items.size(); ++i) {
    const TFileResult& result = r.Items[i].Result;
    if (result.Converted()) {
      ++r.Count;
    } else if (result.Reason != TReason::NotConvertible) {
      r.Failed.push_back(names_[i]);
    }
  }
  return r;
}

}  // namespace zumelto
