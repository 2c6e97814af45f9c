// pelmora-cli upload-avatars: uploads the collected avatars to the media
// server as person images, as the settings page's button does. The key comes
// from the settings file or PELMORA_EMBY_API_KEY and is never printed.
#include <cstdlib>
#include <string>

#include "emby/upload_avatars.h"
#include "programs/cli/commands.h"

namespace pelmora {

namespace {

int run_upload_avatars(CliRun& run) {
  UploadAvatarsOptions options =
      upload_options_from(run.ctx.settings.get().media_server, avatar_dir(run.ctx));
  if (run.invocation.has("--emby-url"))
    options.server_address = run.invocation.value("--emby-url");
  if (const char* key = std::getenv("PELMORA_EMBY_API_KEY"); key != nullptr && *key != '\0')
    options.api_key = key;
  if (options.api_key.empty()) {
    std::fputs("pelmora-cli upload-avatars: no API key (编辑框_emby_api or PELMORA_EMBY_API_KEY)\n",
               run.err);
    return kExitUsage;
  }
  const UploadAvatarsResult result = upload_avatars(options, run.ctx.status_line);
  std::fprintf(run.out, "%s\n", result.status_text.c_str());
  if (!result.listed)
    std::fprintf(run.err, "pelmora-cli upload-avatars: %s\n", result.error.c_str());
  else if (result.refused > 0)
    std::fprintf(run.err, "pelmora-cli upload-avatars: %d uploads refused\n", result.refused);
  const bool flushed = std::fflush(run.out) == 0;
  return flushed && result.listed && result.refused == 0 ? kExitOk : kExitFailure;
}

}  // namespace

CliCommand upload_avatars_command() {
  return {.name = "upload-avatars",
          .arguments = "",
          .summary = "upload the avatars of 头像/ to the media server as person images",
          .options = {{"--emby-url", "URL", "the media server's address (else 编辑框_emby_url)"}},
          .min_arguments = 0,
          .max_arguments = 0,
          .run = run_upload_avatars};
}

}  // namespace pelmora
