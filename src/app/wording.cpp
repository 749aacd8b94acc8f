// The desktop program's words for what the core returns.
#include "app/wording.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>
#include <type_traits>
#include <variant>

#include "convert/fontsubst.h"
#include "util/encoding.h"
#include "util/filebuf.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {

namespace {

// Shared by UnsupportedFilesMessage and the failed files in PreviewText. With 23 names, 20 are
// listed and the last line counts the other 3.
constexpr size_t kMaxListedFailures = 20;

// Counts go through a signed 64-bit value, so n has to stay within the range of int64_t to be
// shown as it is.
std::u16string Num(uint64_t n) { return IntToText(int64_t(n)); }

// The word of an enumerator, from a table in the enumeration's order.
template <size_t N, class E>
std::u16string Pick(const char16_t* const (&words)[N], E e) {
  // The unsigned cast turns a negative enumerator into a huge index, so one comparison covers both
  // ends. A value beyond the table gives an empty text instead of a read past the array, and the
  // sentence around it simply lacks that word.
  const size_t i = size_t(e);
  return i < N ? words[i] : u"";
}

// The table follows the order of TSection; an enumerator inserted in the middle shifts the words
// after it unless the table is changed with it.
std::u16string SectionName(TSection s) {
  static const char16_t* const kWords[] = {u"ヘッダー", u"図形データ", u"ブロック定義",
                                           u"画像データ"};
  return Pick(kWords, s);
}

std::u16string CountedName(TDamage::TCounted c) {
  static const char16_t* const kWords[] = {u"図形", u"ブロック定義", u"画像"};
  return Pick(kWords, c);
}

// One of the Words overloads DetailText chooses among by the type of the fact. The sentence is put
// together from the section, how reading stopped, the position if it is known, and the cause.
// Stopping at byte 120 of 500 in the header gives "ヘッダーの途中でファイルが終わっています、120バイト目／全500バイト".
std::u16string Words(const TDamage& d) {
  const std::u16string where =
      d.Located ? u"、" + Num(d.At) + u"バイト目／全" + Num(d.Size) + u"バイト" : u"";
  // Each text starts with a particle (の or を), so it reads correctly only directly after the
  // section's name.
  static const char16_t* const kStops[] = {
      u"の途中でファイルが終わっています", u"の内容が正しくありません",
      u"の読み込みが途中で止まりました", u"を読み込むメモリが足りません"};
  std::u16string text = SectionName(d.Section) + Pick(kStops, d.Stop) + where;
  switch (d.Cause) {
    case TDamage::TCause::None:
      break;
    case TDamage::TCause::TooMany:
      // Counted, Announced and Left are used for this cause alone: what was counted, how many the
      // file claims, and the bytes that remain for them.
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

// Which members of the fault are used depends on the check: Size and Signature for a file too
// short, Version against Low and High for an unsupported version. A value outside the cases ends
// in the empty text after the switch.
std::u16string Words(const TFormatFault& f) {
  switch (f.Check) {
    case TFormatFault::TCheck::TooShort:
      return u"ファイルが" + Num(f.Size) + u"バイトしかなく、識別子「" + f.Signature +
             u"」に足りません";
    case TFormatFault::TCheck::Signature:
      return u"ファイルが識別子「" + f.Signature + u"」で始まっていません";
    case TFormatFault::TCheck::Version:
      return u"バージョン" + IntToText(f.Version) + u"は対応している" + IntToText(f.Low) + u"～" +
             IntToText(f.High) + u"の外です";
    case TFormatFault::TCheck::Kind:
      // The signature tells which of the two kinds was expected; any other than "JwsData." is
      // worded as a drawing.
      return u"バージョン" + IntToText(f.Low) + u"～" + IntToText(f.High) + u"の" +
             (f.Signature == u"JwsData." ? u"JWS図形ファイル" : u"JWW図面ファイル") +
             u"ではありません";
    case TFormatFault::TCheck::Empty:
      return u"空のファイルです（0バイト）";
    case TFormatFault::TCheck::FigureNamedDrawing:
      return u"JWS図形ファイルですが、名前の拡張子が図面の「.jww」になっています";
    case TFormatFault::TCheck::DrawingNamedFigure:
      return u"JWW図面ファイルですが、名前の拡張子が図形の「.jws」になっています";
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
      // Bytes is the size the picture should have, Held what is in memory. Nothing held is told as
      // data not loaded; with 300 of 1000 bytes held, the message gives both numbers.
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
  // The further text is UTF-8 and is added for Stopped alone; the other stops are complete
  // sentences without it.
  if (f.Stop == TWriteFault::TStop::Stopped && !f.What.empty()) text += u"：" + FromUtf8(f.What);
  return text;
}

// The usual reasons of the system in Japanese; nothing for one without words here.
std::u16string ErrnoWords(int err) {
  // An empty result is the signal to ErrorWords that it has to fall back on the system's own text,
  // so a new case needs nothing but its words here. EDQUOT and ESTALE are guarded because not
  // every platform defines them.
  switch (err) {
    case EACCES:
    case EPERM:
      return u"アクセスが拒否されました";
    case ENOSPC:
      return u"ディスクの空き容量が足りません";
#ifdef EDQUOT
    case EDQUOT:
      return u"ディスクの使用量が割り当ての上限に達しました";
#endif
    case EROFS:
      return u"読み取り専用のディスクです";
    case ENAMETOOLONG:
      return u"ファイル名またはパスが長すぎます";
    case ENOENT:
      return u"ファイルまたはフォルダが見つかりません";
    case EISDIR:
      return u"フォルダです";
    case ENOTDIR:
      return u"パスの途中にフォルダでないものがあります";
    case EEXIST:
      return u"同じ名前のものがすでにあります";
    case ENOTEMPTY:
      return u"フォルダが空ではありません";
    case EIO:
      return u"ディスクの読み書きでエラーが起きました";
    case EINVAL:
      return u"ファイル名またはパスが正しくありません";
    case ENOMEM:
      return u"メモリが足りません";
    case EMFILE:
    case ENFILE:
      return u"開いているファイルが多すぎます";
    case EFBIG:
      return u"ファイルが大きすぎます";
    case EBUSY:
    case ETXTBSY:
      return u"ファイルまたはフォルダが使用中です";
    case EXDEV:
      return u"別のドライブへは移せません";
    case ELOOP:
      return u"シンボリックリンクが多すぎるか、循環しています";
    case EAGAIN:
      return u"いまは使えません。しばらくしてからもう一度試して下さい";
    case ENXIO:
    case ENODEV:
      return u"装置が見つかりません";
    case ETIMEDOUT:
      return u"応答がないまま時間切れになりました";
#ifdef ESTALE
    case ESTALE:
      return u"ネットワーク上のファイルが見つからなくなりました";
#endif
    default:
      return {};
  }
}

// Words for a system error, tried from the most particular to the most general: no error gives
// nothing, then the program's own "not a regular file" code, then the table by errno, then the
// system's text.
std::u16string ErrorWords(const std::error_code& error) {
  if (!error) return {};
  if (IsNotRegularFile(error)) return u"通常のファイルではありません";
  const int err = ErrnoOf(error);
  if (std::u16string words = ErrnoWords(err); !words.empty()) return words;
  // A reason without words of its own here: the system's text, with its number.
  const std::u16string system = FromUtf8(SystemErrorText(error));
  // Without an errno value there is no useful number to show, so the system's text stands alone.
  // Otherwise the number is kept beside it, as in "システムのエラー32（…）", to make an unfamiliar message
  // traceable.
  if (err == 0) return system;
  return u"システムのエラー" + IntToText(err) + u"（" + system + u"）";
}
// Gives error codes a place in the overload set, so that DetailText can word a detail holding one.
// The other functions call ErrorWords directly.
std::u16string Words(const std::error_code& error) { return ErrorWords(error); }

// Each sentence is built around the quoted name. Error is consulted for the two issues where a
// file operation failed, removing the oldest backup and renaming one; the rest are refusals that
// need no system reason.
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
      // An unset Error here means that there was no system failure to report, and the absence of
      // the file is told instead of an empty reason after the colon.
      return u"いちばん古いバックアップ" + name + u"を削除できません：" +
             (f.Error ? ErrorWords(f.Error) : std::u16string(u"ファイルがありません"));
    case TIssue::NotRenamed:
      return u"バックアップ" + name + u"の名前を変えられません：" + ErrorWords(f.Error);
    case TIssue::FolderBusy:
      return name + u"には別の変換が書き込み中です";
    case TIssue::TargetForeign:
      return u"保存先の" + name +
             u"はこのプログラムが書いたファイルではないため、そのままにしました";
    case TIssue::TargetTaken:
      return name + u"はこの処理の別のファイルの書き込み先です";
  }
  return {};
}

// The first 40 characters of a line.
std::u16string Shown(const std::u16string& text) {
  // Length is counted in UTF-16 units. A text of exactly 40 is shown whole; from 41 on it is cut
  // and the ellipsis marks the cut.
  return text.size() > 40 ? text.substr(0, 40) + u"…" : text;
}

std::u16string Words(const TSettingsFault& f) {
  using TProblem = TSettingsFault::TProblem;
  // Handled before the line number is worded, since a file refused for its size has no line to
  // point to.
  if (f.Problem == TProblem::TooLarge) return u"設定ファイルとしては大きすぎます";
  const std::u16string line = Num(f.Line) + u"行目";
  if (f.Problem == TProblem::Missing)
    return line + u"がありません（ファイルは" + Num(f.Lines) + u"行で終わっています）";
  if (f.Problem == TProblem::NotMode)
    return line + u"「" + Shown(f.Text) + u"」：変換方法の番号（0～" + IntToText(f.MaxMode) +
           u"）ではありません";
  // Indexed by the problem itself. The empty entries keep the later words at their enumerators'
  // positions; the problems worded above return before reaching the table.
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
  // A write version other than 0 decides the message, and What is then not shown.
  if (f.WriteVersion != 0) return u"保存できないバージョン" + IntToText(f.WriteVersion) + u"です";
  return FromUtf8(f.What);
}

}  // namespace

std::u16string ErrorText(const std::error_code& error) { return ErrorWords(error); }

// The generic lambda lets overload resolution choose the Words function for the fact the detail
// holds. A fact type added to TDetail therefore needs its own Words overload above, or this no
// longer compiles.
std::u16string DetailText(const TDetail& detail) {
  return WordDetail<std::u16string>(detail, [](const auto& fact) { return Words(fact); });
}

// Empty when the settings were used, so the caller can show the result just when there is
// something to say. Otherwise there are three outcomes: the file could not be read, it was damaged
// and kept under another name, or it was damaged and could not be renamed.
std::u16string SettingsStartMessage(const TSettingsStart& start,
                                    const std::filesystem::path& file) {
  if (start.Used()) return {};
  const std::u16string why = DetailText(start.Check.Detail);
  // Every reason but NotSettings means the content could not be judged, so the file is not called
  // damaged. The detail may be empty in this case, and the reason's general words then take its
  // place.
  if (start.Check.Reason != TReason::NotSettings)
    return u"設定ファイルを読み込めないため、初期設定で起動しました。\r\n" + FromPath(file) +
           u"\r\n理由：" + (why.empty() ? ReasonText(start.Check.Reason) : why) +
           u"\r\n設定ファイルはそのままにし、今回の設定は保存しません。";
  std::u16string text = u"設定ファイルが壊れていたため、初期設定で起動しました。\r\n" +
                        FromPath(file) + u"\r\n理由：" + why + u"\r\n";
  // KeptAs holds the new name once the damaged file was put aside. Empty means that this failed,
  // and KeepError says why.
  if (!start.KeptAs.empty())
    return text + u"壊れた設定ファイルは次の名前で残しました。\r\n" + FromPath(start.KeptAs);
  return text + u"壊れた設定ファイルを別の名前で残せなかったため（" + ErrorWords(start.KeepError) +
         u"）、そのままにし、今回の設定は保存しません。";
}

// Refusals draw on different members of r: DestBusy names the folder, DestLock the error,
// DestNotWritable both. None gives an empty text.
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
    case TRefusal::DestNotWritable:
      return u"保存先フォルダにファイルを書き込めません。\r\n" + FromPath(r.Folder) + u"\r\n" +
             ErrorWords(r.Error);
    case TRefusal::None:
      break;
  }
  return {};
}

