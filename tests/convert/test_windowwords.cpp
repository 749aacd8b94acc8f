// The window's words for the facts of a fault, wherever it shows them (the failures after a
// run, the confirmation, the font report, a refused destination): Japanese throughout, no
// English of the system's or the core's in them, and the facts that differ told apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/wording.h"
#include "convert/fontreport.h"
#include "util/encoding.h"
#include "util/filebuf.h"
#include "util/fileutil.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;

// The names the faults below mention, which are the user's and may be in any letters.
const std::vector<std::u16string> kNames = {
    u"ずめると.dat.bad", u"ずめると.dat", u"a.jww",    u"b.jww",    u"plan.jww", u"plan.BAK",
    u"plan.BK3",         u"part.jws",     u"site.jpg", u"JwwData.", u"JwsData."};
// Words of letters a Japanese text of the program may hold: the kinds of file and their
// extensions, the units of sizes, the text coding of the settings file.
const std::set<std::string> kAllowed = {"JWW", "JWS", "jww", "jws", "Jw_cad", "JW_CAD",
                                        "jwc", "jwk", "jw",  "BAK", "KB",     "MB",
                                        "GB",  "UTF", "NUL", "sxf"};

// The words of two or more ASCII letters in text, once the names are taken out.
std::vector<std::string> AsciiWords(std::u16string text) {
  for (const std::u16string& name : kNames)
    for (size_t at; (at = text.find(name)) != std::u16string::npos;) text.erase(at, name.size());
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (word.size() >= 2 && !kAllowed.count(word)) words.push_back(word);
    word.clear();
  };
  for (char16_t c : text) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_')
      word.push_back(char(c));
    else
      flush();
  }
  flush();
  return words;
}

std::error_code Errno(int e) { return {e, std::generic_category()}; }

struct Fault {
  TReason Reason;
  TDetail Detail;
};

// A fault of every reason, and every kind of fact each can come with.
std::vector<Fault> EveryFault() {
  std::vector<Fault> faults;
  for (int r = int(TReason::NotFound); r <= int(TReason::Internal); ++r)
    faults.push_back({TReason(r), {}});
  for (int e : {EACCES, EPERM, ENOSPC, EROFS, ENAMETOOLONG, ENOENT, EISDIR, ENOTDIR, EEXIST, EIO,
                EINVAL, ENOMEM, EMFILE, ENFILE, EFBIG, EBUSY, EXDEV, ELOOP, ENOTEMPTY})
    for (TReason r :
         {TReason::Unreadable, TReason::WriteFailed, TReason::BackupFailed, TReason::FolderFailed})
      faults.push_back({r, Errno(e)});
  faults.push_back({TReason::Unreadable, NotRegularFileError()});
  for (int stop = 0; stop <= int(TDamage::TStop::NoMemory); ++stop)
    for (int cause = 0; cause <= int(TDamage::TCause::NotTaken); ++cause)
      for (int section = 0; section <= int(TSection::Images); ++section) {
        TDamage d;
        d.Stop = TDamage::TStop(stop);
        d.Cause = TDamage::TCause(cause);
        d.Section = TSection(section);
        d.At = 1234;
        d.Size = 5678;
        d.Announced = 90000;
        d.Left = 12;
        faults.push_back({TReason::Damaged, d});
      }
  for (int check = 0; check <= int(TFormatFault::TCheck::DrawingNamedFigure); ++check)
    for (const char16_t* sig : {u"JwwData.", u"JwsData."}) {
      TFormatFault f;
      f.Check = TFormatFault::TCheck(check);
      f.Signature = sig;
      f.Size = 3;
      f.Version = 800;
      f.Low = 220;
      f.High = 700;
      faults.push_back({TReason::NotDrawing, f});
    }
  for (int p = 0; p <= int(TImageFault::TProblem::Incomplete); ++p) {
    TImageFault f;
    f.Problem = TImageFault::TProblem(p);
    f.Count = 2;
    f.Version = 600;
    f.Index = 1;
    f.Name = u"site.jpg";
    f.Bytes = 5000;
    f.Held = p == 2 ? 100 : 0;
    faults.push_back({TReason::ImageNotCarried, f});
  }
  for (int stop = 0; stop <= int(TWriteFault::TStop::NotWritten); ++stop)
    faults.push_back({TReason::WriteFailed, TWriteFault{TWriteFault::TStop(stop), {}}});
  for (int issue = 0; issue <= int(TFileIssue::TIssue::TargetTaken); ++issue)
    for (const std::error_code& e : {std::error_code(), Errno(EACCES)})
      faults.push_back(
          {TReason::BackupFailed, TFileIssue{TFileIssue::TIssue(issue), fs::path("plan.BAK"), e}});
  for (int p = 0; p <= int(TSettingsFault::TProblem::Trailing); ++p)
    faults.push_back(
        {TReason::NotSettings, TSettingsFault{TSettingsFault::TProblem(p), 27, 568, u"-5", 3}});
  faults.push_back({TReason::Internal, TInternalFault{{}, 800}});
  return faults;
}

