// zumelto-cli: the command-line front end.
#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "util/memory.h"
#include "util/system.h"

namespace {

// The first Ctrl-C lets the files under way finish and starts no new one; a second one
// ends the program at once (the writer never leaves a partial file under a real name).
std::atomic<bool> interrupted{false};

}  // namespace

int main(int argc, char** argv) {
  zumelto::KeepFreedMemory();
  zumelto::IgnoreFileSizeSignal();
  zumelto::CatchInterrupt(interrupted);
  zumelto::UseUtf8Console();
  const std::vector<std::string> args = zumelto::Utf8Arguments(argc, argv);
  zumelto::cli::CliEnv env =
      zumelto::cli::DefaultEnv(zumelto::ExecutablePath(argc > 0 ? argv[0] : ""));
  env.Interrupted = &interrupted;
  return zumelto::cli::RunCli(args, std::cout, std::cerr, env);
}
