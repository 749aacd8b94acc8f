// Commands of zumelto-cli, one function each, writing to the stream they are given.
#pragma once

#include <ostream>
#include <string>

namespace zumelto::cli {

// Prints the header, the entity counts per kind, the block definitions and the bound
// images of a drawing. Returns the process exit code (0 when the file loaded).
int Info(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace zumelto::cli