TEST(WindowWords, EveryFaultIsToldInJapaneseWhereverTheWindowShowsIt) {
  for (const Fault& f : EveryFault()) {
    TBatchItem item;
    item.Source = ToPath(u"/図面/plan.jww");
    item.Result.State = TFileState::Failed;
    item.Result.Reason = f.Reason;
    item.Result.Detail = f.Detail;
    TConvertPreview preview;
    preview.Dest = u"/図面/保存先";
    preview.Failed = {item};
    TFileFonts fonts;
    fonts.File = u"plan.jww";
    fonts.Result = {f.Reason, f.Detail};
    const std::u16string reason = ReasonText(f.Reason, f.Detail);
    SCOPED_TRACE(ToUtf8(reason));
    EXPECT_FALSE(reason.empty());
    for (const std::u16string& text : {reason, PreviewText(preview), FontReportFaultText(fonts)})
      EXPECT_EQ(AsciiWords(text), std::vector<std::string>{}) << ToUtf8(text);
  }
}

TEST(WindowWords, RefusalsAndTheFileTypesAreJapaneseToo) {
  for (int code = int(TRefusal::DestEmpty); code <= int(TRefusal::DestLock); ++code)
    for (int e : {EACCES, EROFS, EIO}) {
      TBatchRefusal r;
      r.Code = TRefusal(code);
      r.Folder = ToPath(u"/図面/保存先");
      r.SourceFolder = ToPath(u"/図面");
      r.Error = Errno(e);
      const std::u16string text = RefusalMessage(r);
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(AsciiWords(text), std::vector<std::string>{}) << ToUtf8(text);
    }
  for (const std::u16string& item : FileTypeItems())
    EXPECT_EQ(AsciiWords(item), std::vector<std::string>{}) << ToUtf8(item);
  EXPECT_EQ(FileTypeItems()[0], u"すべてのファイル (*.*)");
}

// A reason the window has no words of its own for still reads as the system's, with its
// number, rather than as nothing.
TEST(WindowWords, AReasonWithoutWordsOfItsOwnKeepsTheSystems) {
  const std::u16string text = ReasonText(TReason::WriteFailed, Errno(EDOM));
  EXPECT_NE(text.find(u"システムのエラー" + IntToText(EDOM)), std::u16string::npos) << ToUtf8(text);
  EXPECT_NE(text.find(FromUtf8(SystemErrorText(Errno(EDOM)))), std::u16string::npos)
      << ToUtf8(text);
}

// A file that is no drawing or figure says what it is: the other kind under this one's
// name, an empty file, or another file; each in words of its own.
TEST(WindowWords, AFileUnderTheWrongNameSaysWhatItIs) {
  using TCheck = TFormatFault::TCheck;
  auto text = [](TCheck check, const char16_t* signature) {
    TFormatFault f;
    f.Check = check;
    f.Signature = signature;
    f.Low = signature == std::u16string(u"JwwData.") ? 220 : 230;
    f.High = 700;
    return ToUtf8(ReasonText(TReason::NotDrawing, f));
  };
  EXPECT_EQ(text(TCheck::FigureNamedDrawing, u"JwwData."),
            "JWS図形ファイルですが、名前の拡張子が図面の「.jww」になっています");
  EXPECT_EQ(text(TCheck::DrawingNamedFigure, u"JwsData."),
            "JWW図面ファイルですが、名前の拡張子が図形の「.jws」になっています");
  EXPECT_EQ(text(TCheck::Empty, u"JwwData."), "空のファイルです（0バイト）");
  EXPECT_EQ(text(TCheck::Kind, u"JwwData."), "対応するバージョンの図面ファイルではありません");
  // The font report reads the file to its first fault, and says which check refused it.
  TFormatFault version;
  version.Check = TCheck::Version;
  version.Version = 800;
  version.Low = 220;
  version.High = 700;
  TFileFonts fonts;
  fonts.File = u"plan.jww";
  fonts.Result = {TReason::NotDrawing, version};
  EXPECT_EQ(ToUtf8(FontReportFaultText(fonts)),
            "※読み込めませんでした：対応するバージョンの図面ファイルではありません"
            "（バージョン800は対応している220～700の外です）");
  fonts.Fonts.resize(1);
  fonts.Result = {TReason::Unreadable, Errno(EIO)};
  EXPECT_EQ(ToUtf8(FontReportFaultText(fonts)),
            "※ここから先は読み込めませんでした：ディスクの読み書きでエラーが起きました");
}

