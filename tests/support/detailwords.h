// The facts of a fault in the command line's words, for assertions on what a user reads.
#pragma once

#include <string>

#include "cli/output.h"
#include "convert/result.h"

namespace zumelto::test {

inline std::string Words(const TDetail& d) { return cli::DetailText(d); }
inline std::string Words(const TArchiveDetail& d) { return cli::DetailText(DetailOf(d)); }

}  // namespace zumelto::test