std::u16string UnsupportedExtMessage(const std::u16string& name, const std::u16string& ext) {
  // The two ideographic spaces before "拡張子" make its label as wide as "ファイル名" (five characters),
  // so the colons of both lines stand under each other.
  return u"このファイル拡張子（種類）の変換には対応していません。\r\nファイル名：" + name +
         u"\r\n" + u"\u3000\u3000拡張子：" + ext;
}

std::u16string DestBusyMessage(const std::u16string& folder) {
  return u"保存先フォルダには別の変換が書き込み中です。\r\n" + folder;
}

// The failed part is left out when there are none, so a run without failures ends after the
// converted count. ExitAfterRunMessage reuses this as its first line.
std::u16string ConvertStatusText(const ConvertCommandResult& r) {
  std::u16string text = IntToText(r.Count) + std::u16string(kMsgConvertedSuffix);
  if (!r.Failed.empty())
    text += IntToText(int64_t(r.Failed.size())) + std::u16string(kMsgFailedSuffix);
  return text;
}

// The general words for a reason, without any detail. None gives an empty text, which ReasonText
// takes as "nothing to report". There is no default label, so a compiler that warns about
// unhandled enumerators points here when a reason is added.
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

namespace {

// A file that is no drawing or figure for a reason other than its version (an empty file,
// a figure under a drawing's name): what it is, told instead of the reason's words.
const TFormatFault* OtherFile(TReason reason, const TDetail& detail) {
  // get_if gives null when the detail holds another kind of fact, so both conditions must meet: a
  // format fault, and the reason NotDrawing.
  const auto* format = std::get_if<TFormatFault>(&detail);
  if (!format || reason != TReason::NotDrawing) return nullptr;
  switch (format->Check) {
    case TFormatFault::TCheck::Empty:
    case TFormatFault::TCheck::FigureNamedDrawing:
    case TFormatFault::TCheck::DrawingNamedFigure:
      return format;
    // These checks return null and keep the reason's general words; they are spelled out so that a
    // new check has to be placed on one side or the other.
    case TFormatFault::TCheck::Kind:
    case TFormatFault::TCheck::TooShort:
    case TFormatFault::TCheck::Signature:
    case TFormatFault::TCheck::Version:
      break;
  }
  return nullptr;
}

}  // namespace

