// Command-line parsing of pelmora-cli, kept apart from the program so it can
// be tested: `pelmora-cli COMMAND [OPTIONS] [ARGS]`, options anywhere after
// the command name, before or between its arguments ("--" ends them). Common
// options override a setting for one run and are never saved. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/settings.h"

namespace pelmora {

// An option one command accepts beside the common ones.
struct CliOptionInfo {
  std::string name;        // with the dashes: "--wait"
  std::string value_name;  // "N", "DIR"; empty for a flag
  std::string help;
};

// Overrides of settings for one run; unset ones leave the setting alone.
struct CommonOptions {
  std::optional<std::string> save_dir;  // absolute, an existing directory
  std::optional<int> threads;
  std::optional<bool> group_by_type;
  std::optional<bool> group_by_creator;
  std::optional<int> scroll_size;
  std::optional<int> fixed_size;
  std::optional<std::string> quality;  // the quality ceiling, as written in the settings
  std::optional<std::string> codec;    // the codec order, as written in the settings
};

struct CliInvocation {
  CommonOptions common;
  // Command options in the order given: name with dashes, value ("" for flags).
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> arguments;
  bool help = false;

  bool has(std::string_view option) const;
  // Value of the last occurrence; "" when absent.
  std::string value(std::string_view option) const;
};

struct CliParseResult {
  bool ok = false;
  std::string error;  // one line for stderr when !ok
  CliInvocation invocation;
};

// Parses the words after the command name. Accepts "--name VALUE" and
// "--name=VALUE" anywhere among the arguments; after "--" every word is an
// argument, and so is a lone "-".
CliParseResult parse_cli_options(const std::vector<std::string>& words,
                                 const std::vector<CliOptionInfo>& command_options);

// Writes the overrides into the form's controls.
void apply_common_options(const CommonOptions& options, Settings& settings);

// Help lines, one per option, each ending in "\n".
std::string options_help(const std::vector<CliOptionInfo>& infos);
std::string common_options_help();

}  // namespace pelmora
