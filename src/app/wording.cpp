// The desktop program's words for what the core returns.
#include "app/wording.h"

#include <string>
#include <type_traits>
#include <variant>

#include "util/encoding.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {

namespace {

constexpr size_t kMaxListedFailures = 20;

std::u16string Num(uint64_t n) { return IntToText(int64_t(n)); }

// The word of an enumerator, from a table in the enumeration's order.
template <size_t N, class E>
std::u16string Pick(const char16_t* const (&words)[N], E e) {
  const size_t i = size_t(e);
  return i < N ? words[i] : u"";
}

std::u16string SectionName(TSection s) {
  static const char16_t* const kWords[] = {u"ヘッダー", u"図形データ", u"ブロック定義",
                                           u"画像データ"};
  return Pick(kWords, s);
}

std::u16string CountedName(TDamage::TCounted c) {
  static const char16_t* const kWords[] = {u"図形", u"ブロック定義", u"画像"};
  return Pick(kWords, c);
}

std::u16string Words(const TDamage& d) {
  const std::u16string where =
      d.Located ? u"、" + Num(d.At) + u"バイト目／全" + Num(d.Size) + u"バイト" : u"";
  static const char16_t* const kStops[] = {
      u"の途中でファイルが終わっています", u"の内容が正しくありません",
      u"の読み込みが途中で止まりました", u"を読み込むメモリが足りません"};
  std::u16string text = SectionName(d.Section) + Pick(kStops, d.Stop) + where;
  switch (d.Cause) {
    case TDamage::TCause::None:
      break;
    case TDamage::TCause::TooMany:
      text += u"：" + CountedName(d.Counted) + u"が" + Num(d.Announced) +
              u"個あるとされていますが、残りの" + Num(d.Left) + u"バイトには収まりません";
      break;
    case TDamage::TCause::NotEntityClass:
      text += u"：図形でないクラスのオブジェクトがあります";
      break;
    case TDamage::TCause::NotTaken:
      text += u"：読み込んだ図形を受け取れませんでした";
      break;
  }
  return text;
}

std::u16string Words(const TFormatFault& f) {
  switch (f.Check) {
    case TFormatFault::TCheck::TooShort:
      return u"ファイルが" + Num(f.Size) + u"バイトしかなく、識別子「" + f.Signature +
             u"」に足りません";
    case TFormatFault::TCheck::Signature:
      return u"ファイルが識別子「" + f.Signature + u"」で始まっていません";
    case TFormatFault::TCheck::Version:
      return u"バージョン" + IntToText(f.Version) + u"には対応していません（" + IntToText(f.Low) +
             u"～" + IntToText(f.High) + u"）";
    case TFormatFault::TCheck::Kind:
      return u"バージョン" + IntToText(f.Low) + u"～" + IntToText(f.High) + u"の" +
             (f.Signature == u"JwsData." ? u"JWS図形ファイル" : u"JWW図面ファイル") +
             u"ではありません";
  }
  return {};
}

std::u16string Words(const TImageFault& f) {
  switch (f.Problem) {
    case TImageFault::TProblem::NotRead:
      return u"画像を読み込んでいないため書き出せません";
    case TImageFault::TProblem::NeedVersion700:
      return u"画像" + Num(f.Count) + u"個はバージョン700でしか保存できず、バージョン" +
             IntToText(f.Version) + u"では保存できません";
    case TImageFault::TProblem::Incomplete:
      return u"画像" + Num(f.Index) + u"（「" + f.Name + u"」、" + IntToText(f.Bytes) +
             u"バイト）" +
             (f.Held == 0 ? std::u16string(u"のデータが読み込まれていません")
                          : u"のデータが" + Num(f.Held) + u"バイトしかありません");
  }
  return {};
}

std::u16string Words(const TWriteFault& f) {
  static const char16_t* const kWords[] = {
      u"書き込みが途中で止まりました", u"文字列の形式が書き込みの途中で変わりました",
      u"ファイルを作るメモリが足りません", u"ファイルを書き込めませんでした"};
  std::u16string text = Pick(kWords, f.Stop);
  if (f.Stop == TWriteFault::TStop::Stopped && !f.What.empty()) text += u"：" + FromUtf8(f.What);
  return text;
}

std::u16string ErrorWords(const std::error_code& error) { return FromUtf8(SystemErrorText(error)); }
std::u16string Words(const std::error_code& error) { return ErrorWords(error); }

std::u16string Words(const TFileIssue& f) {
  using TIssue = TFileIssue::TIssue;
  const std::u16string name = u"「" + FromPath(f.Name) + u"」";
  switch (f.Issue) {
    case TIssue::TargetIsSource:
      return name + u"は変換元のファイルです";
    case TIssue::TargetNotPlain:
      return u"保存先の" + name + u"は通常のファイルではないため、そのままにしました";
    case TIssue::BackupNotPlain:
      return u"バックアップ" + name + u"は通常のファイルではないため、そのままにしました";
    case TIssue::BackupIsSource:
      return u"バックアップ" + name + u"が変換元のファイルを上書きします";
    case TIssue::BackupTaken:
      return name + u"にはこの変換の別のファイルのバックアップがあります";
    case TIssue::BackupOfFigure:
      return name + u"は図形ファイルのバックアップのため、残します";
    case TIssue::BackupOfDrawing:
      return name + u"は図面ファイルのバックアップのため、残します";
    case TIssue::OldestNotRemoved:
      return u"いちばん古いバックアップ" + name + u"を削除できません：" +
             (f.Error ? ErrorWords(f.Error) : std::u16string(u"ファイルがありません"));
    case TIssue::NotRenamed:
      return u"バックアップ" + name + u"の名前を変えられません：" + ErrorWords(f.Error);
    case TIssue::FolderBusy:
      return name + u"には別の変換が書き込み中です";
  }
  return {};
}

// The first 40 characters of a line.
std::u16string Shown(const std::u16string& text) {
  return text.size() > 40 ? text.substr(0, 40) + u"…" : text;
}

std::u16string Words(const TSettingsFault& f) {
  using TProblem = TSettingsFault::TProblem;
  if (f.Problem == TProblem::TooLarge) return u"設定ファイルとしては大きすぎます";
  const std::u16string line = Num(f.Line) + u"行目";
  if (f.Problem == TProblem::Missing)
    return line + u"がありません（ファイルは" + Num(f.Lines) + u"行で終わっています）";
  if (f.Problem == TProblem::NotMode)
    return line + u"「" + Shown(f.Text) + u"」：変換方法の番号（0～" + IntToText(f.MaxMode) +
           u"）ではありません";
  static const char16_t* const kWords[] = {u"",
                                           u"",
                                           u"整数ではありません",
                                           u"",
                                           u"0か1ではありません",
                                           u"16進数で書いたUTF-8の文字列ではありません",
                                           u"NULバイト（00）を含んでいます",
                                           u"16進数ですがUTF-8の文字列ではありません",
                                           u"組の数が負です",
                                           u"組の数がファイルの行数より多くなっています",
                                           u"設定ファイルの最後の行の後にあります"};
  return line + u"「" + Shown(f.Text) + u"」：" + Pick(kWords, f.Problem);
}

std::u16string Words(const TInternalFault& f) {
  if (f.WriteVersion != 0) return u"保存できないバージョン" + IntToText(f.WriteVersion) + u"です";
  return FromUtf8(f.What);
}

}  // namespace

