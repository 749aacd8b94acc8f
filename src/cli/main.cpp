// zumelto-cli: the command-line front end.
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace {

std::atomic<bool> interrupted{false};

// The first Ctrl-C lets the files under way finish and starts no new one; a second one
// ends the program at once (the writer never leaves a partial file under a real name).
extern "C" void OnInterrupt(int) {
  interrupted = true;
  std::signal(SIGINT, SIG_DFL);
}

std::filesystem::path ExePath(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::absolute(argv0, ec) : self;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, OnInterrupt);
  zumelto::cli::CliEnv env = zumelto::cli::DefaultEnv(ExePath(argc > 0 ? argv[0] : ""));
  env.Interrupted = &interrupted;
  return zumelto::cli::RunCli(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr,
                              env);
}
