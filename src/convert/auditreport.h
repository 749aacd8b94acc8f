// The audit as files to keep and send: CSV for a spreadsheet and one self-contained HTML
// page. The page's captions are the report's own words (Japanese: the report is a
// document an office sends); the CSV's columns are named as the JSON output names them.
#pragma once

#include <functional>
#include <string>

#include "convert/audit.h"

namespace zumelto {

// What the report says beside the audit.
struct TAuditReportFacts {
  std::u16string Profile;  // the profile's name, or its file's; empty: none
  std::u16string Created;  // when the audit was made, as it is to be shown
  // Why a file was not read, in the words of the front end that writes the report.
  std::function<std::string(const TResult& result)> Reason;
};

// The audit's tables in CSV (RFC 4180: CRLF line ends, a cell quoted when it holds a comma,
// a quote or a line end), UTF-8 with a byte order mark so that a spreadsheet reads it as
// such: the fonts; then, each after an empty line, the violations before and after the
// conversion (when checked) and the files not read. A text cell that begins with "=", "+",
// "-", "@", a tab or a carriage return gets a leading "'" so that no spreadsheet takes it
// for a formula.
std::string AuditCsv(const TAudit& audit, const TAuditReportFacts& facts);

// The audit as one HTML page (UTF-8) that needs nothing else: its style and the small
// script that sorts a table by the column whose header is clicked are inside it, and it
// names no other resource. Tables: the summary, the fonts (those not installed marked),
// the fonts after the conversion (with rules), the violations before and after (when
// checked) and the files not read. Every text from the files is escaped, and characters
// a page cannot hold (control characters) are shown as U+FFFD. The page is well-formed
// XML as well.
std::string AuditHtml(const TAudit& audit, const TAuditReportFacts& facts);

}  // namespace zumelto
