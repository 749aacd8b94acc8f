// The window's words for the facts the core returns: Japanese throughout, the facts
// (sections, bytes, counts, names, the system's reason in its Japanese words) all there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "app/wording.h"
#include "convert/result.h"
#include "util/encoding.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

// Whether text holds an ASCII letter outside the names and system texts put into it.
bool HasEnglish(std::u16string text, const std::vector<std::u16string>& allowed) {
  for (const std::u16string& a : allowed)
    for (size_t at; !a.empty() && (at = text.find(a)) != std::u16string::npos;)
      text.erase(at, a.size());
  for (char16_t c : text)
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  return false;
}

TDamage Damage(TDamage::TStop stop, TSection section, uint64_t at, uint64_t size) {
  TDamage d;
  d.Stop = stop;
  d.Section = section;
  d.At = at;
  d.Size = size;
  return d;
}

TEST(Wording, FaultsInJapaneseWithTheirFacts) {
  TDamage tooMany = Damage(TDamage::TStop::Ends, TSection::Entities, 14472, 54726);
  tooMany.Cause = TDamage::TCause::TooMany;
  tooMany.Announced = 2539;
  tooMany.Left = 40254;
  TDamage cut = Damage(TDamage::TStop::Ends, TSection::Header, 0, 0);
  cut.Located = false;
  TDamage alien = Damage(TDamage::TStop::Breaks, TSection::Defs, 300, 900);
  alien.Cause = TDamage::TCause::NotEntityClass;
  TFormatFault version{TFormatFault::TCheck::Version, {}, 0, 10000, 220, 700};
  TFormatFault shortFile{TFormatFault::TCheck::TooShort, u"JwwData.", 3, 0, 0, 0};
  const TImageFault images{TImageFault::TProblem::NeedVersion700, 2, 600, 0, {}, 0, 0};
  const TImageFault partial{TImageFault::TProblem::Incomplete, 0, 0, 1, u"site.bmp", 900, 3};
  const TSettingsFault line{TSettingsFault::TProblem::NotSwitch, 27, 0, u"7", 0};
  const std::error_code full = std::make_error_code(std::errc::no_space_on_device);
  const std::u16string fullText = u"ディスクの空き容量が足りません";

  struct Case {
    TReason reason;
    TDetail detail;
    std::u16string expected;
    std::vector<std::u16string> allowed;  // names and system texts inside it
  } cases[] = {
      {TReason::Damaged,
       tooMany,
       u"ファイルが壊れています（図形データの途中でファイルが終わっています、14472バイト目／全"
       u"54726バイト：図形が2539個あるとされていますが、残りの40254バイトには収まりません）",
       {}},
      {TReason::Damaged,
       cut,
       u"ファイルが壊れています（ヘッダーの途中でファイルが終わっています）",
       {}},
      {TReason::Damaged,
       alien,
       u"ファイルが壊れています（ブロック定義の内容が正しくありません、300バイト目／全900バイト："
       u"図形でないクラスのオブジェクトがあります）",
       {}},
      // The format check says nothing more than the reason does.
      {TReason::NotDrawing,
       version,
       u"対応するバージョンの図面ファイルではありません（バージョン10000は対応している220～700の"
       u"外です）",
       {}},
      {TReason::NotDrawing,
       shortFile,
       u"対応するバージョンの図面ファイルではありません（ファイルが3バイトしかなく、識別子"
       u"「JwwData.」に足りません）",
       {u"JwwData."}},
      {TReason::ImageNotCarried,
       images,
       u"画像を書き出せません（画像2個はバージョン700でしか保存できず、バージョン600では保存"
       u"できません）",
       {}},
      {TReason::ImageNotCarried,
       partial,
       u"画像を書き出せません（画像1（「site.bmp」、900バイト）のデータが3バイトしかありません）",
       {u"site.bmp"}},
      {TReason::BackupFailed,
       TFileIssue{TFileIssue::TIssue::NotRenamed, "plan.BK1", full},
       u"バックアップを作れません（バックアップ「plan.BK1」の名前を変えられません：" + fullText +
           u"）",
       {u"plan.BK1"}},
      {TReason::BackupConflict,
       TFileIssue{TFileIssue::TIssue::BackupOfFigure, "plan.BAK", {}},
       u"残すべきバックアップを上書きすることになります（「plan.BAK」は図形ファイルのバックアップ"
       u"のため、残します）",
       {u"plan.BAK"}},
      {TReason::NotSettings,
       line,
       u"設定ファイルではありません（27行目「7」：0か1ではありません）",
       {}},
      {TReason::WriteFailed, full, u"書き込めません（" + fullText + u"）", {}},
      {TReason::OutOfMemory, {}, u"メモリが足りません", {}},
  };
  for (const Case& c : cases) {
    const std::u16string text = ReasonText(c.reason, c.detail);
    EXPECT_EQ(ToUtf8(text), ToUtf8(c.expected));
    EXPECT_FALSE(HasEnglish(text, c.allowed)) << ToUtf8(text);
  }
}

