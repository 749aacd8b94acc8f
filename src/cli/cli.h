// The command line of zumelto-cli: parsing and dispatch to the commands.
#pragma once

#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace zumelto::cli {

// Where the tool finds the GUI's settings file.
struct CliEnv {
  std::filesystem::path SettingsFile;              // read when no rule option is given
  const std::atomic<bool>* Interrupted = nullptr;  // set by Ctrl-C
};

// The paths of the GUI executable's location rule for an executable at exePath: the GUI
// ("zumelto") is expected beside zumelto-cli, or in app/ below it in a build tree.
CliEnv DefaultEnv(const std::filesystem::path& exePath);

// A command line taken apart: the command it names with its options, or the exit status
// when parsing already ended it (--help, --version, a usage error).
struct CliCommand {
  enum class Kind { None, Convert, Fonts, List, Info, Log, Restore, Render };
  Kind Command = Kind::None;
  int Exit = kExitOk;  // the status when Command is None
  ConvertCliOptions Conv;
  FontsOptions Fonts;
  ListOptions List;
  InfoOptions Info;
  LogOptions Log;
  RestoreOptions Restore;
  RenderOptions Render;
};

// Parses args (args[0] is the program name) as RunCli does, reading the settings file
// (env.SettingsFile or --settings) when convert or render --after names no rule option; runs
// nothing. Usage errors print one line naming the option to err and give Exit 2, and with --json
// among the arguments also the document {"error": that line's message, "exit": 2} to out;
// --help prints the usage to out and gives Exit 0.
CliCommand ParseCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const CliEnv& env);

// Runs the command line args (args[0] is the program name). Usage errors (unknown
// options, missing or invalid values) print one line naming the option to err and give
// 2 with nothing written (with --json, and on out, also a JSON document as ParseCli says);
// --help prints the usage to out and gives 0. Otherwise the command's exit status: with
// --json every run prints one JSON document on out, its failures included.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnv& env);

}  // namespace zumelto::cli
