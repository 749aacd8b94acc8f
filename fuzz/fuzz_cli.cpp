// libFuzzer entry point for the command line: the input's NUL-separated pieces as the
// arguments of zumelto-cli, parsed (the rules built, a settings file read) but never run.
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/rules.h"
#include "fuzz_common.h"

using namespace zumelto;
using namespace zumelto::cli;
using zumelto::fuzz::Fail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Relative paths in the arguments name files of the work folder: a settings file, a
  // drawing name and a folder.
  const auto& dir = fuzz::WorkArea();
  TSettingsFile s;
  s.Conv.FontPairs = {{u"ＭＳ 明朝", u"ＭＳ ゴシック"}};
  if (!SaveSettings(dir / "s", s)) Fail("no settings file for the arguments");
  std::filesystem::create_directories(dir / "d");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"zumelto-cli"};
  std::string piece;
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.push_back(char(data[i]));
    }
  }
  if (!piece.empty()) args.push_back(piece);

  for (const auto& a : args) {
    const int layer = ParseLayerIndex(a), colour = ParseColorIndex(a);
    if (layer < -1 || layer > 15) Fail("a layer index out of range");
    if (colour < -1 || colour >= kFontColN) Fail("a colour index out of range");
  }

  const auto& dir = fuzz::WorkArea();
  const CliEnv env{dir / "missing.ini", nullptr};
  std::ostringstream out, err;
  // In the work folder only while parsing: libFuzzer's own paths stay relative to where
  // it was started.
  static const std::filesystem::path start = std::filesystem::current_path();
  if (::chdir(dir.c_str()) != 0) Fail("no work folder");
  const CliCommand cmd = ParseCli(args, out, err, env);
  if (::chdir(start.c_str()) != 0) Fail("no way back from the work folder");
  const std::string message = err.str();
  if (cmd.Command == CliCommand::Kind::None) {
    if (cmd.Exit == kExitUsage) {
      // One line that names the tool.
      if (!message.starts_with("zumelto-cli: ") || message.find('\n') != message.size() - 1 ||
          message.find('\r') != std::string::npos)
        Fail("a usage error that is not one line");
    } else if (cmd.Exit != kExitOk || out.str().empty()) {
      Fail("neither a command, nor help, nor a usage error");
    }
    return 0;
  }
  if (!message.empty()) Fail("a command with an error message");
  if (cmd.Command == CliCommand::Kind::Convert) {
    const auto& c = cmd.Conv;
    // An empty output folder passes here; the conversion refuses it with its reason.
    if (c.Paths.empty()) Fail("convert without paths");
    if (!fuzz::RuleListsSized(c.Rules)) Fail("a rule list lost its fixed size");
    if (c.Jobs < 1 || c.Jobs > 256) Fail("a job count out of range");
    if (c.WriteVersion != 0 && (c.WriteVersion < 220 || c.WriteVersion > 700))
      Fail("a write version out of range");
  }
  return 0;
}
