// Runs zumelto-cli command lines in process for the tests, with a temporary settings file,
// or only parses them. tests/support/program.h runs the built program itself.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/tempdir.h"

namespace zumelto::test {

struct CliRun {
  int code = -1;
  std::string out, err;
  nlohmann::json json() const { return nlohmann::json::parse(out); }
};

// A settings file of their own, never the user's.
class CliHome {
 public:
  CliHome() { env_.SettingsFile = dir_.path() / "zumelto.dat"; }
  cli::CliEnv& env() { return env_; }
  const std::filesystem::path& path() const { return dir_.path(); }

  CliRun Run(std::vector<std::string> args) const {
    args.insert(args.begin(), "zumelto-cli");
    std::ostringstream out, err;
    CliRun r;
    r.code = cli::RunCli(args, out, err, env_);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

 private:
  TempDir dir_;
  cli::CliEnv env_;
};

// Whether r is a failed run that printed just what a script reads of one: exit status
// code, one line on stderr, and on stdout the one JSON document {"error": that line's
// message, "exit": code}.
inline ::testing::AssertionResult IsFailureDocument(const CliRun& r, int code) {
  const std::string prefix = "zumelto-cli: ";
  if (r.code != code)
    return ::testing::AssertionFailure() << "exit " << r.code << ", not " << code << "\n" << r.err;
  if (r.out.empty() || r.out.find('\n') != r.out.size() - 1)
    return ::testing::AssertionFailure() << "not one line on stdout: " << r.out;
  const nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
  if (!doc.is_object() || doc.size() != 2 || !doc.contains("error") || !doc["error"].is_string() ||
      doc.value("exit", -1) != code)
    return ::testing::AssertionFailure()
           << "not {\"error\": ..., \"exit\": " << code << "}: " << r.out;
  if (r.err != prefix + doc["error"].get<std::string>() + "\n")
    return ::testing::AssertionFailure() << "the error is not stderr's message: " << r.out << r.err;
  return ::testing::AssertionSuccess();
}

inline std::string S(const std::filesystem::path& p) { return p.string(); }

// What the command line parses to, with no settings file, and what parsing it printed.
struct CliParse {
  cli::CliCommand command;
  std::string out, err;
};

// Parses args (without the program's name) as zumelto-cli does.
inline CliParse ParseArgs(std::vector<std::string> args) {
  args.insert(args.begin(), "zumelto-cli");
  std::ostringstream out, err;
  cli::CliEnv env;
  env.SettingsFile = "/nonexistent/zumelto.dat";
  CliParse r;
  r.command = cli::ParseCli(args, out, err, env);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace zumelto::test
