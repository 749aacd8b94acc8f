// Output helpers of zumelto-cli: aligned text tables and JSON documents.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/result.h"

namespace zumelto::cli {

// Columns a UTF-8 text takes in a terminal: East Asian wide and full-width characters
// count two, combining marks none. Invalid UTF-8 bytes count one each.
size_t DisplayWidth(std::string_view utf8);

// Text safe for a terminal line: control characters are shown escaped ("\n", "\t",
// "\r", else "\x" and two hexadecimal digits), so a name cannot break or forge a line.
std::string ShownText(std::string_view utf8);
// Text safe for one table cell, escaped as ShownText.
std::string CellText(std::string_view utf8);

// Prints header and rows as columns separated by two spaces, each padded to its widest
// cell; columns listed in rightAligned are aligned right. Trailing spaces are left out.
void PrintTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows,
                const std::vector<size_t>& rightAligned = {});

// A path as UTF-8 text for output (native bytes on POSIX; invalid UTF-8 is replaced when
// the text is put into JSON).
std::string PathText(const std::filesystem::path& p);

// PathText escaped for a terminal line (ShownText).
std::string ShownPath(const std::filesystem::path& p);

// A reason of the core in words ("damaged", "cannot read", …).
const char* ReasonName(TReason reason);
// ReasonName with the detail after a colon, when there is one.
std::string ReasonText(TReason reason, const std::string& detail);

// Writes one JSON document and a line end. Invalid UTF-8 in strings becomes U+FFFD
// instead of failing.
void PrintJson(std::ostream& out, const nlohmann::ordered_json& doc);

}  // namespace zumelto::cli