// The detail as a text of its own, for places that show the reason separately. An empty result
// means the detail would add nothing to ReasonWords.
std::u16string ReasonDetailText(TReason reason, const TDetail& detail) {
  if (const TFormatFault* other = OtherFile(reason, detail)) return Words(*other);
  // The kind check restates the reason's words; the system's texts, where a file breaks
  // off and which other check refused it say more than they do.
  if (const auto* format = std::get_if<TFormatFault>(&detail);
      format && format->Check == TFormatFault::TCheck::Kind)
    return {};
  return DetailText(detail);
}

// Reason and detail in one line. A full disk during writing gives "書き込めません（ディスクの空き容量が足りません）"; with
// no detail to add, the parentheses are left out.
std::u16string ReasonText(TReason reason, const TDetail& detail) {
  // Has to come before the general words: ReasonDetailText returns the same sentence for these
  // files, and it would otherwise end up in parentheses behind "対応するバージョンの図面ファイルではありません".
  if (const TFormatFault* other = OtherFile(reason, detail)) return Words(*other);
  std::u16string text = ReasonWords(reason);
  // The reason None stays empty even if a detail is set; a detail is never shown without its
  // reason.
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
  // Built ahead of the switch because each warning begins with the font's name, which is what
  // Detail holds here.
  const std::u16string font = u"フォント名「" + w.Detail + u"」";
  switch (w.Code) {
    case TWarningCode::FontNameNotInCodePage:
      return font + u"には図面の文字コードにない文字があり、「?」にして保存しました";
    case TWarningCode::FontNameChanged:
      // The doubled backslash shows the user a backslash and an n, not a line break; ^m is
      // likewise meant as visible text.
      return font + u"の制御文字と改行の記号（^m、\\n）を除いて保存しました";
    case TWarningCode::FontNameCut:
      return font + u"は図面の文字列としては長すぎるため、切り詰めて保存しました";
  }
  return {};
}

// The closing summary of a run: the outcome and the counts first, then the files written, those
// never started, and those that failed. Sections without files are left out.
std::u16string ExitAfterRunMessage(const ConvertCommandResult& r) {
  // Short enough for a box on any screen: a few names of each kind, those not started
  // counted only.
  constexpr size_t kListed = 5;
  std::vector<std::u16string> written, failed;
  size_t notStarted = 0;
  // Sorts each item into one group. Interrupted ones are merely counted, and files of a kind that
  // is not convertible appear in no group, so the groups may add up to less than the number of
  // items.
  for (const TBatchItem& item : r.Items) {
    const std::u16string name = FromPath(item.Source.filename());
    if (item.Result.Converted())
      written.push_back(name);
    else if (item.Result.Reason == TReason::Interrupted)
      ++notStarted;
    else if (item.Result.Reason != TReason::NotConvertible)
      failed.push_back(name + u"：" + ReasonText(item.Result.Reason, item.Result.Detail));
  }
  // Shared by the written and the failed files. Eight lines give five names and "ほか3個のファイル";
  // exactly five give no closing line.
  auto list = [](const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (size_t i = 0; i < lines.size() && i < kListed; ++i) text += u"\r\n\u3000" + lines[i];
    if (lines.size() > kListed)
      text += u"\r\n\u3000ほか" + Num(lines.size() - kListed) + u"個のファイル";
    return text;
  };
  std::u16string text = r.Cancelled ? u"変換を中止しました。" : u"変換が終わりました。";
  text += ConvertStatusText(r);
  if (!written.empty())
    text += u"\r\n変換したファイル：" + Num(written.size()) + u"個" + list(written);
  if (notStarted > 0) text += u"\r\n中止したため変換しなかったファイル：" + Num(notStarted) + u"個";
  if (!failed.empty())
    text += u"\r\n変換できなかったファイル：" + Num(failed.size()) + u"個" + list(failed);
  return text;
}

std::u16string UnsupportedFilesMessage(const std::vector<std::u16string>& names) {
  if (names.empty()) return {};
  // A single file gets the fuller message that also names its extension; a list of files gets one
  // heading for them together.
  if (names.size() == 1) return UnsupportedExtMessage(names[0], GetLowerExt(names[0]));
  std::u16string text = u"次のファイルは拡張子（種類）の変換に対応していないため、変換しません。";
  for (size_t i = 0; i < names.size() && i < kMaxListedFailures; ++i)
    text += u"\r\n\u3000" + names[i];
  if (names.size() > kMaxListedFailures)
    text +=
        u"\r\n\u3000ほか" + IntToText(int64_t(names.size() - kMaxListedFailures)) + u"個のファイル";
  return text;
}

