// The command line of zumelto-cli.
#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <thread>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/rules.h"
#include "convert/locations.h"
#include "convert/options.h"
#include "convert/settings.h"
#include "util/system.h"

namespace zumelto::cli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTypeNames[] = {"all", "jw", "jww", "jws", "jwc", "jwk"};

fs::path ArgPath(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::vector<fs::path> ArgPaths(const std::vector<std::string>& args) {
  std::vector<fs::path> paths;
  for (const auto& a : args) paths.push_back(ArgPath(a));
  return paths;
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Whether the command line asks for JSON, read from the arguments themselves for when
// parsing them failed: --json before any "--" (after which everything is a path).
bool AsksForJson(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size() && args[i] != "--"; ++i)
    if (args[i] == "--json") return true;
  return false;
}

}  // namespace

CliEnv DefaultEnv(const fs::path& exePath) {
  const fs::path folder = exePath.parent_path();
  const fs::path gui = ProgramFileName("zumelto");
  fs::path guiExe = folder / gui;
  std::error_code ec;
  if (!fs::exists(guiExe, ec) && fs::exists(folder / "app" / gui, ec))
    guiExe = folder / "app" / gui;
  const TAppPaths paths = DecideAppPaths(guiExe);
  return {paths.SettingsFile, nullptr};
}

