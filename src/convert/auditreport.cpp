// The audit's CSV and HTML reports.
#include "convert/auditreport.h"

#include <cstdio>

#include "convert/fontreport.h"
#include "util/encoding.h"
#include "util/fileutil.h"

namespace zumelto {

namespace {

// Turns a finished audit into two texts, one CSV and one HTML page, and returns each as a UTF-8
// string without writing a file itself. AuditCsv and AuditHtml append table after table to a
// single growing string, and the flags Converted, Checked and CheckedAfter decide which optional
// tables appear. CSV cells get their quoting in CsvRow, while the HTML side expects its callers to
// pass file texts through Html before they reach Page. Fonts and violations refer to files by
// index into audit.Files, so those indexes must be valid for the same audit.
std::string PathText(const std::filesystem::path& p) { return ToUtf8(FromPath(p)); }

// At least four hex digits: 0x41 gives "U+0041", 0x1F600 gives "U+1F600". Even a full 32-bit value
// needs 11 bytes with its terminator, so the buffer holds it.
std::string CodePointText(char32_t c) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", unsigned(c));
  return hex;
}

// A code point above U+FFFF becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
// bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00. The argument must not exceed
// U+10FFFF, or the halves leave the surrogate ranges.
std::u16string CharText(char32_t c) {
  if (c < 0x10000) return std::u16string(1, char16_t(c));
  c -= 0x10000;
  return {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
}

// ---- CSV ----

constexpr const char* kPlaceTokens[] = {"text", "dimension", "block_text", "block_dimension"};

// The apostrophe goes in before the quoting, so it ends up inside the quotes: =A,B becomes
// "'=A,B". Only the first character is tested; a sign further in changes nothing.
std::string CsvCell(std::string s) {
  if (!s.empty() &&
      (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@' || s[0] == '\t' || s[0] == '\r'))
    s.insert(0, 1, '\'');
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  // A quote inside the cell is doubled, so 5"x becomes "5""x".
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

void CsvRow(std::string& out, std::initializer_list<std::string> cells) {
  bool first = true;
  for (const std::string& c : cells) {
    if (!first) out += ',';
    out += CsvCell(c);
    first = false;
  }
  out += "\r\n";
}

std::string Num(int64_t n) { return std::to_string(n); }

void CsvFonts(std::string& out, const std::vector<TAuditFont>& fonts, const TAudit& audit,
              const char* table) {
  // The header and the rows below are matched by position alone; a column added to one must be
  // added to the other at the same place.
  CsvRow(out, {"table", "font", "texts", "dimensions", "block_texts", "block_dimensions", "total",
               "files", "installed", "file_list"});
  for (const TAuditFont& f : fonts) {
    std::string list;
    // The paths share one cell, one per line. The line feed makes CsvCell quote the cell, so a
    // font used in several files stays one record.
    for (size_t i : f.Files) {
      if (!list.empty()) list += '\n';
      list += PathText(audit.Files[i].Path);
    }
    // The installed cell has three states: empty when the audit could not tell, otherwise "no" or
    // "yes".
    CsvRow(out, {table, ToUtf8(f.Font), Num(f.Counts[0]), Num(f.Counts[1]), Num(f.Counts[2]),
                 Num(f.Counts[3]), Num(f.Texts()), Num(int64_t(f.Files.size())),
                 !audit.InstalledKnown ? ""
                 : f.Missing           ? "no"
                                       : "yes",
                 list});
  }
}

void CsvViolations(std::string& out, const std::vector<TViolation>& list, const TAudit& audit,
                   const char* table) {
  CsvRow(out, {"table", "file", "where", "block", "text", "font", "font_not_allowed",
               "forbidden_character"});
  // A violation may break both rules at once, so each has its own column. Forbidden is 0 when no
  // character was at fault; otherwise the cell holds the character and its code, as in "① U+2460".
  for (const TViolation& v : list)
    CsvRow(out,
           {table, PathText(audit.Files[v.File].Path), kPlaceTokens[v.Place], ToUtf8(v.Block),
            ToUtf8(v.Text), ToUtf8(v.Font), v.FontNotAllowed ? "yes" : "no",
            v.Forbidden ? ToUtf8(CharText(v.Forbidden)) + " " + CodePointText(v.Forbidden) : ""});
}

// ---- HTML ----

// Text for the page: the five characters that mark it up escaped, control characters and
// the non-characters U+FFFE and U+FFFF (which a page cannot hold) as U+FFFD.
std::string Html(std::u16string_view text) {
  std::u16string clean(text);
  // Done on UTF-16, where a control from U+0080 to U+009F is a single unit; in UTF-8 it would be
  // two bytes. Tab and line feed stay, but a carriage return is replaced.
  for (char16_t& c : clean)
    if ((c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE ||
        c == 0xFFFF)
      c = 0xFFFD;
  const std::string utf8 = ToUtf8(clean);
  std::string s;
  s.reserve(utf8.size());
  // Going byte by byte is sound because the escaped characters are ASCII, and no byte of a
  // multi-byte UTF-8 sequence is.
  for (char c : utf8) {
    switch (c) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      case '"':
        s += "&quot;";
        break;
      case '\'':
        s += "&#39;";
        break;
      default:
        s += c;
    }
  }
  return s;
}
// Goes through UTF-16 so that UTF-8 text gets the same replacements. The result is markup and must
// not be passed in again: "&amp;" would become "&amp;amp;".
std::string Html(const std::string& utf8) { return Html(FromUtf8(utf8)); }

// Indexed by TViolation::Place like kPlaceTokens, so both arrays must keep the same order.
constexpr const char16_t* kPlaceWords[] = {u"文字", u"寸法", u"ブロック内の文字",
                                           u"ブロック内の寸法"};

constexpr const char kStyle[] = R"(
body { font-family: "Yu Gothic UI", "Meiryo", "Noto Sans CJK JP", sans-serif; margin: 2em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 2em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; vertical-align: top; text-align: left; }
th { background: #eef2f7; white-space: nowrap; }
table.sortable th { cursor: pointer; user-select: none; }
table.sortable th[aria-sort=ascending]::after { content: " \25B2"; }
table.sortable th[aria-sort=descending]::after { content: " \25BC"; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
tr.missing td, td.bad { color: #b00020; }
.none { color: #666; }
details summary { cursor: pointer; }
@media print { details { display: block; } }
)";

// Sorts a table by the column of the header clicked, ascending, and again descending;
// numbers compare as numbers. Written without the characters that XML marks up.
constexpr const char kScript[] = R"(
document.querySelectorAll("table.sortable").forEach(function (table) {
  var heads = table.querySelectorAll("thead th");
  heads.forEach(function (th, col) {
    th.addEventListener("click", function () {
      var up = th.getAttribute("aria-sort") !== "ascending";
      heads.forEach(function (h) { h.removeAttribute("aria-sort"); });
      th.setAttribute("aria-sort", up ? "ascending" : "descending");
      var body = table.tBodies[0];
      var rows = Array.prototype.slice.call(body.rows);
      var key = function (row) {
        var cell = row.cells[col];
        var v = cell.getAttribute("data-v");
        return v === null ? cell.textContent : Number(v);
      };
      rows.sort(function (a, b) {
        var x = key(a), y = key(b);
        var d = typeof x === "number" ? x - y : String(x).localeCompare(String(y), "ja");
        return up ? d : -d;
      });
      rows.forEach(function (row) { body.appendChild(row); });
    });
  });
});
)";

// An append-only buffer for the page. Head opens a table and its body, the caller writes each
// row's tr tags around its cells, and End closes the table; nothing checks that order.
class Page {
 public:
  std::string& out() { return out_; }
  void Line(const std::string& s) { out_ += s + "\n"; }
  // The title and the captions are escaped, but id goes into the attributes as it is and must be a
  // plain literal. For "fonts" the heading gets the id "fonts-title" and the table "fonts".
  void Head(const char16_t* title, const char* id, std::initializer_list<const char16_t*> cols) {
    Line("<h2 id=\"" + std::string(id) + "-title\">" + Html(title) + "</h2>");
    out_ += "<table id=\"" + std::string(id) + "\" class=\"sortable\">\n<thead><tr>";
    for (const char16_t* c : cols) out_ += "<th>" + Html(c) + "</th>";
    out_ += "</tr></thead>\n<tbody>\n";
  }
  void End() { out_ += "</tbody>\n</table>\n"; }
  // Takes markup, not text: the caller escapes with Html first. That is what lets HtmlFonts put a
  // details element into a cell.
  void Cell(const std::string& html, const char* cls = nullptr) {
    out_ += cls ? "<td class=\"" + std::string(cls) + "\">" : "<td>";
    out_ += html + "</td>";
  }
  // The script sorts by data-v as a number, so 9 comes before 10; compared as text, "10" would
  // come first.
  void NumCell(int64_t n) {
    out_ += "<td class=\"n\" data-v=\"" + Num(n) + "\">" + Num(n) + "</td>";
  }
  void None(const char16_t* text) { Line("<p class=\"none\">" + Html(text) + "</p>"); }

 private:
  std::string out_;
};

void HtmlFonts(Page& p, const std::vector<TAuditFont>& fonts, const TAudit& audit,
               const char16_t* title, const char* id) {
  p.Head(title, id,
         {u"フォント", u"文字", u"寸法", u"ブロック内の文字", u"ブロック内の寸法", u"合計",
          u"ファイル数", u"インストール", u"ファイル"});
  for (const TAuditFont& f : fonts) {
    p.out() += f.Missing ? "<tr class=\"missing\">" : "<tr>";
    // A nameless font gets a visible placeholder here, while the CSV leaves its cell empty.
    p.Cell(f.Font.empty() ? Html(u"（名前なし）") : Html(f.Font));
    // Head names four count columns, so Counts must hold exactly four values or the later cells
    // shift under the wrong captions.
    for (int64_t n : f.Counts) p.NumCell(n);
    p.NumCell(f.Texts());
    p.NumCell(int64_t(f.Files.size()));
    p.Cell(Html(!audit.InstalledKnown ? u"不明" : f.Missing ? u"未インストール" : u"済"));
    std::string files =
        "<details><summary>" + Num(int64_t(f.Files.size())) + Html(u" 件") + "</summary>";
    for (size_t k = 0; k < f.Files.size(); ++k)
      files += (k ? "<br/>" : "") + Html(PathText(audit.Files[f.Files[k]].Path));
    p.Cell(files + "</details>");
    p.Line("</tr>");
  }
  p.End();
}

void HtmlViolations(Page& p, const std::vector<TViolation>& list, const TAudit& audit,
                    const char16_t* title, const char* id) {
  p.Head(title, id, {u"ファイル", u"場所", u"文字列", u"フォント", u"違反"});
  for (const TViolation& v : list) {
    p.out() += "<tr>";
    p.Cell(Html(PathText(audit.Files[v.File].Path)));
    std::u16string where = kPlaceWords[v.Place];
    // For a text inside a block the block's name follows the place in brackets.
    if (v.Place >= kCountBlockMoji) where += u"（" + v.Block + u"）";
    p.Cell(Html(where));
    p.Cell(Html(v.Text));
    p.Cell(Html(v.Font), v.FontNotAllowed ? "bad" : nullptr);
    // Both breaches share one cell, joined by "、": a font outside the standard with a forbidden ①
    // reads "基準にないフォント、使えない文字「①」（U+2460）".
    std::u16string rule;
    if (v.FontNotAllowed) rule = u"基準にないフォント";
    if (v.Forbidden) {
      if (!rule.empty()) rule += u"、";
      rule += u"使えない文字「" + CharText(v.Forbidden) + u"」（" +
              FromUtf8(CodePointText(v.Forbidden)) + u"）";
    }
    p.Cell(Html(rule));
    p.Line("</tr>");
  }
  p.End();
}

}  // namespace

std::string AuditCsv(const TAudit& audit, const TAuditReportFacts& facts) {
  // The byte order mark has to be the very first bytes, so it goes in before any table.
  std::string out = "\xEF\xBB\xBF";
  CsvFonts(out, audit.Fonts, audit, "fonts");
  if (audit.Converted) {
    // CsvRow has already ended the last row, so this second line end makes the empty line between
    // tables.
    out += "\r\n";
    CsvFonts(out, audit.FontsAfter, audit, "fonts_after");
  }
  if (audit.Checked) {
    out += "\r\n";
    CsvViolations(out, audit.Before, audit, "violations");
  }
  if (audit.CheckedAfter) {
    out += "\r\n";
    CsvViolations(out, audit.After, audit, "violations_after");
  }
  // Left out when every file was read, whereas the HTML page keeps its table and says there are
  // none.
  if (audit.FailedFiles() > 0) {
    out += "\r\n";
    CsvRow(out, {"table", "file", "error"});
    for (const TAuditFile& f : audit.Files)
      if (!f.Result.Ok())
        CsvRow(out, {"not_read", PathText(f.Path), facts.Reason ? facts.Reason(f.Result) : ""});
  }
  return out;
}

std::string AuditHtml(const TAudit& audit, const TAuditReportFacts& facts) {
  Page p;
  p.Line("<!DOCTYPE html>");
  p.Line("<html lang=\"ja\">");
  p.Line("<head>");
  p.Line("<meta charset=\"utf-8\"/>");
  p.Line("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>");
  p.Line("<title>" + Html(u"フォント監査報告") + "</title>");
  p.Line("<style>" + std::string(kStyle) + "</style>");
  p.Line("</head>");
  p.Line("<body>");
  p.Line("<h1>" + Html(u"フォント監査報告") + "</h1>");
  std::u16string about;
  if (!facts.Created.empty()) about += u"作成：" + facts.Created + u"　";
  about += u"プロファイル：" + (facts.Profile.empty() ? std::u16string(u"なし") : facts.Profile);
  p.Line("<p id=\"about\">" + Html(about) + "</p>");

  // Written by hand rather than with Head, which would make it sortable: without that class the
  // script leaves the summary's rows in their order. End still fits, as it closes just the body
  // and the table.
  p.Line("<h2 id=\"summary-title\">" + Html(u"概要") + "</h2>");
  p.Line("<table id=\"summary\">");
  p.Line("<thead><tr><th>" + Html(u"項目") + "</th><th>" + Html(u"数") + "</th></tr></thead>");
  p.Line("<tbody>");
  // With bad set, a row is coloured only when its count is above zero, so a result of 0 does not
  // look like a problem.
  auto row = [&](const char16_t* what, int64_t n, bool bad = false) {
    p.out() += bad && n > 0 ? "<tr class=\"missing\">" : "<tr>";
    p.Cell(Html(what));
    p.NumCell(n);
    p.Line("</tr>");
  };
  row(u"ファイル", int64_t(audit.Files.size()));
  row(u"読み込めなかったファイル", int64_t(audit.FailedFiles()), true);
  row(u"文字（寸法・ブロック内を含む）", audit.Texts());
  row(u"フォント", int64_t(audit.Fonts.size()));
  // A count the audit has no basis for is left out, since a 0 would read as a good result.
  if (audit.InstalledKnown) row(u"未インストールのフォント", int64_t(audit.MissingFonts()), true);
  if (audit.Checked) row(u"基準に合わない文字（変換前）", int64_t(audit.Before.size()), true);
  if (audit.CheckedAfter) row(u"基準に合わない文字（変換後）", int64_t(audit.After.size()), true);
  p.End();

  HtmlFonts(p, audit.Fonts, audit, u"フォント", "fonts");
  // The table keeps its header even without rows; the paragraph after it says that it is empty.
  if (audit.Fonts.empty()) p.None(u"文字はありません。");
  if (audit.Converted) {
    HtmlFonts(p, audit.FontsAfter, audit, u"変換後のフォント", "fonts-after");
  }
  if (audit.Checked) {
    HtmlViolations(p, audit.Before, audit, u"基準に合わない文字（変換前）", "violations");
    if (audit.Before.empty()) p.None(u"ありません。");
  }
  if (audit.CheckedAfter) {
    HtmlViolations(p, audit.After, audit, u"基準に合わない文字（変換後）", "violations-after");
    if (audit.After.empty()) p.None(u"ありません。");
  }
  p.Head(u"読み込めなかったファイル", "not-read", {u"ファイル", u"理由"});
  for (const TAuditFile& f : audit.Files) {
    if (f.Result.Ok()) continue;
    p.out() += "<tr>";
    p.Cell(Html(PathText(f.Path)));
    // Reason may be unset, and calling an empty std::function throws, so it is tested first and
    // the cell left blank.
    p.Cell(Html(facts.Reason ? facts.Reason(f.Result) : std::string()));
    p.Line("</tr>");
  }
  p.End();
  if (audit.FailedFiles() == 0) p.None(u"ありません。");
  // Must come after the tables: the script looks them up as soon as it runs and would find none
  // from the head. It goes in unescaped, so its source must stay free of "<" and "&" for the page
  // to remain XML.
  p.Line("<script>" + std::string(kScript) + "</script>");
  p.Line("</body>");
  p.Line("</html>");
  // out() returns a reference to a member, so a plain return would copy the whole page; the move
  // takes the buffer from p, which ends here anyway.
  return std::move(p.out());
}

}  // namespace zumelto
