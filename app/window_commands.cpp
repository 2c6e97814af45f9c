/*
 * Handlers for the window's controls that act on the context's settings, form, download list,
 * status line and job runner, and on the platform's picker, browser and clipboard. The upload and
 * the refresh run as named jobs of the runner. Each checks busy() before its work and checks
 * start()'s answer after, so only one of each runs. Their settings are copied when the button is
 * clicked, and the job holds the status line by reference.
 */
#include "app/window_commands.h"

#include <string>

#include "library/danmaku_refresh.h"
#include "ui/form_defaults.h"
#include "ui/settings_form.h"
#include "ui/settings_store.h"
#include "ui/settings_table.h"
#include "ui/steppers.h"

namespace pelmora {

void reset_danmaku_style(LiveSettings& settings) {
  settings.update(
      [](Settings& held) { held.danmaku.style_line = std::string(kDefaultDanmakuStyle); });
}

void change_save_folder(AppContext& ctx, Platform& platform) {
  std::string folder = platform.pick_folder(kChangeFolderTitle, {});
  // A cancelled picker returns an empty path, which leaves save_path as it was.
  if (!folder.empty())
    ctx.settings.update([&](Settings& held) { held.download.save_path = std::move(folder); });
  // The settings are saved even after a cancel.
  save_window_settings(ctx);
}

bool save_window_settings(const AppContext& ctx) {
  // The window's other boxes (the parse page's) first, then the settings
  // over them: a number box being typed into is stored as its last value.
  const SettingsStore store = settings_store(ctx);
  const bool boxes = store.save_settings(ctx.form);
  // The boxes are saved first and their result is kept, so store.save runs even when that save
  // failed; the answer is false if either one failed.
  return store.save(ctx.settings.get()) && boxes;
}

void visit_emby(const MediaServerSettings& server, Platform& platform) {
  if (!server.address.empty())
    platform.open_url(server.address);
}

void check_for_update(Platform& platform, const AboutLinks& links) {
  platform.set_clipboard_text(links.update_access_code);
  platform.open_url(links.update_page_address);
}

void open_feedback(Platform& platform, const AboutLinks& links) {
  platform.open_url(links.feedback_group_address);
}

void clear_download_list(AppContext& ctx) {
  ctx.download_list.clear_rows();
}

namespace {

// One upload and one refresh at a time.
constexpr std::string_view kUploadJob = "upload-avatars";
constexpr std::string_view kRefreshJob = "refresh-danmaku";

}  // namespace

bool start_avatar_upload(AppContext& ctx, std::function<void(const UploadAvatarsResult&)> on_end) {
  // When an upload is already running, the busy text is shown before any options are built.
  if (ctx.jobs.busy(kUploadJob)) {
    ctx.status_line.show_status(kUploadBusyText);
    return false;
  }
  UploadAvatarsOptions options =
      upload_options_from(ctx.settings.get().media_server, avatar_dir(ctx));
  StatusLine& status = ctx.status_line;
  // The job owns its options and on_end by moving them in; status is held by reference, so the
  // context must outlive the job.
  const JobRunner::Start started = ctx.jobs.start(
      [options = std::move(options), &status, on_end = std::move(on_end)] {
        const UploadAvatarsResult result = upload_avatars(options, status);
        if (on_end)
          on_end(result);
      },
      std::string(kUploadJob));
  // start can still answer kBusy if another start got in between busy() and here.
  if (started == JobRunner::Start::kBusy)
    ctx.status_line.show_status(kUploadBusyText);
  return started == JobRunner::Start::kStarted;
}

bool start_danmaku_refresh(AppContext& ctx, Platform& platform, std::function<void()> on_end) {
  ctx.status_line.show_status(kRefreshStartText);
  // When a refresh is already running, the start text just shown stays on the status line.
  if (ctx.jobs.busy(kRefreshJob))
    return false;
  // A copy is taken once; the folder picker and the job's options both use it.
  const Settings settings = ctx.settings.get();
  std::string folder = platform.pick_folder(
      kRefreshFolderTitle, refresh_start_folder(settings.download.save_path, ctx.run_directory));
  if (folder.empty()) {
    // Cancel means cancel: not a walk over the whole run directory.
    ctx.status_line.show_status({});
    return false;
  }
  DanmakuRefreshOptions options;
  options.folder = std::move(folder);
  options.run_directory = ctx.run_directory;
  options.hosts = ctx.hosts;
  options.session = current_session(ctx);
  // The danmaku options are built from this copy, so edits made while the job runs do not reach
  // it.
  options.settings = danmaku_settings_from(settings.danmaku, ctx.hosts);
  StatusLine& status = ctx.status_line;
  const JobRunner::Start started = ctx.jobs.start(
      [options = std::move(options), &status, on_end = std::move(on_end)] {
        refresh_danmaku(options, status);
        if (on_end)
          on_end();
      },
      std::string(kRefreshJob));
  if (started == JobRunner::Start::kStarted)
    return true;
  // A second click that came in between: its own message is the running one's.
  if (started != JobRunner::Start::kBusy)
    ctx.status_line.show_status({});
  return false;
}

}  // namespace pelmora