namespace {

// What the convert command is given: its options, the rule options and the texts that
// become paths once parsed.
struct ConvertArgs {
  ConvertCliOptions conv;
  RuleArgs rules;
  std::string outputDir, settingsFile;
  std::vector<std::string> paths;
  int backups = -1;  // -1: as the options file says
  std::string logFile;
};

// The rule options of the commands that apply rules, and --settings.
void AddRuleOptions(CLI::App* c, RuleArgs& rules, std::string& settingsFile) {
  c->add_option("--mode", rules.Mode, "Rule mode")->check(CLI::IsMember(ModeNames()));
  c->add_option("--pair", rules.Pairs,
                "SRC DST: texts in font SRC get font DST (repeatable, first wins)")
      ->allow_extra_args(false);
  c->add_option("--other", rules.Other,
                "Font for all other texts in mode pairs (default: keep them)");
  c->add_option("--group", rules.Groups, "G FONT: font for layer group G (0-15 or 0-9/A-F)")
      ->allow_extra_args(false);
  c->add_option("--layer", rules.Layers, "G L FONT: font for layer L of layer group G")
      ->allow_extra_args(false);
  c->add_option("--color", rules.Colors, "C FONT: font for pen colour C (1-9, 101-356)")
      ->allow_extra_args(false);
  c->add_flag("--dimensions", rules.Dimensions, "Also the texts of dimensions");
  c->add_flag("--blocks", rules.Blocks, "Also the texts inside block definitions");
  c->add_option("--settings", settingsFile, "Settings file with the rules (default: the GUI's)")
      ->check(CLI::ExistingFile);
}

CLI::App* AddConvert(CLI::App& app, ConvertArgs& a) {
  ConvertCliOptions& conv = a.conv;
  conv.Jobs = int(std::max(1u, std::thread::hardware_concurrency()));
  auto* c = app.add_subcommand("convert", "Convert files and folders into --output-dir.");
  c->add_option("--output-dir", a.outputDir, "Folder the converted files are written to")
      ->required();
  AddRuleOptions(c, a.rules, a.settingsFile);
  c->add_option("--write-version", conv.WriteVersion, "Write this version (220-700) instead")
      ->check(CLI::Range(220, 700));
  c->add_flag("--recursive", conv.Recursive, "Also the files of subfolders");
  c->add_option("--jobs", conv.Jobs, "Files converted at once (default: number of cores)")
      ->check(CLI::Range(1, 256));
  c->add_flag("--dry-run", conv.DryRun, "Read and decide, write nothing");
  c->add_option("--backups", a.backups,
                "Older backups kept: .BAK moves to .BK1 ... .BK<N> before a new one (0-9; "
                "default: BackupGenerations in the desktop program's zumelto.ini, else 3)")
      ->check(CLI::Range(0, kMaxBackupGenerations));
  auto* log = c->add_option("--log", a.logFile,
                            "Write the run log to FILE (default: zumelto-<date>-<time>.log.jsonl "
                            "in the output folder; never over an existing file)");
  c->add_flag("--no-log", conv.NoLog, "Write no run log")->excludes(log);
  c->add_flag("--resume", conv.Resume,
              "Skip targets that the run logs in the output folder show up to date (same "
              "rules, source unchanged, target as written)");
  c->add_flag("--json", conv.Json, "Print one JSON document");
  c->add_option("PATH", a.paths, ".jww/.jws files or folders")->required();
  return c;
}

// What the render command is given: its options, the rule options of --after and the
// texts that become paths once parsed.
struct RenderArgs {
  RenderOptions render;
  RuleArgs rules;
  std::string outputDir, settingsFile;
  std::vector<std::string> paths;
};

CLI::App* AddRender(CLI::App& app, RenderArgs& a) {
  auto* r = app.add_subcommand(
      "render", "Draw files as SVG pictures (FILE.svg) into --output-dir, to see their fonts.");
  r->add_option("--output-dir", a.outputDir, "Folder the pictures are written to")->required();
  r->add_flag("--after", a.render.After,
              "Show the files as the rules would convert them, the changed texts outlined "
              "(rules as convert takes them)");
  AddRuleOptions(r, a.rules, a.settingsFile);
  r->add_option("--width", a.render.WidthPx, "Width of the pictures in pixels (default 1024)")
      ->check(CLI::Range(16, 32768));
  r->add_flag("--json", a.render.Json, "Print one JSON document");
  r->add_option("FILE", a.paths, ".jww/.jws files")->required();
  return r;
}

CLI::App* AddLog(CLI::App& app, LogOptions& log, std::string& file) {
  auto* l = app.add_subcommand("log", "Print a run log as a table.");
  l->add_flag("--json", log.Json, "Print one JSON document");
  l->add_option("FILE", file, "zumelto-*.log.jsonl")->required();
  return l;
}

CLI::App* AddRestore(CLI::App& app, RestoreOptions& restore, std::string& file) {
  auto* r = app.add_subcommand(
      "restore", "Undo the run of a log: put back its backups, remove the files it created.");
  r->add_flag("--dry-run", restore.DryRun, "Tell what would be done, change nothing");
  r->add_flag("--json", restore.Json, "Print one JSON document");
  r->add_option("LOG", file, "The run log of the conversion to undo")->required();
  return r;
}

CLI::App* AddFonts(CLI::App& app, FontsOptions& fonts, std::vector<std::string>& paths) {
  auto* f = app.add_subcommand("fonts", "Print the fonts each file uses.");
  f->add_flag("--json", fonts.Json, "Print one JSON document");
  f->add_option("PATH", paths, ".jww/.jws files or folders")->required();
  return f;
}

CLI::App* AddList(CLI::App& app, ListOptions& list, std::string& type, std::string& folder) {
  auto* l = app.add_subcommand("list", "Print the file list of a folder.");
  l->add_option("--type", type, "all|jw|jww|jws|jwc|jwk")
      ->check(CLI::IsMember({"all", "jw", "jww", "jws", "jwc", "jwk"}));
  l->add_flag("--json", list.Json, "Print one JSON document");
  l->add_option("FOLDER", folder, "Folder")->required();
  return l;
}

CLI::App* AddInfo(CLI::App& app, InfoOptions& info, std::string& file) {
  auto* i = app.add_subcommand("info", "Print what a drawing or figure holds.");
  i->add_flag("--json", info.Json, "Print one JSON document");
  i->add_option("FILE", file, ".jww or .jws file")->required();
  return i;
}

// The rules of a conversion: from the rule options, else from the settings file named
// with --settings, else from the desktop program's. False with the reason in error.
bool ResolveRules(const RuleArgs& rules, const std::string& settingsFile, const CliEnv& env,
                  TConvSettings& out, std::string& error) {
  if (rules.Any()) {
    if (!settingsFile.empty()) {
      error = "--settings: not with rule options (they start from the defaults)";
      return false;
    }
    return BuildRules(rules, out, error);
  }
  // A file named on purpose must be a settings file; the desktop program's own is read
  // leniently, as the program itself reads it.
  if (!settingsFile.empty()) {
    if (const TResult checked = CheckSettingsFile(ArgPath(settingsFile)); !checked) {
      error = "--settings " + settingsFile + ": " + ReasonText(checked.Reason, checked.Detail);
      return false;
    }
  }
  TSettingsFile file;
  LoadSettings(settingsFile.empty() ? env.SettingsFile : ArgPath(settingsFile), file);
  out = file.Conv;
  return true;
}

// The rules of render --after; rule options without --after are refused.
bool RenderRules(RenderArgs& a, const CliEnv& env, std::string& error) {
  if (!a.render.After) {
    if (!a.rules.Any() && a.settingsFile.empty()) return true;
    error = "--after: the rule options and --settings are for --after, which is not given";
    return false;
  }
  return ResolveRules(a.rules, a.settingsFile, env, a.render.Rules, error);
}

}  // namespace

