// Output helpers of zumelto-cli: aligned text tables and JSON documents.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/batch.h"
#include "convert/result.h"

namespace zumelto::cli {

// Columns a UTF-8 text takes in a terminal: East Asian wide and full-width characters and
// emoji count two, combining marks and format and control characters none (Unicode's
// widths as utf8proc gives them). Invalid UTF-8 bytes count one each.
size_t DisplayWidth(std::string_view utf8);

// Text safe for a terminal line, from which the bytes can be told back: control
// characters (C0, DEL and C1) are shown as "\n", "\t", "\r", else as "\x" and two
// lower-case hexadecimal digits per byte; so is each byte of a sequence that is not valid
// UTF-8 (a POSIX file name is bytes), and a backslash that is followed by "x" and two
// hexadecimal digits ("\x5c"), so that "\xHH" always stands for one byte. Every other
// backslash stands for itself, so that a Windows path such as "C:\new" shows as it is; it
// then reads as "C:", a line feed and "ew" would (only "\xHH" is unambiguous).
std::string ShownText(std::string_view utf8);
// Text safe for one table cell, escaped as ShownText.
std::string CellText(std::string_view utf8);
// Text for a JSON string: as ShownText for a byte that is not valid UTF-8 and for a
// backslash before "x" and two hexadecimal digits; control characters are left to JSON's
// own escapes, which keep them exactly.
std::string JsonText(std::string_view utf8);

// Prints header and rows as columns separated by two spaces, each padded to its widest
// cell; columns listed in rightAligned are aligned right. Trailing spaces are left out.
void PrintTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows,
                const std::vector<size_t>& rightAligned = {});

// A path as UTF-8 text for output: a POSIX path's bytes as they are, to be escaped by
// ShownText for a terminal and by PrintJson (JsonText) for a JSON document.
std::string PathText(const std::filesystem::path& p);

// PathText escaped for a terminal line (ShownText).
std::string ShownPath(const std::filesystem::path& p);

// A file name the core holds as UTF-16 (FromPath's form) as PathText gives it: on POSIX
// the name's own bytes, so that one that is not UTF-8 is shown byte for byte too.
std::string NameText(std::u16string_view name);

// A reason of the core in words ("damaged", "cannot read", …).
const char* ReasonName(TReason reason);
// The facts behind a reason in words; empty when there are none.
std::string DetailText(const TDetail& detail);
// ReasonName with the facts after a colon, when there are some.
std::string ReasonText(TReason reason, const TDetail& detail = {});

// Why a run refused to start (a missing or busy output folder …), as one line that names
// the option concerned.
std::string RefusalText(const TBatchRefusal& r);

// Writes one JSON document and a line end, every string value in it escaped as JsonText.
void PrintJson(std::ostream& out, nlohmann::ordered_json doc);

// Reports a failure of the whole run (a usage error, a refusal, a folder that cannot be
// listed): the line "zumelto-cli: " and message (escaped as ShownText) on err and, with
// json, the document {"error": message, "exit": status} on out. Gives status.
int ReportFailure(std::ostream& out, std::ostream& err, bool json, const std::string& message,
                  int status);

}  // namespace zumelto::cli
