// zumelto-cli: the command-line front end.
#include <iostream>
#include <string>

#include "cli/commands.h"

namespace {

int Usage() {
  std::cerr << "usage: zumelto-cli info FILE.jww\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "info" && argc == 3) return zumelto::cli::Info(argv[2], std::cout, std::cerr);
  return Usage();
}