CliCommand ParseCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const CliEnv& env) {
  CliCommand cmd;
  CLI::App app{"Changes the font names of the texts in Jw_cad drawings (.jww) and figures (.jws).",
               "zumelto-cli"};
  app.require_subcommand(1, 1);
  // A word that starts with "/" is a path (/projects/plans on the current drive), never an
  // option switch, on Windows too; subcommands take this from the app they are added to.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "zumelto-cli " ZUMELTO_VERSION);

  ConvertArgs conv;
  AddConvert(app, conv);
  std::vector<std::string> fontPaths;
  CLI::App* f = AddFonts(app, cmd.Fonts, fontPaths);
  std::string type = "all", listFolder;
  CLI::App* l = AddList(app, cmd.List, type, listFolder);
  std::string infoFile;
  CLI::App* i = AddInfo(app, cmd.Info, infoFile);
  std::string logFile, restoreFile;
  CLI::App* lg = AddLog(app, cmd.Log, logFile);
  CLI::App* rs = AddRestore(app, cmd.Restore, restoreFile);
  RenderArgs render;
  CLI::App* rd = AddRender(app, render);

  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  try {
    app.parse(int(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      cmd.Exit = app.exit(e, out, err);
      return cmd;
    }
    cmd.Exit = ReportFailure(out, err, AsksForJson(args), OneLine(e.what()), kExitUsage);
    return cmd;
  }

  if (lg->parsed()) {
    cmd.Log.File = ArgPath(logFile);
    cmd.Command = CliCommand::Kind::Log;
  } else if (rs->parsed()) {
    cmd.Restore.LogFile = ArgPath(restoreFile);
    cmd.Command = CliCommand::Kind::Restore;
  } else if (i->parsed()) {
    cmd.Info.File = ArgPath(infoFile);
    cmd.Command = CliCommand::Kind::Info;
  } else if (l->parsed()) {
    cmd.List.Folder = ArgPath(listFolder);
    for (int k = 0; k < 6; ++k)
      if (type == kTypeNames[k]) cmd.List.Type = k;
    cmd.Command = CliCommand::Kind::List;
  } else if (f->parsed()) {
    cmd.Fonts.Paths = ArgPaths(fontPaths);
    cmd.Command = CliCommand::Kind::Fonts;
  } else if (rd->parsed()) {
    if (std::string error; !RenderRules(render, env, error)) {
      cmd.Exit = ReportFailure(out, err, render.render.Json, error, kExitUsage);
    } else {
      cmd.Render = std::move(render.render);
      cmd.Render.Files = ArgPaths(render.paths);
      cmd.Render.OutputDir = ArgPath(render.outputDir);
      cmd.Command = CliCommand::Kind::Render;
    }
  } else if (std::string error;
             !ResolveRules(conv.rules, conv.settingsFile, env, conv.conv.Rules, error)) {
    cmd.Exit = ReportFailure(out, err, conv.conv.Json, error, kExitUsage);
  } else {
    cmd.Conv = std::move(conv.conv);
    cmd.Conv.BackupGenerations =
        conv.backups >= 0 ? conv.backups : LoadProgramOptions(env.SettingsFile).BackupGenerations;
    cmd.Conv.Paths = ArgPaths(conv.paths);
    cmd.Conv.OutputDir = ArgPath(conv.outputDir);
    if (!conv.logFile.empty()) cmd.Conv.LogFile = ArgPath(conv.logFile);
    cmd.Command = CliCommand::Kind::Convert;
  }
  return cmd;
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnv& env) {
  const CliCommand cmd = ParseCli(args, out, err, env);
  switch (cmd.Command) {
    case CliCommand::Kind::Info:
      return Info(cmd.Info, out, err);
    case CliCommand::Kind::List:
      return List(cmd.List, out, err);
    case CliCommand::Kind::Fonts:
      return Fonts(cmd.Fonts, out, err);
    case CliCommand::Kind::Convert:
      return Convert(cmd.Conv, env.Interrupted, out, err);
    case CliCommand::Kind::Log:
      return Log(cmd.Log, out, err);
    case CliCommand::Kind::Restore:
      return Restore(cmd.Restore, out, err);
    case CliCommand::Kind::Render:
      return Render(cmd.Render, out, err);
    case CliCommand::Kind::None:
      break;
  }
  return cmd.Exit;
}

}  // namespace zumelto::cli
