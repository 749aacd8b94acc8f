// The desktop program's words: every message, caption and status text the window shows
// of what the core returns, in Japanese.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/audit.h"
#include "convert/batch.h"
#include "convert/convertcmd.h"
#include "convert/filelist.h"
#include "convert/fontreport.h"
#include "convert/fontsubst.h"
#include "convert/profile.h"
#include "convert/restore.h"
#include "convert/result.h"
#include "convert/runlog.h"
#include "convert/settings.h"

namespace zumelto {

// Refusals of the convert command, shown as they are.
inline constexpr std::u16string_view kMsgDestEmpty = u"保存先フォルダを指示して下さい。";
inline constexpr std::u16string_view kMsgDestMissing = u"保存先フォルダが存在しません。";
inline constexpr std::u16string_view kMsgDestIsSource =
    u"保存先フォルダは参照フォルダと同じにしないで下さい。";
inline constexpr std::u16string_view kMsgConvertedSuffix = u"個のファイルを変換しました。";
inline constexpr std::u16string_view kMsgFailedSuffix = u"個のファイルは変換できませんでした。";

// What the start found wrong with the settings file at file, shown over the window; empty
// when it was used (or there was none).
std::u16string SettingsStartMessage(const TSettingsStart& start, const std::filesystem::path& file);

// The message for a refused destination; empty when there is no refusal.
std::u16string RefusalMessage(const TBatchRefusal& refusal);

// The message listing the selected names that are not converted because of their
// extension: the three-line message for one name, a list for several.
std::u16string UnsupportedFilesMessage(const std::vector<std::u16string>& names);

// The confirmation shown before a run: the destination, the files, each change of font
// with its texts and files, the texts that keep their font, and the files that cannot be
// converted. With the standard checked (of the profile named profile), how many texts
// would still break it, as a warning, or that none would.
std::u16string PreviewText(const TConvertPreview& preview, const std::u16string& profile = {});

// The status text while a file is converted: "n / N name".
std::u16string ProgressText(size_t index, size_t total, const std::u16string& name);

// The message for a name whose extension the command does not convert (three lines).
std::u16string UnsupportedExtMessage(const std::u16string& name, const std::u16string& ext);

// The message for a destination folder that another conversion is writing into.
std::u16string DestBusyMessage(const std::u16string& folder);

// The status text after a run: how many files were converted and, when some were not,
// how many failed.
std::u16string ConvertStatusText(const ConvertCommandResult& r);

// The system's reason in words (a number it has no words for with the system's text).
std::u16string ErrorText(const std::error_code& error);

// The facts behind a reason in words; empty when there are none.
std::u16string DetailText(const TDetail& detail);

// A reason in words, with its facts when they say more.
std::u16string ReasonText(TReason reason, const TDetail& detail = {});
// The two parts of ReasonText: the reason in words, and its facts in words where they say
// more than the reason (empty otherwise).
std::u16string ReasonWords(TReason reason);
std::u16string ReasonDetailText(TReason reason, const TDetail& detail);

// The state of one file of a run, as the result window shows it.
std::u16string FileStateText(TFileState state);
// A warning of a file that was converted, in words.
std::u16string WarningText(const TFileWarning& warning);

// What a run wrote and what not, shown when the program ends after it (the window was
// closed during the run): whether it was stopped, the counts, the files converted, how
// many were not started, and those that failed with their reasons; a few names of each.
std::u16string ExitAfterRunMessage(const ConvertCommandResult& r);

// The file list: column captions in column order (name, type, memo, time, size,
// version), the label of the file-type box, its entries in index order, and the status
// texts while and after a folder is listed.
const std::array<std::u16string, kFileListColumns>& FileListCaptions();
inline constexpr char16_t kFileTypeLabel[] = u"ファイルの種類：";
const std::vector<std::u16string>& FileTypeItems();
inline constexpr char16_t kListSearching[] = u"ファイル検索中です";
std::u16string ListFoundText(size_t count);  // "ファイル検索しました（ファイル数：N）"

// The file list's two views and their switch (the buttons' texts and tool tips), and what
// a thumbnail that shows no drawing says: the tool tip of a file that cannot be shown, with
// the reason, and the captions of the placeholders.
inline constexpr char16_t kDetailsViewLabel[] = u"詳細";
inline constexpr char16_t kDetailsViewTip[] = u"ファイルを一覧で表示します (Ctrl+2)";
inline constexpr char16_t kThumbnailViewLabel[] = u"縮小版";
inline constexpr char16_t kThumbnailViewTip[] = u"図面を縮小版で表示します (Ctrl+1)";
std::u16string ThumbnailFaultText(const TResult& result);  // "表示できません：…"
inline constexpr char16_t kThumbnailUnreadable[] = u"表示できません";
inline constexpr char16_t kThumbnailLegacyTip[] =
    u"DOS版の図面・図形です。縮小版は表示できません。";
inline constexpr char16_t kThumbnailOtherTip[] = u"図面・図形ではないファイルです。";

// What the double-click on the list says: the message for a refusal, and the status
// text afterwards.
inline constexpr char16_t kNoSourceFolder[] = u"参照フォルダを指定して下さい。";
inline constexpr char16_t kSourceFolderMissing[] = u"参照フォルダが存在しません。";
inline constexpr char16_t kNoFileChosen[] = u"ファイルを指示して下さい。";
std::u16string OpenMessage(const TOpenAction& action);  // "" = no message box
std::u16string OpenStatus(const TOpenAction& action);

// The font report: shown instead of it when the selection holds no drawing or figure;
// the caption of its window and the headers of its six columns.
inline const std::u16string kFontReportNoSelection =
    u"使用フォントを確認するJWW図面ファイル／JWS図形ファイルを選択して下さい。";
inline const std::u16string kFontReportCaption = u"使用フォント確認";
// What the font column shows for a file that could not be read to its end, and why.
std::u16string FontReportFaultText(const TFileFonts& file);
inline const std::array<std::u16string, 6> kFontReportHeaders = {
    u"ファイル名", u"フォント名",         u"通常文字",
    u"寸法文字",   u"ブロック内通常文字", u"ブロック内寸法文字"};

// The font report's summary over all its files ("フォント確認"): the tabs, the line above
// them, the columns of its font tables and violation tables and their cells, its save
// buttons and what saving says.
inline constexpr char16_t kFontReportFilesTab[] = u"ファイル別";
inline constexpr char16_t kFontReportFontsTab[] = u"フォント別（全体）";
inline constexpr char16_t kFontReportFontsAfterTab[] = u"変換後のフォント";
// "基準に合わない文字（変換前）：n個", after: "（変換後）".
std::u16string ViolationsTabText(bool after, size_t count);
// "ファイル：12個（うち読み込めなかったファイル 1個）　文字：3,456個　フォント：7個（未イン
// ストール 2個）" and, with a profile, its texts that break the standard before and after.
std::u16string AuditSummaryText(const TAudit& audit, const std::u16string& profile);
// The same in its parts, each with whether it tells of something wrong.
struct TSummaryPart {
  std::u16string Text;
  bool Trouble = false;
};
std::vector<TSummaryPart> AuditSummaryParts(const TAudit& audit, const std::u16string& profile);
inline const std::array<std::u16string, 8> kFontSummaryHeaders = {
    u"フォント名",         u"通常文字", u"寸法文字",   u"ブロック内通常文字",
    u"ブロック内寸法文字", u"合計",     u"ファイル数", u"インストール"};
inline constexpr char16_t kNoFontName[] = u"（名前なし）";
inline constexpr char16_t kFontNotInstalled[] = u"未インストール";
// The installed column: "未インストール", "済", or "不明" when the list was not known.
std::u16string InstalledText(const TAudit& audit, const TAuditFont& font);
// The tool tip of a font's row: the files that use it, one a line (the first ones).
std::u16string FontFilesTip(const TAudit& audit, const TAuditFont& font,
                            const std::filesystem::path& base);
inline const std::array<std::u16string, 5> kViolationHeaders = {u"ファイル", u"場所", u"文字列",
                                                                u"フォント", u"基準に合わない理由"};
std::u16string ViolationPlaceText(const TViolation& v);  // "文字", "ブロック内の寸法（名前）"
std::u16string ViolationRuleText(const TViolation& v);  // "許可されていないフォント" …
inline constexpr char16_t kSaveHtmlButton[] = u"HTMLで保存(&H)…";
inline constexpr char16_t kSaveCsvButton[] = u"CSVで保存(&C)…";
inline constexpr char16_t kSaveHtmlTitle[] = u"フォント確認の報告をHTMLファイルに保存";
inline constexpr char16_t kSaveCsvTitle[] = u"フォント確認の報告をCSVファイルに保存";
inline constexpr char16_t kSaveHtmlFilter[] = u"HTML ファイル (*.html *.htm)";
inline constexpr char16_t kSaveCsvFilter[] = u"CSV ファイル (*.csv)";
inline constexpr char16_t kReportFileStem[] = u"フォント確認";
std::u16string ReportSavedText(const std::filesystem::path& file);  // "報告を保存しました：…"
std::u16string ReportNotSavedMessage(const std::filesystem::path& file,
                                     const std::error_code& error);

// The convert area's choices: the whole tree of the source folder, and (in the settings
// dialog) the version the files are written in, 0 first for "as read".
inline constexpr char16_t kWholeTreeLabel[] = u"サブフォルダも変換(&R)";
inline constexpr char16_t kWholeTreeTip[] =
    u"参照フォルダのサブフォルダのファイルも変換し、保存先に同じフォルダ構成で保存します";
inline constexpr char16_t kNoFilesInTree[] =
    u"参照フォルダとそのサブフォルダには、変換するJWW図面ファイル／JWS図形ファイルがありません。";
const std::vector<int>& WriteVersionChoices();
std::u16string WriteVersionText(int version);  // "読み込んだバージョンのまま", "バージョン 420"

// The question before a run when earlier runs into the destination left skips of the
// files up to date: "前回の変換の続きから行いますか？", with how many it skips of how many.
std::u16string ResumeQuestion(size_t skips, size_t files);

// Undoing the last run into the destination ("元に戻す").
struct TRestoreCounts {
  size_t Restored = 0, Removed = 0, Left = 0, Failed = 0;
};
TRestoreCounts CountRestore(const TRestoreResult& r);
// The message for a restore that did nothing at all; empty when it was not refused.
std::u16string RestoreRefusalMessage(const TRestoreResult& r);
// The question after the dry run: the log it goes by, how many files it puts back from
// their backups and removes, and how many it leaves alone.
std::u16string RestoreQuestion(const TRestoreResult& dry, const std::filesystem::path& log);
// Said instead when the dry run found nothing to put back nor to remove.
std::u16string RestoreNothingMessage(const TRestoreResult& dry);
// The status and the result window's line after the restore (or its dry run).
std::u16string RestoreStatusText(const TRestoreResult& r, bool dryRun);
// A target's outcome as the result window shows it: the words of the state column, and
// why it was left alone (empty when it was not).
std::u16string RestoreActionText(TRestoreAction action, bool dryRun);
std::u16string RestoreReasonText(TRestoreAction action);

// The result window's caption for a run, a restore and a run log opened.
inline constexpr char16_t kResultsCaption[] = u"変換結果";
inline constexpr char16_t kRestoreResultsCaption[] = u"元に戻した結果";
inline constexpr char16_t kLogResultsCaption[] = u"変換の履歴";

// The run logs opened as a table ("履歴を開く").
inline constexpr char16_t kOpenLogTitle[] = u"変換の履歴（ログ）のファイルを選んで下さい";
inline constexpr char16_t kOpenLogFilter[] = u"変換の履歴 (*.log.jsonl)";
// What is wrong with a log that cannot be read, and the message that refuses it.
std::u16string LogFaultText(const TLogFault& fault);
std::u16string LogRefusedMessage(const std::filesystem::path& file, const TLogFault& fault);
// The line above the table: which run the log tells of, when it started, how many files,
// and whether it was stopped or cut short.
std::u16string LogSummaryText(const std::filesystem::path& file, const TRunLog& log);
// The reason column of a file the log tells of that was converted: up to date, unchanged.
std::u16string LogFileNote(const TLogFile& file);

// The preview of a drawing beside the file list, and in its own window from the
// confirmation: the button that shows it (F3), the two views, what it says while there is
// nothing to show.
inline constexpr char16_t kPreviewToggle[] = u"プレビュー";
inline constexpr char16_t kPreviewToggleTip[] =
    u"選んだファイルの図面を、変換前と変換後で見比べます (F3)";
inline constexpr char16_t kPreviewBefore[] = u"変換前";
inline constexpr char16_t kPreviewAfter[] = u"変換後";
inline constexpr char16_t kPreviewAfterTip[] =
    u"今の変換設定で変換したときの図面です。書体が変わる文字を色の枠で囲みます";
inline constexpr char16_t kPreviewViewTip[] =
    u"ホイールで拡大・縮小、ドラッグで移動、ダブルクリックで全体を表示します";
inline constexpr char16_t kPreviewNoFile[] = u"ファイルを選ぶと、ここに図面を表示します";
inline constexpr char16_t kPreviewLoading[] = u"読み込み中です…";
inline constexpr char16_t kPreviewOpenButton[] = u"プレビュー(&V)";
inline constexpr char16_t kPreviewOpenTip[] =
    u"一覧で選んだファイルの図面を表示します（行のダブルクリックでも開きます）";
inline constexpr char16_t kPreviewWindowCaption[] = u"プレビュー";
inline constexpr char16_t kConfirmFilesLabel[] =
    u"ファイル（ダブルクリックでプレビューを表示します）：";
// The line under the picture: how many texts of the file change to which font, most first
// ("3個の文字の書体が変わります（ＭＳ 明朝 → ＭＳ ゴシック：3個）"), or that none do.
std::u16string PreviewChangesText(const TFontTally& fonts);
// Why a file cannot be shown: a file of another kind (an old JW_CAD file, say), or the
// reason a load failed, in the words of the result window.
std::u16string PreviewFailureText(const TResult& result);
// Profiles in the settings dialog ("読み込み…", "保存…").
inline constexpr char16_t kLoadProfileTitle[] = u"プロファイルを読み込む";
inline constexpr char16_t kLoadProfileFilter[] =
    u"プロファイル (*.json);;Zumelto の設定ファイル (*.dat);;フォント対応表 (*.txt *.csv *.fnt);;"
    u"すべてのファイル (*)";
inline constexpr char16_t kSaveProfileTitle[] = u"プロファイルを保存";
inline constexpr char16_t kSaveProfileFilter[] = u"プロファイル (*.json)";
// What is wrong with a profile or a mapping list, and the message that refuses it.
std::u16string ProfileFaultText(const TProfileFault& fault);
std::u16string ProfileRefusedMessage(const std::filesystem::path& file, const TProfileFault& fault);
// The line that says which profile the rules shown come from: its name (the file's when it
// has none) and whether they were changed since; none: the settings file's own rules.
std::u16string ProfileInUseText(const std::u16string& name, bool changed);
inline constexpr char16_t kNoProfileText[] = u"プロファイル：なし";
std::u16string ProfileNotSavedMessage(const std::filesystem::path& file,
                                      const std::error_code& error);

}  // namespace zumelto