TEST(Wording, RefusalsOfTheDestination) {
  TBatchRefusal busy;
  busy.Code = TRefusal::DestBusy;
  busy.Folder = "/data/out";
  EXPECT_EQ(ToUtf8(RefusalMessage(busy)),
            "保存先フォルダには別の変換が書き込み中です。\r\n/data/out");
  TBatchRefusal locked;
  locked.Code = TRefusal::DestLock;
  locked.Error = std::make_error_code(std::errc::permission_denied);
  EXPECT_EQ(RefusalMessage(locked),
            u"保存先フォルダを使用できません。\r\nアクセスが拒否されました");
  EXPECT_EQ(RefusalMessage(TBatchRefusal{}), u"");
}

// A thumbnail that cannot be shown says why: the system's reason alone for a file that
// cannot be read (its words would only repeat), the reason with its facts otherwise.
TEST(Wording, ThumbnailsThatCannotBeShown) {
  TDamage cut;
  cut.Stop = TDamage::TStop::Ends;
  cut.Section = TSection::Header;
  cut.Located = false;
  const TResult damaged(TReason::Damaged, cut);
  EXPECT_EQ(ThumbnailFaultText(damaged), u"表示できません：" + ReasonText(damaged.Reason, cut));
  EXPECT_EQ(ThumbnailFaultText(
                TResult(TReason::Unreadable, std::make_error_code(std::errc::permission_denied))),
            u"表示できません：アクセスが拒否されました");
  EXPECT_EQ(ThumbnailFaultText(TResult(TReason::OutOfMemory)),
            u"表示できません：メモリが足りません");
}

