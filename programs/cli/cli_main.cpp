// pelmora-cli: the headless front end over the core.
//   pelmora-cli COMMAND [OPTIONS] [ARGS]
// Reads the settings file like the window does, applies the options for this
// run only (nothing is saved), then runs the command.
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/app_login.h"
#include "app/cli_options.h"
#include "programs/cli/commands.h"
#include "web/http_global.h"

namespace pelmora {
namespace {

const CliCommand* find_command(std::string_view name) {
  // The first command whose name matches is returned; null makes the caller report an unknown
  // command.
  for (const CliCommand& command : cli_commands()) {
    if (command.name == name)
      return &command;
  }
  return nullptr;
}

void print_usage(std::FILE* to) {
  std::string text =
      "usage: pelmora-cli COMMAND [OPTIONS] [ARGS]\n"
      "       pelmora-cli COMMAND --help\n\n"
      "commands:\n";
  for (const CliCommand& command : cli_commands()) {
    std::string left = "  " + std::string(command.name);
    // Names are padded to 20 columns so summaries line up; a longer name stays as it is, followed
    // by one space.
    if (left.size() < 20)
      left.resize(20, ' ');
    text += left + " " + std::string(command.summary) + "\n";
  }
  text += "\noptions of every command (for this run only, never saved):\n" + common_options_help() +
          "\nThe settings come from 配置/Pelmora配置.ini under the program's folder, or under\n"
          "PELMORA_HOME when that is set; an installed pelmora-cli keeps them in\n"
          "~/.config/pelmora/配置 and the library in ~/Videos/Pelmora/下载.\n";
  std::fputs(text.c_str(), to);
}

void print_command_usage(const CliCommand& command, std::FILE* to) {
  std::string text = "usage: pelmora-cli " + std::string(command.name) + " [OPTIONS]";
  if (!command.arguments.empty())
    text += " " + std::string(command.arguments);
  text += "\n" + std::string(command.summary) + "\n";
  if (!command.options.empty())
    text += "\noptions:\n" + options_help(command.options);
  text += "\ncommon options:\n" + common_options_help();
  std::fputs(text.c_str(), to);
}

int usage_error(std::string_view command, const std::string& message) {
  std::string where = command.empty() ? "pelmora-cli" : "pelmora-cli " + std::string(command);
  // Both lines name the command when there is one, so the hint points at "pelmora-cli add --help"
  // rather than the general usage.
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", where.c_str(), message.c_str(), where.c_str());
  return kExitUsage;
}

bool argument_count_fits(const CliCommand& command, std::size_t count) {
  if (count < static_cast<std::size_t>(command.min_arguments))
    return false;
  return command.max_arguments < 0 || count <= static_cast<std::size_t>(command.max_arguments);
}

int run_cli(const std::vector<std::string>& words) {
  if (words.empty()) {
    print_usage(stderr);
    return kExitUsage;
  }
  const std::string& name = words.front();
  // Help and version are handled before any command lookup. "help CMD" prints that command's
  // usage, and any words after CMD are ignored.
  if (name == "--help" || name == "-h" || name == "help") {
    if (name == "help" && words.size() > 1) {
      const CliCommand* command = find_command(words[1]);
      if (command == nullptr)
        return usage_error({}, "unknown command " + words[1]);
      print_command_usage(*command, stdout);
      return kExitOk;
    }
    print_usage(stdout);
    return kExitOk;
  }
  if (name == "--version") {
    std::puts("pelmora-cli " PELMORA_VERSION);
    return kExitOk;
  }
  const CliCommand* command = find_command(name);
  if (command == nullptr)
    return usage_error({}, "unknown command " + name);

  CliParseResult parsed = parse_cli_options({words.begin() + 1, words.end()}, command->options);
  if (!parsed.ok)
    return usage_error(command->name, parsed.error);
  const CliInvocation& invocation = parsed.invocation;
  // --help is honoured before the argument count is checked, so "add --help" works without a link.
  if (invocation.help) {
    print_command_usage(*command, stdout);
    return kExitOk;
  }
  if (!argument_count_fits(*command, invocation.arguments.size())) {
    return usage_error(command->name, "wrong number of arguments");
  }

  // HTTP and the context are set up only after every usage check, so a usage error touches no
  // files or network.
  global_http_init();
  AppContext ctx(find_run_folders());
  // Told once a run, beside the status line the summary ends with.
  ctx.session_options.login_expired =
      [&ctx, told = std::make_shared<std::atomic<bool>>(false)](std::string_view text) {
        ctx.status_line.show_status(text);
        // exchange returns the old value, so only the first of any concurrent callers sees false
        // and writes to stderr. The status line is updated on every call.
        if (!told->exchange(true)) {
          const std::string line = std::string(text) + "\n";
          std::fwrite(line.data(), 1, line.size(), stderr);
        }
      };
  start_up_core(ctx);
  if (command->refreshes_login)
    refresh_app_login(ctx);
  // The common options are applied after start-up and the login refresh, so those steps run before
  // this run's options are in the settings.
  ctx.settings.update(
      [&](Settings& settings) { apply_common_options(invocation.common, settings); });
  CliRun run{ctx, invocation, stdout, stderr};
  return command->run(run);
}

}  // namespace
}  // namespace pelmora

// run_cli's exit code passes through unchanged. Any escaping exception is reported on stderr and
// ends with kExitFailure.
int main(int argc, char** argv) {
  try {
    return pelmora::run_cli(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pelmora-cli: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "pelmora-cli: unexpected failure\n");
  }
  return pelmora::kExitFailure;
}