std::u16string DetailText(const TDetail& detail) {
  return WordDetail<std::u16string>(detail, [](const auto& fact) { return Words(fact); });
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
      return u"保存先フォルダを使用できません。\r\n" + ErrorWords(r.Error);
    case TRefusal::None:
      break;
  }
  return {};
}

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

std::u16string ReasonWords(TReason reason) {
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
  return text;
}

std::u16string ReasonDetailText(TReason reason, const TDetail& detail) {
  // The system's texts and where a file breaks off say more than the reason's words; the
  // format check says nothing more.
  if (reason == TReason::NotDrawing) return {};
  return DetailText(detail);
}

std::u16string ReasonText(TReason reason, const TDetail& detail) {
  std::u16string text = ReasonWords(reason);
  if (text.empty()) return text;
  if (const std::u16string more = ReasonDetailText(reason, detail); !more.empty())
    text += u"（" + more + u"）";
  return text;
}

std::u16string FileStateText(TFileState state) {
  switch (state) {
    case TFileState::Pending:
      return u"未処理";
    case TFileState::Converted:
      return u"変換済み";
    case TFileState::ConvertedWithWarnings:
      return u"変換済み（警告あり）";
    case TFileState::Skipped:
      return u"変換せず";
    case TFileState::Failed:
      return u"失敗";
  }
  return {};
}

std::u16string WarningText(const TFileWarning& w) {
  const std::u16string font = u"フォント名「" + w.Detail + u"」";
  switch (w.Code) {
    case TWarningCode::FontNameNotInCodePage:
      return font + u"には図面の文字コードにない文字があり、「?」にして保存しました";
    case TWarningCode::FontNameChanged:
      return font + u"の制御文字と改行の記号（^m、\\n）を除いて保存しました";
    case TWarningCode::FontNameCut:
      return font + u"は図面の文字列としては長すぎるため、切り詰めて保存しました";
  }
  return {};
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

const std::array<std::u16string, kFileListColumns>& FileListCaptions() {
  static const std::array<std::u16string, kFileListColumns> captions = {
      u"ファイル名", u"種類", u"図面メモ", u"更新日時", u"サイズ", u"Ver."};
  return captions;
}

const std::vector<std::u16string>& FileTypeItems() {
  static const std::vector<std::u16string> items = {
      u"ALL Files (*.*)",
      u"Jw_cad ファイル (*.jw?)",
      u"Jw_cad 図面ファイル (*.jww)",
      u"Jw_cad 図形ファイル (*.jws)",
      u"JW_CAD 図面ファイル (*.jwc)",
      u"JW_CAD 図形ファイル (*.jwk)",
  };
  static_assert(kFileTypeCount == 6);
  return items;
}

std::u16string ListFoundText(size_t count) {
  return u"ファイル検索しました（ファイル数：" + IntToText(int64_t(count)) + u"）";
}

namespace {

std::u16string OpenRefusalText(TOpenAction::TRefusal r) {
  switch (r) {
    case TOpenAction::TRefusal::NoSourceFolder:
      return kNoSourceFolder;
    case TOpenAction::TRefusal::SourceFolderMissing:
      return kSourceFolderMissing;
    case TOpenAction::TRefusal::NoFileChosen:
      return kNoFileChosen;
    case TOpenAction::TRefusal::None:
      break;
  }
  return {};
}

}  // namespace

std::u16string OpenMessage(const TOpenAction& action) {
  return action.Message ? OpenRefusalText(action.Refusal) : std::u16string();
}

std::u16string OpenStatus(const TOpenAction& action) {
  if (action.Open) return u"ファイル「" + FromPath(action.Path) + u"」";
  return OpenRefusalText(action.Refusal);
}

}  // namespace zumelto