// Every way a run log can be refused, and every restore's refusal and outcome, has words
// of its own, in Japanese, with the line and the field where the log names them.
TEST(Wording, RunLogsAndRestoresInJapanese) {
  using TProblem = TLogFault::TProblem;
  const std::error_code gone = std::make_error_code(std::errc::no_such_file_or_directory);
  struct Case {
    TProblem problem;
    bool line;  // the words name the line and the field
  } faults[] = {
      {TProblem::Unreadable, false},   {TProblem::TooLarge, false},
      {TProblem::Empty, false},        {TProblem::NotJson, false},
      {TProblem::NotLog, false},       {TProblem::Field, true},
      {TProblem::UnknownField, true},  {TProblem::UnsafePath, true},
      {TProblem::Contradiction, true}, {TProblem::AfterSummary, false},
  };
  std::vector<std::u16string> seen;
  for (const Case& c : faults) {
    TLogFault f;
    f.Problem = c.problem;
    f.Line = 37;
    f.Field = "target";
    f.Error = gone;
    const std::u16string text = LogFaultText(f);
    SCOPED_TRACE(ToUtf8(text));
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(HasEnglish(text, {u"target"}));
    if (c.line) {
      EXPECT_NE(text.find(u"37行目"), std::u16string::npos);
      EXPECT_NE(text.find(u"「target」"), std::u16string::npos);
    }
    EXPECT_EQ(std::find(seen.begin(), seen.end(), text), seen.end()) << "words of its own";
    seen.push_back(text);
  }
  EXPECT_EQ(LogFaultText({}), u"");

  TRestoreResult r;
  r.Folder = ToPath(u"/data/out");
  for (TRestoreRefusal refusal :
       {TRestoreRefusal::LogRefused, TRestoreRefusal::NotConvertLog, TRestoreRefusal::NoFolder,
        TRestoreRefusal::FolderBusy, TRestoreRefusal::FolderLock, TRestoreRefusal::LogFailed}) {
    r.Refusal = refusal;
    r.Fault.Problem = TProblem::NotLog;
    r.Error = gone;
    const std::u16string text = RestoreRefusalMessage(r);
    SCOPED_TRACE(ToUtf8(text));
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(HasEnglish(text, {u"/data/out"}));
  }
  r.Refusal = TRestoreRefusal::LogRefused;
  r.Fault = {TProblem::Unreadable, 0, {}, gone};
  EXPECT_EQ(RestoreRefusalMessage(r),
            u"保存先フォルダには元に戻せる変換の記録（ログ）がありません。\r\n/data/out");
  r.Refusal = TRestoreRefusal::None;
  EXPECT_EQ(RestoreRefusalMessage(r), u"");

  // The question counts what the dry run would do.
  for (TRestoreAction a :
       {TRestoreAction::Restored, TRestoreAction::Restored, TRestoreAction::Removed,
        TRestoreAction::LeftChanged, TRestoreAction::BackupMissing}) {
    TRestoreItem item;
    item.Action = a;
    r.Items.push_back(item);
  }
  const std::u16string question = RestoreQuestion(r, ToPath(u"/data/out/zumelto-1.log.jsonl"));
  EXPECT_NE(question.find(u"バックアップから元に戻すファイル：2個"), std::u16string::npos);
  EXPECT_NE(question.find(u"削除するファイル（前回の変換で新しく作られたもの）：1個"),
            std::u16string::npos);
  EXPECT_NE(question.find(u"そのままにするファイル（変換の後に変更されたものなど）：2個"),
            std::u16string::npos);
  EXPECT_EQ(RestoreStatusText(r, false), u"元に戻しました：戻した2個、削除した1個、そのまま2個。");
  for (TRestoreAction a :
       {TRestoreAction::LeftChanged, TRestoreAction::LeftMissing, TRestoreAction::BackupMissing,
        TRestoreAction::NotPlain, TRestoreAction::NoDigest, TRestoreAction::Failed})
    EXPECT_FALSE(RestoreReasonText(a).empty()) << int(a);
  EXPECT_EQ(ResumeQuestion(1, 3).substr(0, 16), u"前回の変換の続きから行いますか？");
}

