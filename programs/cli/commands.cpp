/*
 * Builds the command list once, on the first call, from each command's factory. The function-local
 * static keeps that one list for the whole process, in the order the help shows.
 */
#include "programs/cli/commands.h"

namespace pelmora {

const std::vector<CliCommand>& cli_commands() {
  static const std::vector<CliCommand> commands = {
      settings_command(),       add_command(),         danmaku_command(),
      fetch_command(),          parse_command(),       refresh_danmaku_command(),
      upload_avatars_command(), login_command(),       logout_command(),
      subscribe_command(),      unsubscribe_command(), subscriptions_command(),
      sync_command(),
  };
  return commands;
}

}  // namespace pelmora