namespace {

// A size as a user reads it: bytes, or KB, MB, GB (of 1024) with one decimal.
std::u16string SizeText(uint64_t bytes) {
  // Below 1024 the exact number of bytes is shown, without a decimal.
  if (bytes < 1024) return Num(bytes) + u"バイト";
  const char16_t* units[] = {u" KB", u" MB", u" GB"};
  uint64_t unit = 1024;
  size_t u = 0;
  // Moves up a unit while the value fills the next one, and stops at the last entry of the table:
  // 5242880 bytes become MB, while 2 TB stay in GB as "2048.0 GB".
  while (u + 1 < std::size(units) && bytes >= unit * 1024) {
    unit *= 1024;
    ++u;
  }
  // Works in tenths with whole numbers; half a unit is added so that the division rounds. For 1536
  // bytes: (15360 + 512) / 1024 = 15, shown as "1.5 KB". A value just below the next unit can
  // round up to "1024.0 KB". bytes * 10 has to fit in 64 bits.
  const uint64_t tenths = (bytes * 10 + unit / 2) / unit;
  return Num(tenths / 10) + u"." + Num(tenths % 10) + units[u];
}

// A blank target font means that the text keeps the font it has, and the user is told so instead
// of seeing an empty name.
std::u16string FontOrKept(const std::u16string& font) {
  return IsBlankFont(font) ? std::u16string(u"（変更しない）") : font;
}

// Applies to the individual rules in RulesText. The line for everything else and the two switches
// follow in any case and do not count towards it.
constexpr size_t kMaxListedRules = 20;

// The rules in force: the mode, its fonts, and the two switches.
std::u16string RulesText(const TConvSettings& r) {
  // The digits for layer groups and layers, which are numbered 0 to F. The index is taken modulo
  // 16 wherever it is used, so it stays inside the string.
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text = u"変換の規則：";
  std::vector<std::u16string> lines;
  switch (r.Mode) {
    case TRuleMode::Pairs:
      text += u"フォントを個別に変換指定（上のものが優先）";
      // Pairs are listed in their stored order, since the upper one takes precedence, and
      // including those with a blank target: such a pair still decides for its source font. The
      // other modes skip blank entries, which set nothing.
      for (const TFontPair& pair : r.FontPairs)
        lines.push_back(
            (pair.Source.empty() ? std::u16string(u"（フォント名なし）") : pair.Source) + u" → " +
            FontOrKept(pair.Dest));
      break;
    case TRuleMode::Group:
      text += u"レイヤグループ毎に変換指定";
      for (size_t g = 0; g < r.FontGLay.size(); ++g)
        if (!IsBlankFont(r.FontGLay[g]))
          lines.push_back(u"レイヤグループ" + std::u16string(1, kHex[g % 16]) + u" → " +
                          r.FontGLay[g]);
      break;
    case TRuleMode::Layer:
      text += u"レイヤ毎に変換指定";
      // The index packs group and layer: 47 is group 47 / 16 = 2 and layer 47 % 16 = 15, shown as
      // "レイヤ2-F".
      for (size_t i = 0; i < r.FontLay.size(); ++i)
        if (!IsBlankFont(r.FontLay[i]))
          lines.push_back(u"レイヤ" + std::u16string(1, kHex[(i / 16) % 16]) + u"-" +
                          std::u16string(1, kHex[i % 16]) + u" → " + r.FontLay[i]);
      break;
    case TRuleMode::Colour:
      text += u"線色番号毎に変換指定";
      // Indexes 0 to 8 are the line colours 1 to 9; from 9 on the numbering starts again with the
      // sxf colours, so index 9 is "sxf1".
      for (size_t i = 0; i < r.FontCol.size(); ++i)
        if (!IsBlankFont(r.FontCol[i]))
          lines.push_back(u"線色" + (i < 9 ? Num(i + 1) : u"sxf" + Num(i - 8)) + u" → " +
                          r.FontCol[i]);
      break;
  }
  text += u"\r\n";
  // The rules were gathered first because the closing count and the "no fonts set" line both
  // depend on how many there are.
  for (size_t i = 0; i < lines.size() && i < kMaxListedRules; ++i)
    text += u"\u3000" + lines[i] + u"\r\n";
  if (lines.size() > kMaxListedRules)
    text += u"\u3000ほか" + Num(lines.size() - kMaxListedRules) + u"個の指定\r\n";
  // FontOther applies to the pairs mode alone. In the other modes text without a rule keeps its
  // font, and a mode without a single rule says so in a line of its own.
  if (r.Mode == TRuleMode::Pairs)
    text += u"\u3000上記以外 → " + FontOrKept(r.FontOther) + u"\r\n";
  else
    text += lines.empty() ? u"\u3000（フォントの指定はありません）\r\n"
                          : u"\u3000上記以外 → （変更しない）\r\n";
  // The first literal is wrapped in a string because the choice in parentheses is a plain pointer,
  // and two pointers cannot be added.
  text += std::u16string(u"\u3000寸法図形の寸法値のフォント：") +
          (r.Dimensions ? u"変更する" : u"変更しない") + u"\r\n";
  text += std::u16string(u"\u3000ブロック図形内のフォント：") +
          (r.Blocks ? u"変更する" : u"変更しない") + u"\r\n";
  return text;
}

}  // namespace