// The line under the preview's picture: the texts that change, most first, and why a file
// shows nothing.
TEST(Wording, PreviewLines) {
  struct Case {
    std::vector<TFontChange> changes;
    std::u16string expected;
  } cases[] = {
      {{{u"ＭＳ 明朝", u"ＭＳ ゴシック", 3}},
       u"3個の文字の書体が変わります（ＭＳ 明朝 → ＭＳ ゴシック：3個）"},
      // Most first; a change that counted no text (met, then kept) is not one.
      {{{u"Tahoma", u"ＭＳ ゴシック", 2}, {u"ＭＳ 明朝", u"游明朝", 0}, {u"", u"メイリオ", 5}},
       u"7個の文字の書体が変わります（（フォント名なし） → メイリオ：5個、Tahoma → ＭＳ "
       u"ゴシック：2個）"},
      {{{u"ＭＳ 明朝", u"游明朝", 0}}, u"書体の変わる文字はありません"},
      {{}, u"書体の変わる文字はありません"},
  };
  for (const Case& c : cases) {
    TFontTally tally;
    tally.Changes = c.changes;
    tally.Kept = 4;
    EXPECT_EQ(ToUtf8(PreviewChangesText(tally)), ToUtf8(c.expected));
  }

  TDamage cut = Damage(TDamage::TStop::Ends, TSection::Entities, 200, 900);
  const std::error_code denied = std::make_error_code(std::errc::permission_denied);
  struct Failure {
    TResult result;
    std::u16string expected;
  } failures[] = {
      {{TReason::NotConvertible, {}},
       u"この種類のファイルは表示できません（表示できるのはJWW図面ファイルとJWS図形ファイルで"
       u"す）"},
      {{TReason::Damaged, cut},
       u"表示できません：ファイルが壊れています（図形データの途中でファイルが終わっています、"
       u"200バイト目／全900バイト）"},
      {{TReason::Unreadable, denied},
       u"表示できません：" + ReasonText(TReason::Unreadable, denied)},
      {{TReason::OutOfMemory, {}}, u"表示できません：メモリが足りません"},
      {{}, u""},
  };
  for (const Failure& f : failures) {
    const std::u16string text = PreviewFailureText(f.result);
    EXPECT_EQ(ToUtf8(text), ToUtf8(f.expected));
    EXPECT_FALSE(HasEnglish(text, {u"JWW", u"JWS"})) << ToUtf8(text);
  }
}

// With a profile, the confirmation tells how many texts would still break its standard,
// among the warnings, or that none would; without one it says nothing of it.
TEST(Wording, TheConfirmationChecksTheProfile) {
  struct Case {
    bool checked;
    size_t breaking, font, forbidden;
    std::u16string line;  // the line that says it; empty: none
    bool warning;
  } cases[] = {
      {true, 12, 10, 2,
       u"※変換後もプロファイル「事務所標準」の基準に合わない文字：12個（許可されていないフォント "
       u"10個、使えない文字 2個）",
       true},
      {true, 3, 3, 0,
       u"※変換後もプロファイル「事務所標準」の基準に合わない文字：3個（許可されていないフォント "
       u"3個）",
       true},
      {true, 2, 1, 2,
       u"※変換後もプロファイル「事務所標準」の基準に合わない文字：2個（許可されていないフォント "
       u"1個、使えない文字 2個）",
       true},
      {true, 1, 0, 1,
       u"※変換後もプロファイル「事務所標準」の基準に合わない文字：1個（使えない文字 1個）", true},
      {true, 0, 0, 0, u"変換後はすべての文字がプロファイル「事務所標準」の基準に合います", false},
      {false, 0, 0, 0, u"", false},
  };
  for (const Case& c : cases) {
    TConvertPreview p;
    p.Dest = u"/図面/保存先";
    p.Files = 4;
    p.Replaced = 1;
    p.StandardChecked = c.checked;
    p.BreakingTexts = c.breaking;
    p.FontNotAllowedTexts = c.font;
    p.ForbiddenTexts = c.forbidden;
    const std::u16string text = PreviewText(p, u"事務所標準");
    SCOPED_TRACE(ToUtf8(text));
    if (c.line.empty()) {
      EXPECT_EQ(text.find(u"基準"), std::u16string::npos);
      continue;
    }
    const size_t at = text.find(c.line);
    ASSERT_NE(at, std::u16string::npos);
    // A warning stands with the others before the first line that is none.
    EXPECT_EQ(at < text.find(u"保存先フォルダ："), c.warning);
    EXPECT_FALSE(HasEnglish(text, {u".BAK"}));
  }
}

