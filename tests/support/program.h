// Runs a built program of the project as a child process, for what only the real
// executable shows: its start-up, the signals it meets and the limits it inherits.
// POSIX only.
#pragma once

#ifndef _WIN32
#include <filesystem>
#include <string>
#include <vector>

namespace zumelto::test {

struct ProgramRun {
  int exitCode = -1;  // -1 when it did not exit
  int signal = 0;     // the signal that ended it, 0 when it exited
  std::string out, err;
  std::string failure;  // why it could not be started or waited for; empty when it ran
};

// Runs exe with args (args[0] included, as the program sees it), its standard input
// empty and its output collected. The child starts as a user's shell would start it: every
// signal at its default disposition and none blocked, whatever this test process set; with
// fileSizeLimit >= 0 its RLIMIT_FSIZE is that many bytes (ulimit -f). As a shell has it,
// exit 126 means the child could not be set up and 127 that exe could not be run.
ProgramRun RunProgram(const std::filesystem::path& exe, const std::vector<std::string>& args,
                      long long fileSizeLimit = -1);

}  // namespace zumelto::test

#endif