// The confirmation states the rules in force: the mode, the fonts it gives (a long list
// cut short), what the other texts get, and the two switches.
TEST(WindowWords, TheConfirmationStatesTheRulesInForce) {
  const std::u16string mincho = u"ＭＳ 明朝";
  TConvSettings pairs;
  for (int i = 0; i < 25; ++i) pairs.FontPairs.push_back({u"書体" + IntToText(i), mincho});
  pairs.FontPairs[1].Dest = u"  ";
  pairs.FontOther = u"";
  pairs.Blocks = true;
  TConvSettings groups;
  groups.Mode = TRuleMode::Group;
  groups.FontGLay[0] = mincho;
  groups.FontGLay[10] = u"ＭＳ ゴシック";
  groups.Dimensions = true;
  TConvSettings layers;
  layers.Mode = TRuleMode::Layer;
  layers.FontLay[0x1A] = mincho;
  TConvSettings colours;
  colours.Mode = TRuleMode::Colour;
  colours.FontCol[0] = mincho;
  colours.FontCol[9] = mincho;
  colours.FontCol[264] = mincho;
  TConvSettings none;
  none.Mode = TRuleMode::Layer;
  const struct {
    const char* what;
    TConvSettings rules;
    std::vector<std::u16string> lines;
    std::vector<std::u16string> absent;
  } cases[] = {
      {"the default",
       TConvSettings{},
       {u"変換の規則：フォントを個別に変換指定（上のものが優先）\r\n　上記以外 → ＭＳ ゴシック\r\n",
        u"　寸法図形の寸法値のフォント：変更しない\r\n",
        u"　ブロック図形内のフォント：変更しない\r\n"},
       {}},
      {"many pairs, one and the others kept",
       pairs,
       {u"\r\n　書体0 → ＭＳ 明朝\r\n　書体1 → （変更しない）\r\n", u"　書体19 → ＭＳ 明朝\r\n",
        u"　ほか5個の指定\r\n　上記以外 → （変更しない）\r\n",
        u"　ブロック図形内のフォント：変更する\r\n"},
       {u"書体20"}},
      {"layer groups",
       groups,
       {u"変換の規則：レイヤグループ毎に変換指定\r\n　レイヤグループ0 → ＭＳ 明朝\r\n"
        u"　レイヤグループA → ＭＳ ゴシック\r\n　上記以外 → （変更しない）\r\n",
        u"　寸法図形の寸法値のフォント：変更する\r\n"},
       {}},
      {"layers",
       layers,
       {u"変換の規則：レイヤ毎に変換指定\r\n　レイヤ1-A → ＭＳ 明朝\r\n　上記以外 → "
        u"（変更しない）"},
       {}},
      {"colours",
       colours,
       {u"変換の規則：線色番号毎に変換指定\r\n　線色1 → ＭＳ 明朝\r\n　線色sxf1 → ＭＳ 明朝\r\n"
        u"　線色sxf256 → ＭＳ 明朝\r\n"},
       {}},
      {"no font given",
       none,
       {u"変換の規則：レイヤ毎に変換指定\r\n　（フォントの指定はありません）\r\n"},
       {u"上記以外"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TConvertPreview p;
    p.Dest = u"/図面/保存先";
    p.Rules = c.rules;
    const std::u16string text = PreviewText(p);
    for (const std::u16string& line : c.lines)
      EXPECT_NE(text.find(line), std::u16string::npos) << ToUtf8(line) << "\n" << ToUtf8(text);
    for (const std::u16string& line : c.absent)
      EXPECT_EQ(text.find(line), std::u16string::npos) << ToUtf8(line) << "\n" << ToUtf8(text);
    EXPECT_EQ(AsciiWords(text), std::vector<std::string>{}) << ToUtf8(text);
  }
}

// The confirmation's warnings come first, in Japanese: too little space, targets replaced.
TEST(WindowWords, TheConfirmationWarnsFirst) {
  TConvertPreview p;
  p.Dest = u"/図面/保存先";
  p.Files = 3;
  p.Replaced = 3;
  p.WriteBytes = 3000;
  p.BackupBytes = 1024 * 1024 * 1024;
  p.SpaceKnown = true;
  p.FreeBytes = 512;
  const std::u16string text = PreviewText(p);
  EXPECT_TRUE(
      text.starts_with(u"※保存先の空き容量（512バイト）が、書き込むファイルとバックアップの"
                       u"合計（1.0 GB）より少ないため"))
      << ToUtf8(text);
  EXPECT_NE(text.find(u"\r\n※保存先にある同じ名前のファイル3個を置き換えます"),
            std::u16string::npos);
  EXPECT_NE(
      text.find(u"書き込む量：2.9 KB（ほかにバックアップ 1.0 GB）、保存先の空き容量：512バイト"),
      std::u16string::npos)
      << ToUtf8(text);
  EXPECT_EQ(AsciiWords(text), std::vector<std::string>{}) << ToUtf8(text);
  p.Replaced = 0;
  p.FreeBytes = p.WriteBytes + p.BackupBytes;
  EXPECT_EQ(PreviewText(p).find(u"※"), std::u16string::npos) << ToUtf8(PreviewText(p));
}

// What the start says of a settings file it did not use: damaged and kept under another
// name, damaged and left where it is, or unreadable; the last two are never written over.
TEST(WindowWords, TheStartSaysWhyItDidNotUseTheSettingsFile) {
  const fs::path file = ToPath(u"/設定/ずめると.dat");
  TSettingsStart kept;
  kept.Check = {TReason::NotSettings,
                TSettingsFault{TSettingsFault::TProblem::Missing, 4, 3, {}, 3}};
  kept.KeptAs = ToPath(u"/設定/ずめると.dat.bad");
  TSettingsStart stays = kept;
  stays.KeptAs.clear();
  stays.KeepError = Errno(EACCES);
  TSettingsStart unreadable;
  unreadable.Check = {TReason::Unreadable, Errno(EIO)};
  const struct {
    TSettingsStart start;
    std::u16string text;
  } cases[] = {
      {kept,
       u"設定ファイルが壊れていたため、初期設定で起動しました。\r\n/設定/ずめると.dat\r\n"
       u"理由：4行目がありません（ファイルは3行で終わっています）\r\n"
       u"壊れた設定ファイルは次の名前で残しました。\r\n/設定/ずめると.dat.bad"},
      {stays,
       u"設定ファイルが壊れていたため、初期設定で起動しました。\r\n/設定/ずめると.dat\r\n"
       u"理由：4行目がありません（ファイルは3行で終わっています）\r\n"
       u"壊れた設定ファイルを別の名前で残せなかったため（アクセスが拒否されました）、そのままにし、"
       u"今回の設定は保存しません。"},
      {unreadable,
       u"設定ファイルを読み込めないため、初期設定で起動しました。\r\n/設定/ずめると.dat\r\n"
       u"理由：ディスクの読み書きでエラーが起きました\r\n"
       u"設定ファイルはそのままにし、今回の設定は保存しません。"},
  };
  for (const auto& c : cases) {
    const std::u16string text = SettingsStartMessage(c.start, file);
    EXPECT_EQ(ToUtf8(text), ToUtf8(c.text));
    EXPECT_EQ(AsciiWords(text), std::vector<std::string>{}) << ToUtf8(text);
  }
  EXPECT_EQ(SettingsStartMessage(TSettingsStart{}, file), u"");
}

// What the program says before it ends after a run that was stopped, or that ended while
// it asked: what was written and what not.
TEST(WindowWords, TheEndOfARunBeforeTheProgramEnds) {
  auto item = [](const std::string& name, TFileState state, TReason reason = TReason::None) {
    TBatchItem i;
    i.Source = ToPath(u"/図面/" + FromUtf8(name));
    i.Result.State = state;
    i.Result.Reason = reason;
    return i;
  };
  ConvertCommandResult r;
  r.Cancelled = true;
  r.Count = 1;
  r.Failed = {u"b.jww", u"c.jww"};
  r.Items = {item("a.jww", TFileState::Converted),
             item("b.jww", TFileState::Skipped, TReason::Interrupted),
             item("c.jww", TFileState::Failed, TReason::Damaged)};
  EXPECT_EQ(
      ToUtf8(ExitAfterRunMessage(r)),
      "変換を中止しました。1個のファイルを変換しました。2個のファイルは変換できませんでした。\r\n"
      "変換したファイル：1個\r\n　a.jww\r\n"
      "中止したため変換しなかったファイル：1個\r\n"
      "変換できなかったファイル：1個\r\n　c.jww：ファイルが壊れています");
  // Many files: a few names, the rest counted, in a box that fits a screen.
  r.Items.clear();
  for (int i = 0; i < 300; ++i)
    r.Items.push_back(i < 96 ? item("a.jww", TFileState::Converted)
                             : item("b.jww", TFileState::Skipped, TReason::Interrupted));
  r.Count = 96;
  r.Failed.assign(204, u"b.jww");
  const std::u16string many = ExitAfterRunMessage(r);
  EXPECT_EQ(std::count(many.begin(), many.end(), u'\n'), 8) << ToUtf8(many);
  EXPECT_NE(many.find(u"\r\n　ほか91個のファイル\r\n中止したため変換しなかったファイル：204個"),
            std::u16string::npos)
      << ToUtf8(many);
  EXPECT_EQ(AsciiWords(many), std::vector<std::string>{}) << ToUtf8(many);
  r = {};
  EXPECT_EQ(ToUtf8(ExitAfterRunMessage(r)), "変換が終わりました。0個のファイルを変換しました。");
}

}  // namespace
}  // namespace zumelto