// The font report's summary: the line above its tabs, the cells of its tables.
TEST(Wording, TheFontReportsSummary) {
  TAudit audit;
  audit.Files.resize(3);
  audit.Files[0].Path = ToPath(u"/図面/a.jww");
  audit.Files[0].Texts = 1200;
  audit.Files[1].Path = ToPath(u"/図面/sub/b.jws");
  audit.Files[1].Texts = 3;
  audit.Files[2].Path = ToPath(u"/図面/c.jww");
  audit.Files[2].Result = {TReason::NotFound};
  audit.Fonts = {{u"ＭＳ 明朝", {1000, 3, 0, 0}, {0, 1}, true}, {u"", {200, 0, 0, 0}, {0}, false}};
  struct Case {
    bool installed, checked, after;
    std::u16string expected;
  } cases[] = {
      {false, false, false,
       u"ファイル：3個（うち読み込めなかったファイル 1個）　文字：1203個　フォント：2個"},
      {true, false, false,
       u"ファイル：3個（うち読み込めなかったファイル 1個）　文字：1203個　フォント：2個（未イン"
       u"ストール 1個）"},
      {true, true, true,
       u"ファイル：3個（うち読み込めなかったファイル 1個）　文字：1203個　フォント：2個（未イン"
       u"ストール 1個）　プロファイル「標準」の基準に合わない文字：1個（変換後 0個）"},
  };
  TViolation v;
  v.Place = kCountBlockSunpo;
  v.Block = u"部品";
  v.FontNotAllowed = true;
  v.Forbidden = U'㎡';
  audit.Before = {v};
  for (const Case& c : cases) {
    audit.InstalledKnown = c.installed;
    audit.Checked = c.checked;
    audit.CheckedAfter = c.after;
    EXPECT_EQ(ToUtf8(AuditSummaryText(audit, u"標準")), ToUtf8(c.expected));
  }
  // The parts that tell of something wrong: the file not read, the font not installed,
  // the text that breaks the standard.
  std::vector<bool> trouble;
  for (const TSummaryPart& part : AuditSummaryParts(audit, u"標準"))
    trouble.push_back(part.Trouble);
  EXPECT_EQ(trouble, (std::vector<bool>{true, false, true, true}));
  audit.InstalledKnown = false;
  EXPECT_EQ(InstalledText(audit, audit.Fonts[0]), u"不明");
  audit.InstalledKnown = true;
  EXPECT_EQ(InstalledText(audit, audit.Fonts[0]), u"未インストール");
  EXPECT_EQ(InstalledText(audit, audit.Fonts[1]), u"済");
  // The files of a font, relative to the folder the report was made of.
  EXPECT_EQ(ToUtf8(FontFilesTip(audit, audit.Fonts[0], ToPath(u"/図面"))),
            ToUtf8(u"このフォントを使うファイル：2個\na.jww\n" +
                   FromPath(ToPath(u"sub/b.jws").make_preferred())));
  EXPECT_EQ(ToUtf8(ViolationPlaceText(v)), "ブロック内の寸法（部品）");
  EXPECT_EQ(ToUtf8(ViolationRuleText(v)), "許可されていないフォント、使えない文字「㎡」（U+33A1）");
  v.FontNotAllowed = false;
  v.Forbidden = U'\U0002000B';
  v.Place = kCountMoji;
  EXPECT_EQ(ToUtf8(ViolationPlaceText(v)), "文字");
  EXPECT_EQ(ToUtf8(ViolationRuleText(v)), "使えない文字「\U0002000B」（U+2000B）");
  EXPECT_EQ(ToUtf8(ViolationsTabText(true, 3)), "基準に合わない文字（変換後）：3個");
  const std::u16string saved = ReportNotSavedMessage(
      ToPath(u"/図面/報告.html"), std::make_error_code(std::errc::permission_denied));
  EXPECT_TRUE(saved.starts_with(u"報告を保存できませんでした。\n/図面/報告.html\n"))
      << ToUtf8(saved);
  EXPECT_FALSE(HasEnglish(saved, {u"html"}));
}

}  // namespace
}  // namespace zumelto
