// The commands of pelmora-cli. Each lives in programs/cli/<name>_command.cpp and
// is listed once in cli_commands() (commands.cpp).
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "app/cli_options.h"

namespace pelmora {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// What a handler gets: the started context (settings restored, common
// options applied) and its own options and arguments.
struct CliRun {
  AppContext& ctx;
  const CliInvocation& invocation;
  std::FILE* out;
  std::FILE* err;
};

struct CliCommand {
  std::string_view name;
  std::string_view arguments;  // usage of the arguments, e.g. "LINK..."
  std::string_view summary;    // one line for the command list
  std::vector<CliOptionInfo> options;
  int min_arguments = 0;
  int max_arguments = 0;  // -1: no limit
  // Returns the exit code; must not throw.
  int (*run)(CliRun& run) = nullptr;
  // Whether the kept login is renewed before the command runs (see
  // app/app_login.h); not for the commands that replace or drop it.
  bool refreshes_login = true;
};

// Each command's entry, defined in its own file.
CliCommand settings_command();
CliCommand add_command();
CliCommand danmaku_command();
CliCommand fetch_command();
CliCommand parse_command();
CliCommand refresh_danmaku_command();
CliCommand upload_avatars_command();
CliCommand login_command();
CliCommand logout_command();
CliCommand subscribe_command();
CliCommand unsubscribe_command();
CliCommand subscriptions_command();
CliCommand sync_command();

// Every command, in the order --help lists them.
const std::vector<CliCommand>& cli_commands();

}  // namespace pelmora