// The text shown before a conversion: warnings first, then the destination and amounts, the rules,
// the font changes, and last what cannot be converted. Optional lines appear when their count or
// flag is set, so a plain run stays short.
std::u16string PreviewText(const TConvertPreview& p, const std::u16string& profile) {
  std::u16string text;
  const std::u16string standard = u"プロファイル「" + profile + u"」の基準";
  // What will go wrong, or change what is there, first.
  if (p.LowSpace())
    text += u"※保存先の空き容量（" + SizeText(p.FreeBytes) +
            u"）が、書き込むファイルとバックアップの合計（" +
            SizeText(p.WriteBytes + p.BackupBytes) +
            u"）より少ないため、途中で書き込めなくなるおそれがあります。\r\n";
  // Existing files are counted here in the warnings because the user should see a replacement
  // before reading the rest.
  if (p.Replaced > 0)
    text += u"※保存先にある同じ名前のファイル" + Num(p.Replaced) +
            u"個を置き換えます（元のファイルは拡張子 .BAK のバックアップにします）。\r\n";
  // Needs a completed check against the standard: without one, BreakingTexts says nothing and
  // neither this warning nor the line of agreement further down is given.
  if (p.StandardChecked && p.BreakingTexts > 0) {
    std::u16string parts;
    if (p.FontNotAllowedTexts > 0)
      parts += u"許可されていないフォント " + Num(p.FontNotAllowedTexts) + u"個";
    // The separator depends on whether a part came before, so either part can stand alone in the
    // parentheses.
    if (p.ForbiddenTexts > 0)
      parts += (parts.empty() ? u"" : u"、") + (u"使えない文字 " + Num(p.ForbiddenTexts) + u"個");
    text += u"※変換後も" + standard + u"に合わない文字：" + Num(p.BreakingTexts) + u"個（" + parts +
            u"）\r\n";
  }
  text += u"保存先フォルダ：" + p.Dest + u"\r\n";
  text += u"変換するファイル：" + IntToText(int64_t(p.Files)) + u"個" +
          (p.WholeTree ? u"（サブフォルダを含む）" : u"") + u"\r\n";
  if (p.Unchanged > 0)
    text += u"\u3000うち変換済みで変わらないファイル：" + Num(p.Unchanged) +
            u"個（そのままにします）\r\n";
  text += u"書き込む量：" + SizeText(p.WriteBytes);
  // Backups come on top of the bytes written; the low-space warning above compares the sum of both
  // with the free space.
  if (p.BackupBytes > 0) text += u"（ほかにバックアップ " + SizeText(p.BackupBytes) + u"）";
  // The free space is a number worth showing just when it could be determined; an unknown one is
  // left out rather than shown as 0.
  if (p.SpaceKnown) text += u"、保存先の空き容量：" + SizeText(p.FreeBytes);
  text += u"\r\n";
  // 0 stands for "the version each file was read in" and gets no line.
  if (p.WriteVersion != 0) text += u"保存するバージョン：" + Num(p.WriteVersion) + u"\r\n";
  text += RulesText(p.Rules);
  if (p.Changes.empty()) {
    text += u"フォントを変える文字はありません。\r\n";
  } else {
    text += u"フォントの変更：\r\n";
    // An empty From is a text without a font name, a case of its own that must not look like a
    // missing value.
    for (const TFontChangeTotal& c : p.Changes)
      text += u"\u3000" + (c.From.empty() ? std::u16string(u"（フォント名なし）") : c.From) +
              u" → " + c.To + u"：" + IntToText(int64_t(c.Texts)) + u"個の文字（" +
              IntToText(int64_t(c.Files)) + u"個のファイル）\r\n";
  }
  // From here on the line breaks stand before each line instead of after it, so the text ends
  // without an empty line whichever of the following parts is present.
  text += u"フォントを変えない文字：" + IntToText(int64_t(p.KeptTexts)) + u"個";
  // The counterpart of the warning at the top: checked, and nothing breaks the standard.
  if (p.StandardChecked && p.BreakingTexts == 0)
    text += u"\r\n変換後はすべての文字が" + standard + u"に合います";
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

// The position in the array is the column's number, the same one WindowState keeps as SortColumn;
// changing the order would give saved states another meaning.
const std::array<std::u16string, kFileListColumns>& FileListCaptions() {
  static const std::array<std::u16string, kFileListColumns> captions = {
      u"ファイル名", u"種類", u"図面メモ", u"更新日時", u"サイズ", u"Ver."};
  return captions;
}

// The order is the file type's number, so entries must not be rearranged on their own. The
// assertion compares the constant with 6, not with the size of the list; both have to be changed
// when an entry is added.
const std::vector<std::u16string>& FileTypeItems() {
  static const std::vector<std::u16string> items = {
      u"すべてのファイル (*.*)",      u"Jw_cad ファイル (*.jw?)",
      u"Jw_cad 図面ファイル (*.jww)", u"Jw_cad 図形ファイル (*.jws)",
      u"JW_CAD 図面ファイル (*.jwc)", u"JW_CAD 図形ファイル (*.jwk)",
  };
  static_assert(kFileTypeCount == 6);
  return items;
}

std::u16string ViolationsTabText(bool after, size_t count) {
  return (after ? u"基準に合わない文字（変換後）：" : u"基準に合わない文字（変換前）：") +
         Num(count) + u"個";
}

// The summary in parts, each a text with a flag that is set when the part reports something wrong:
// files not read, fonts missing, or text that breaks the standard. AuditSummaryText joins the same
// parts, so both give the same words.
std::vector<TSummaryPart> AuditSummaryParts(const TAudit& audit, const std::u16string& profile) {
  std::vector<TSummaryPart> parts;
  const size_t failed = audit.FailedFiles();
  std::u16string files = u"ファイル：" + Num(audit.Files.size()) + u"個";
  if (failed > 0) files += u"（うち読み込めなかったファイル " + Num(failed) + u"個）";
  parts.push_back({files, failed > 0});
  parts.push_back({u"文字：" + IntToText(audit.Texts()) + u"個", false});
  std::u16string fonts = u"フォント：" + Num(audit.Fonts.size()) + u"個";
  // The number of missing fonts is mentioned only if the installed fonts are known; otherwise a 0
  // would claim that none is missing.
  if (audit.InstalledKnown) fonts += u"（未インストール " + Num(audit.MissingFonts()) + u"個）";
  parts.push_back({fonts, audit.MissingFonts() > 0});
  if (audit.Checked) {
    std::u16string check = u"プロファイル「" + profile + u"」の基準に合わない文字：" +
                           Num(audit.Before.size()) + u"個";
    if (audit.CheckedAfter) check += u"（変換後 " + Num(audit.After.size()) + u"個）";
    // Text that breaks the standard before or after the conversion sets the flag, but the count
    // after it matters only if that check was made.
    parts.push_back({check, !audit.Before.empty() || (audit.CheckedAfter && !audit.After.empty())});
  }
  return parts;
}

std::u16string AuditSummaryText(const TAudit& audit, const std::u16string& profile) {
  std::u16string text;
  for (const TSummaryPart& part : AuditSummaryParts(audit, profile))
    text += (text.empty() ? u"" : u"\u3000") + part.Text;
  return text;
}

std::u16string InstalledText(const TAudit& audit, const TAuditFont& font) {
  // font.Missing means something only once the installed fonts are known, hence the order of the
  // two tests.
  if (!audit.InstalledKnown) return u"不明";
  return font.Missing ? kFontNotInstalled : u"済";
}

std::u16string FontFilesTip(const TAudit& audit, const TAuditFont& font,
                            const std::filesystem::path& base) {
  constexpr size_t kMaxListed = 30;
  std::u16string tip = u"このフォントを使うファイル：" + Num(font.Files.size()) + u"個";
  // font.Files holds indexes into audit.Files, so the font has to come from this very audit.
  for (size_t k = 0; k < font.Files.size() && k < kMaxListed; ++k) {
    const std::filesystem::path& file = audit.Files[font.Files[k]].Path;
    // Paths are shortened by their text alone, without touching the disk: with the base /a,
    // /a/b/c.jww is shown as b/c.jww. The result is empty when no relative path exists, as between
    // two drives, and the full path is shown then.
    const std::filesystem::path shown = base.empty() ? file : file.lexically_relative(base);
    tip += u"\n" + FromPath(shown.empty() ? file : shown);
  }
  if (font.Files.size() > kMaxListed)
    tip += u"\nほか" + Num(font.Files.size() - kMaxListed) + u"個のファイル";
  return tip;
}

std::u16string ViolationPlaceText(const TViolation& v) {
  static const char16_t* const kWords[] = {u"文字", u"寸法", u"ブロック内の文字",
                                           u"ブロック内の寸法"};
  std::u16string where = Pick(kWords, v.Place);
  // Relies on the order of the places: the two inside blocks come last, from kCountBlockMoji on,
  // and they alone have a block's name to add.
  if (v.Place >= kCountBlockMoji) where += u"（" + v.Block + u"）";
  return where;
}

std::u16string ViolationRuleText(const TViolation& v) {
  std::u16string rule;
  if (v.FontNotAllowed) rule = u"許可されていないフォント";
  // 0 means that no forbidden character was found. A text can break both rules; the two are then
  // joined with "、".
  if (v.Forbidden != 0) {
    char code[16];
    // At least four digits, more for characters beyond U+FFFF. Even eight digits with the prefix
    // and the final zero take 11 of the 16 bytes.
    std::snprintf(code, sizeof code, "U+%04X", unsigned(v.Forbidden));
    std::u16string ch;
    if (v.Forbidden < 0x10000) {
      ch = char16_t(v.Forbidden);
    } else {
      // Splits a character beyond U+FFFF into its UTF-16 surrogate pair. U+20BB7 less 0x10000 is
      // 0x10BB7; its upper bits 0x42 give D842, its lower ten bits 0x3B7 give DFB7.
      const char32_t c = v.Forbidden - 0x10000;
      ch = {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
    }
    rule +=
        (rule.empty() ? u"" : u"、") + (u"使えない文字「" + ch + u"」（" + FromUtf8(code) + u"）");
  }
  return rule;
}

std::u16string ReportSavedText(const std::filesystem::path& file) {
  return u"報告を保存しました：" + FromPath(file);
}

std::u16string ReportNotSavedMessage(const std::filesystem::path& file,
                                     const std::error_code& error) {
  return u"報告を保存できませんでした。\n" + FromPath(file) + u"\n" + ErrorText(error);
}

std::u16string FontReportFaultText(const TFileFonts& file) {
  const TResult& r = file.Result;
  // "読み込めません" would only repeat the words before it: the system's reason alone.
  std::u16string why = r.Reason == TReason::Unreadable ? DetailText(r.Detail) : std::u16string();
  // For other reasons, and when an unreadable file has no detail, the reason's words with their
  // detail are used, so the line never ends after its colon for lack of them.
  if (why.empty()) why = ReasonText(r.Reason, r.Detail);
  // Fonts already found mean that reading got part of the way: what is listed holds, and the
  // message speaks of the rest of the file.
  return (file.Fonts.empty() ? u"※読み込めませんでした："
                             : u"※ここから先は読み込めませんでした：") +
         why;
}

std::u16string ThumbnailFaultText(const TResult& r) {
  // As the font report says it: the system's reason alone where the words would repeat.
  std::u16string why = r.Reason == TReason::Unreadable ? DetailText(r.Detail) : std::u16string();
  if (why.empty()) why = ReasonText(r.Reason, r.Detail);
  return std::u16string(kThumbnailUnreadable) + u"：" + why;
}

std::u16string ListFoundText(size_t count) {
  return u"ファイル検索しました（ファイル数：" + IntToText(int64_t(count)) + u"）";
}

namespace {

// One set of words for two places: OpenMessage shows them in a box, OpenStatus in the status line.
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
  // A refusal without the Message flag gives an empty text here but still appears through
  // OpenStatus.
  return action.Message ? OpenRefusalText(action.Refusal) : std::u16string();
}

std::u16string OpenStatus(const TOpenAction& action) {
  if (action.Open) return u"ファイル「" + FromPath(action.Path) + u"」";
  return OpenRefusalText(action.Refusal);
}

// The versions on offer, 0 (as read) first and then the newest down to the oldest. LoadWindowState
// accepts a saved version only if it is in this list, so removing one sends states that hold it
// back to 0.
const std::vector<int>& WriteVersionChoices() {
  static const std::vector<int> versions = {0, 700, 600, 420, 351, 300, 230};
  return versions;
}

std::u16string WriteVersionText(int version) {
  if (version == 0) return u"読み込んだバージョンのまま";
  return u"バージョン " + IntToText(version);
}

std::u16string ResumeQuestion(size_t skips, size_t files) {
  std::u16string text =
      u"前回の変換の続きから行いますか？\r\n\r\n保存先フォルダの変換の記録によると、" + Num(files) +
      u"個のファイルのうち" + Num(skips) + u"個は前回の変換で変換済みで、その後変わっていません。";
  // The counts are unsigned, so the guard keeps the subtraction from wrapping: 10 files with 7
  // skips leave 3, and more skips than files give 0.
  text +=
      u"\r\n「はい」：残りの" + Num(files >= skips ? files - skips : 0) + u"個だけを変換します。";
  text += u"\r\n「いいえ」：すべてのファイルを変換します。";
  return text;
}

TRestoreCounts CountRestore(const TRestoreResult& r) {
  TRestoreCounts c;
  for (const TRestoreItem& item : r.Items) {
    switch (item.Action) {
      case TRestoreAction::Restored:
        ++c.Restored;
        break;
      case TRestoreAction::Removed:
        ++c.Removed;
        break;
      case TRestoreAction::Failed:
        ++c.Failed;
        break;
      // The various reasons for leaving a file alone are counted together, and so is an action
      // added later; RestoreReasonText tells them apart.
      default:
        ++c.Left;
    }
  }
  return c;
}

std::u16string RestoreRefusalMessage(const TRestoreResult& r) {
  switch (r.Refusal) {
    case TRestoreRefusal::None:
      return {};
    case TRestoreRefusal::LogRefused:
      // No log at all is the ordinary case of a folder without an earlier conversion, so it gets a
      // plain sentence instead of a fault. Comparing with std::errc matches the meaning of the
      // error, whichever category the code comes from.
      if (r.Fault.Problem == TLogFault::TProblem::Unreadable &&
          r.Fault.Error == std::errc::no_such_file_or_directory)
        return u"保存先フォルダには元に戻せる変換の記録（ログ）がありません。\r\n" +
               FromPath(r.Folder);
      return u"前回の変換の記録（ログ）を使えないため、元に戻せません。\r\n" +
             LogFaultText(r.Fault);
    case TRestoreRefusal::NotConvertLog:
      return u"この記録（ログ）は元に戻した記録で、変換の記録ではありません。";
    case TRestoreRefusal::NoFolder:
      return u"記録（ログ）が書かれたフォルダが見つからないため、元に戻せません（フォルダが移動"
             u"されたか、置き換えられています）。\r\n" +
             FromPath(r.Folder);
    case TRestoreRefusal::FolderBusy:
      return DestBusyMessage(FromPath(r.Folder));
    case TRestoreRefusal::FolderLock:
      return u"保存先フォルダを使用できません。\r\n" + FromPath(r.Folder) + u"\r\n" +
             ErrorWords(r.Error);
    case TRestoreRefusal::LogFailed:
      return u"元に戻した記録（ログ）を作れないため、元に戻せません。\r\n" + FromPath(r.Log) +
             u"\r\n" + ErrorWords(r.Error);
  }
  return {};
}

// Takes the result of a dry run, whose actions are what a real run would do; the counts are
// therefore announced as intentions.
std::u16string RestoreQuestion(const TRestoreResult& dry, const std::filesystem::path& log) {
  const TRestoreCounts c = CountRestore(dry);
  std::u16string text = u"前回の変換を元に戻しますか？\r\n\r\n保存先フォルダ：" +
                        FromPath(dry.Folder) + u"\r\n変換の記録：" + FromPath(log.filename());
  text += u"\r\n\r\nバックアップから元に戻すファイル：" + Num(c.Restored) + u"個";
  text += u"\r\n削除するファイル（前回の変換で新しく作られたもの）：" + Num(c.Removed) + u"個";
  if (c.Left > 0)
    text += u"\r\nそのままにするファイル（変換の後に変更されたものなど）：" + Num(c.Left) + u"個";
  // A conversion that broke off has a log that ends early, so files beyond its last record are not
  // covered; the user learns this before agreeing.
  if (dry.Incomplete)
    text += u"\r\n※前回の変換は途中で終わっています。記録された分だけを元に戻します。";
  text += u"\r\n\r\n元に戻したファイルのバックアップと、元に戻した記録は保存先フォルダに残ります。";
  return text;
}

std::u16string RestoreNothingMessage(const TRestoreResult& dry) {
  std::u16string text = u"前回の変換で元に戻せるファイルはありません。";
  // Files left alone are mentioned only if there are some, with a pointer to the list, where each
  // has its reason.
  if (const size_t left = CountRestore(dry).Left; left > 0)
    text += u"\r\n" + Num(left) + u"個のファイルはそのままにします（理由は一覧をご覧下さい）。";
  return text;
}

std::u16string RestoreStatusText(const TRestoreResult& r, bool dryRun) {
  const TRestoreCounts c = CountRestore(r);
  // The same counts in two tenses: what a dry run would do, or what was done. Files left and
  // failed are added when there are some, and the full stop comes last so that the sentence closes
  // either way.
  std::u16string text =
      dryRun
          ? u"元に戻す内容：戻す" + Num(c.Restored) + u"個、削除する" + Num(c.Removed) + u"個"
          : u"元に戻しました：戻した" + Num(c.Restored) + u"個、削除した" + Num(c.Removed) + u"個";
  if (c.Left > 0) text += u"、そのまま" + Num(c.Left) + u"個";
  if (c.Failed > 0) text += u"、失敗" + Num(c.Failed) + u"個";
  return text + u"。";
}

std::u16string RestoreActionText(TRestoreAction action, bool dryRun) {
  switch (action) {
    case TRestoreAction::Restored:
      return dryRun ? u"バックアップから戻す" : u"元に戻しました";
    case TRestoreAction::Removed:
      return dryRun ? u"削除する" : u"削除しました";
    case TRestoreAction::Failed:
      return u"失敗";
    // Groups the remaining actions exactly as CountRestore does, so the lines of the list agree
    // with the count of files left.
    default:
      return u"そのまま";
  }
}

std::u16string RestoreReasonText(TRestoreAction action) {
  switch (action) {
    // A file restored or removed needs no explanation; the empty text leaves its reason blank.
    case TRestoreAction::Restored:
    case TRestoreAction::Removed:
      return {};
    case TRestoreAction::LeftChanged:
      return u"変換の後に変更されています";
    case TRestoreAction::LeftMissing:
      return u"ファイルがありません";
    case TRestoreAction::BackupMissing:
      return u"変換前の内容を持つバックアップがありません";
    case TRestoreAction::NotPlain:
      return u"リンクか、通常のファイルではありません";
    case TRestoreAction::NoDigest:
      return u"記録に変換後の内容がありません";
    case TRestoreAction::Failed:
      return u"元に戻せませんでした";
  }
  return {};
}

std::u16string LogFaultText(const TLogFault& f) {
  using TProblem = TLogFault::TProblem;
  // Line and field are worded ahead of the switch for the cases that point to a place. Problems of
  // the file as a whole, such as its size, do not use them.
  const std::u16string line = Num(f.Line) + u"行目";
  const std::u16string field = u"「" + FromUtf8(f.Field) + u"」";
  switch (f.Problem) {
    case TProblem::None:
      return {};
    case TProblem::Unreadable:
      return u"ファイルを読み込めません（" + ErrorWords(f.Error) + u"）";
    case TProblem::TooLarge:
      return u"変換の記録としては大きすぎます";
    case TProblem::Empty:
      return u"記録が一行もありません";
    case TProblem::NotJson:
      return line + u"が変換の記録の形式ではありません";
    case TProblem::NotLog:
      return u"このプログラムの変換の記録（ログ）ではありません";
    case TProblem::Field:
      return line + u"の" + field + u"がないか、正しい値ではありません";
    case TProblem::UnknownField:
      return line + u"に変換の記録にない項目" + field + u"があります";
    case TProblem::UnsafePath:
      return line + u"の" + field + u"がフォルダの中を指していません";
    case TProblem::Contradiction:
      return line + u"の" + field + u"がそれまでの記録と食い違っています";
    case TProblem::AfterSummary:
      return line + u"が記録の終わりの行の後にあります";
  }
  return {};
}

std::u16string LogRefusedMessage(const std::filesystem::path& file, const TLogFault& fault) {
  return u"変換の履歴（ログ）を開けません。\r\n" + FromPath(file) + u"\r\n" + LogFaultText(fault);
}

std::u16string LogSummaryText(const std::filesystem::path& file, const TRunLog& log) {
  const TLogHeader& h = log.Header;
  std::u16string text = FromPath(file.filename()) + u"：";
  text += h.Kind == TLogKind::Restore ? u"元に戻した記録" : u"変換の記録";
  // substr takes what there is, so a shorter text is kept whole; the length test below keeps the
  // access to position 10 inside the string. The T between day and time becomes a space.
  std::string start = h.Start.substr(0, 19);  // to the second, without the zone
  if (start.size() > 10 && start[10] == 'T') start[10] = ' ';
  text += u"（開始 " + FromUtf8(start) + u"、";
  // The two kinds of log keep their records in different lists, so the count has to follow the
  // kind.
  text += Num(h.Kind == TLogKind::Restore ? log.Restores.size() : log.Files.size()) + u"個）";
  // A log without its closing summary belongs to a run that broke off. This test must come first,
  // since Cancelled is read from the summary.
  if (!log.Summary)
    text += u"　※途中で終わっています";
  else if (log.Summary->Cancelled)
    text += u"　※中止されました";
  // Independent of the notes above: a broken-off log may also have lost part of its last line, and
  // both are then shown.
  if (log.Torn) text += u"　※最後の行が欠けています";
  return text;
}

std::u16string LogFileNote(const TLogFile& file) {
  // Decides first if both flags are set: a file skipped as already converted was not converted
  // again, while the other note speaks of a result that matched.
  if (file.UpToDate) return u"前回の変換で変換済みのため、変換しませんでした";
  if (file.Unchanged) return u"保存先のファイルが変換後と同じため、そのままにしました";
  return {};
}

std::u16string PreviewChangesText(const TFontTally& fonts) {
  std::vector<const TFontChange*> changes;
  size_t texts = 0;
  // Changes that touch no text are dropped here, so they neither appear in the list nor keep the
  // "nothing changes" answer from being given. The pointers refer into fonts.Changes, which stays
  // as it is for the length of the call.
  for (const TFontChange& c : fonts.Changes)
    if (c.Texts > 0) {
      changes.push_back(&c);
      texts += c.Texts;
    }
  if (changes.empty()) return u"書体の変わる文字はありません";
  // The largest changes come first; the stable sort keeps equal counts in the order of the tally.
  // With A → B for 3 texts and C → D for 5, the text announces 8 and lists C → D before A → B.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const TFontChange* a, const TFontChange* b) { return a->Texts > b->Texts; });
  std::u16string text = Num(texts) + u"個の文字の書体が変わります（";
  for (size_t i = 0; i < changes.size(); ++i) {
    const TFontChange& c = *changes[i];
    if (i > 0) text += u"、";
    text += (c.From.empty() ? std::u16string(u"（フォント名なし）") : c.From) + u" → " + c.To +
            u"：" + Num(c.Texts) + u"個";
  }
  return text + u"）";
}

std::u16string PreviewFailureText(const TResult& result) {
  if (result.Ok()) return {};
  // Tested ahead of the general wording because the user is helped more by the kinds that can be
  // shown than by "cannot be converted".
  if (result.Reason == TReason::NotConvertible)
    return u"この種類のファイルは表示できません（表示できるのはJWW図面ファイルとJWS図形ファイル"
           u"です）";
  return u"表示できません：" + ReasonText(result.Reason, result.Detail);
}

std::u16string ProfileFaultText(const TProfileFault& f) {
  using TProblem = TProfileFault::TProblem;
  std::u16string what;
  switch (f.Problem) {
    // Faults of the file as a whole return at once; the others only set what, and the place in the
    // file is added after the switch.
    case TProblem::Unreadable:
      return u"ファイルを読み込めません（" + ErrorText(f.Error) + u"）";
    case TProblem::TooLarge:
      return u"ファイルが大きすぎます（1MBまで）";
    case TProblem::Syntax:
      what = u"JSONの書き方が正しくありません";
      break;
    case TProblem::NotProfile:
      what = u"Zumelto のプロファイルではありません（\"zumelto_profile\" の番号がありません）";
      break;
    case TProblem::NewerVersion:
      what = u"新しいバージョンの Zumelto で作られたプロファイルです（版 " + f.Text + u"）";
      break;
    case TProblem::UnknownKey:
      what = u"知らない項目です";
      break;
    case TProblem::DuplicateKey:
      what = u"同じ項目が二度あります";
      break;
    case TProblem::WrongType:
      what = u"値の種類が違います";
      break;
    case TProblem::UnknownMode:
      what = u"変換方法は pairs, group, layer, color のどれかです";
      break;
    case TProblem::BadIndex:
      what = u"レイヤグループ・レイヤ・線色の番号が正しくありません";
      break;
    case TProblem::BadSource:
      what = u"この名前は変換元フォントにできません";
      break;
    case TProblem::DuplicatePair:
      what = u"同じ変換元フォントが二度あります";
      break;
    case TProblem::BadVersion:
      what = u"保存するバージョンは 0 か 220～700 です";
      break;
    case TProblem::BadRange:
      what = u"使えない文字は1文字か「A-B」の範囲で書きます";
      break;
    case TProblem::BadVertical:
      what = u"縦書きフォントの名前は「@」で始まります";
      break;
    case TProblem::MappingLine:
      what = u"「変換元;変換先」の行ではありません";
      break;
  }
  std::u16string where;
  if (f.Line > 0) where += IntToText(int64_t(f.Line)) + u"行目";
  if (!f.Key.empty()) where += (where.empty() ? u"" : u"、") + FromUtf8(f.Key);
  if (!where.empty()) what = where + u"：" + what;
  // The offending text follows in parentheses, except for a newer version, whose sentence already
  // contains it.
  if (!f.Text.empty() && f.Problem != TProblem::NewerVersion) what += u"（" + f.Text + u"）";
  return what;
}

std::u16string ProfileRefusedMessage(const std::filesystem::path& file,
                                     const TProfileFault& fault) {
  // Says outright that the settings are unchanged, so a caller must not have applied any part of
  // the profile when it shows this.
  return u"プロファイルを読み込めませんでした。変換設定は変わっていません。\n" +
         FromPath(file.filename()) + u"\n" + ProfileFaultText(fault);
}

std::u16string ProfileInUseText(const std::u16string& name, bool changed) {
  return u"プロファイル：" + name + (changed ? u"（変更あり）" : u"");
}

std::u16string ProfileNotSavedMessage(const std::filesystem::path& file,
                                      const std::error_code& error) {
  return u"プロファイルを保存できませんでした。\n" + FromPath(file) + u"\n" + ErrorText(error);
}

}  // namespace zumelto
