// The command lines of zumelto-cli audit and profile, and --profile of the commands that
// take rules.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/rules.h"
#include "convert/profile.h"

namespace CLI {
class App;
}

namespace zumelto::cli {

// The profile named by --profile, refused together with the rule options or --settings
// (a profile never mixes with other rules): false with a one-line message naming the
// option, the line or key of the profile and why.
bool ProfileOfArgs(const std::string& file, const RuleArgs& rules, const std::string& settings,
                   TProfile& profile, RulesOrigin& origin, std::string& error);

// What audit is given as typed.
struct AuditArgs {
  AuditOptions options;
  RuleArgs rules;
  std::string settingsFile, profileFile, html;
  std::vector<std::string> paths;
};
CLI::App* AddAudit(CLI::App& app, AuditArgs& a);
// The options of a parsed audit: false with a one-line message when they are refused.
bool FinishAudit(AuditArgs& a, const CliEnv& env, AuditOptions& o, std::string& error);

// What profile and its subcommands are given as typed.
struct ProfileArgs {
  ProfileOptions options;
  std::string input, output, name;
  CLI::App *importSettings = nullptr, *importMapping = nullptr, *check = nullptr;
};
CLI::App* AddProfileCommand(CLI::App& app, ProfileArgs& a);
bool FinishProfile(ProfileArgs& a, const CliEnv& env, ProfileOptions& o, std::string& error);

}  // namespace zumelto::cli
