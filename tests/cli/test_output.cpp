// zumelto-cli output: how names and texts are escaped for a terminal and for JSON.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <system_error>

#include "cli/output.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {
namespace {

// What a script does to map a shown or JSON text back to its bytes: "\xHH" is the byte
// HH; for a terminal text also "\n", "\t", "\r". Everything else stands for itself.
std::string Unescaped(const std::string& shown, bool controls) {
  std::string bytes;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x' &&
        HexDigit(char16_t(shown[i + 2])) >= 0 && HexDigit(char16_t(shown[i + 3])) >= 0) {
      bytes += char(HexDigit(char16_t(shown[i + 2])) * 16 + HexDigit(char16_t(shown[i + 3])));
      i += 3;
    } else if (controls && shown[i] == '\\' && i + 1 < shown.size() &&
               std::string("ntr").find(shown[i + 1]) != std::string::npos) {
      bytes += shown[i + 1] == 'n' ? '\n' : shown[i + 1] == 't' ? '\t' : '\r';
      ++i;
    } else {
      bytes += shown[i];
    }
  }
  return bytes;
}

TEST(CliOutput, TextsAreEscapedSoTheirBytesCanBeToldBack) {
  struct Case {
    std::string text, shown, json;
  } cases[] = {
      {"plan.jww", "plan.jww", "plan.jww"},
      {"平面図　１階", "平面図　１階", "平面図　１階"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd", "a\nb\tc\rd"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f", "\x1b[2J\x7f"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J",
       "\xc2\x9b"
       "2J"},                                                // C1 control: a terminal's CSI
      {"a\x80\xff", "a\\x80\\xff", "a\\x80\\xff"},           // no UTF-8 lead byte
      {"\xe5\xb9", "\\xe5\\xb9", "\\xe5\\xb9"},              // cut sequence
      {"\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80",  // overlong, surrogate
       "\\xc0\\xaf\\xed\\xa0\\x80"},
      {"\xe5\xb9x\xb3", "\\xe5\\xb9x\\xb3", "\\xe5\\xb9x\\xb3"},  // cut, then a stray byte
      // A backslash that would read as an escaped byte is one itself; others stand as they are.
      {"lit\\x80", "lit\\x5cx80", "lit\\x5cx80"},
      {"\\xAbc", "\\x5cxAbc", "\\x5cxAbc"},
      {"\\\\x80", "\\\\x5cx80", "\\\\x5cx80"},
      {"\\\x80", "\\\\x80", "\\\\x80"},
      {"C:\\x4\\new\\\\srv", "C:\\x4\\new\\\\srv", "C:\\x4\\new\\\\srv"},
      {"end\\", "end\\", "end\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(cli::ShownText(c.text), c.shown);
    EXPECT_EQ(cli::CellText(c.text), c.shown);
    EXPECT_EQ(cli::JsonText(c.text), c.json);
    EXPECT_EQ(Unescaped(cli::JsonText(c.text), false), c.text);
    // A literal backslash before n, t or r reads as the control character: the one
    // ambiguity left, so that Windows paths show as they are.
    if (c.text.find("\\n") == std::string::npos) {
      EXPECT_EQ(Unescaped(c.shown, true), c.text);
    }
  }
}

TEST(CliOutput, CellsAreMeasuredAsShown) {
  std::ostringstream out;
  cli::PrintTable(out, {"NAME", "SIZE"}, {{"a\x80\x81", "1"}, {"\x1b", "22"}, {"ab", "333"}}, {1});
  // Widths in columns of the escaped cells: 9 for the first column, 4 for the second.
  EXPECT_EQ(out.str(),
            "NAME       SIZE\n"
            "a\\x80\\x81     1\n"
            "\\x1b         22\n"
            "ab          333\n");
}

// Columns in a terminal, character by character, as the tables are aligned.
TEST(CliOutput, DisplayWidths) {
  const struct {
    const char* label;
    const char* utf8;
    size_t width;
  } cases[] = {
      {"ASCII", "Plan 1/100", 10},
      {"kana", "あいう", 6},
      {"kanji", "平面図", 6},
      {"an ideographic space", "\u3000", 2},
      {"full-width letters and digits", "ＭＳ１", 6},
      {"half-width katakana", "ｱｲﾞ", 3},
      {"Hangul", "한글", 4},
      {"Latin with a combining acute", "e\u0301", 1},
      {"kana with a combining voiced mark", "か\u3099", 2},
      {"a combining mark of Thai", "\u0E01\u0E31", 1},
      {"an ideographic tone mark, combining", "字\u302A", 2},
      {"zero width space and joiner", "a\u200B\u200Db", 2},
      {"a variation selector", "葛\U000E0100", 2},
      {"emoji", "\U0001F600\U0001F680", 4},
      {"an emoji of the BMP", "\u231A", 2},
      {"a kanji outside the BMP", "\U00020B9F", 2},
      {"bytes that are not UTF-8, one each", "\x80\xE3\x81", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::DisplayWidth(c.utf8), c.width) << c.label;
}

}  // namespace
// The facts of a fault in English, as every command prints them.
TEST(CliOutput, FaultsInWords) {
  using TIssue = TFileIssue::TIssue;
  const std::error_code denied = std::make_error_code(std::errc::permission_denied);
  const std::string deniedText = SystemErrorText(denied);
  const TSettingsFault missing{TSettingsFault::TProblem::Missing, 31, 30, {}, 0};
  const TSettingsFault longLine{TSettingsFault::TProblem::NotInteger, 2, 0,
                                std::u16string(45, u'x') + u"\u00e9", 0};
  const TFormatFault figure{TFormatFault::TCheck::Kind, u"JwsData.", 0, 0, 230, 700};
  const TInternalFault version{{}, 999};
  const struct {
    TReason reason;
    TDetail detail;
    std::string text;
  } cases[] = {
      {TReason::BackupFailed, TFileIssue{TIssue::NotRenamed, "a.BK1", denied},
       "the existing file could not be backed up; left as it was: the backup a.BK1 cannot be "
       "renamed: " +
           deniedText},
      {TReason::BackupFailed, TFileIssue{TIssue::OldestNotRemoved, "a.BK3", {}},
       "the existing file could not be backed up; left as it was: the oldest backup a.BK3 cannot "
       "be removed: it is gone"},
      {TReason::WouldReplaceSource, TFileIssue{TIssue::TargetIsSource, "/in/a.jww", {}},
       "would replace a source file: /in/a.jww"},
      {TReason::NotSettings, missing,
       "not a settings file: line 31: missing (the file ends after line 30)"},
      {TReason::NotSettings, longLine,
       "not a settings file: line 2: \"" + std::string(40, 'x') + "...\" is not an integer"},
      {TReason::NotDrawing, figure, "not a drawing: not a JWS figure of version 230 to 700"},
      {TReason::Internal, version, "internal error: unsupported write version 999"},
      {TReason::OutOfMemory, {}, "out of memory"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::ReasonText(c.reason, c.detail), c.text);
}

}  // namespace zumelto
