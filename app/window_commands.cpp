#include "app/window_commands.h"

#include <string>

#include "library/danmaku_refresh.h"
#include "ui/control_names.h"
#include "ui/form_defaults.h"
#include "ui/settings_store.h"
#include "ui/steppers.h"

namespace pelmora {

bool press_stepper(AppContext& ctx, std::string_view button) {
  bool up = false;
  const Stepper* stepper = find_stepper(button, up);
  if (stepper == nullptr)
    return false;
  ctx.form.set_text(stepper->box,
                    stepped_text(ctx.form.text(stepper->box), stepper->upper_bound, up));
  on_box_edited(ctx, stepper->box);
  return true;
}

void on_box_edited(AppContext& ctx, std::string_view box) {
  // Read back from the form, so the mirror always equals what the box shows.
  if (box == ctl::kScrollSize)
    ctx.danmaku_sizes.scroll_size = box_integer(ctx.form.text(ctl::kScrollSize));
  else if (box == ctl::kFixedSize)
    ctx.danmaku_sizes.fixed_size = box_integer(ctx.form.text(ctl::kFixedSize));
}

void reset_danmaku_style(Form& form) {
  form.set_text(ctl::kDanmakuStyle, std::string(kDefaultDanmakuStyle));
}

void change_save_folder(AppContext& ctx, Platform& platform) {
  std::string folder = platform.pick_folder(kChangeFolderTitle, {});
  if (!folder.empty())
    ctx.form.set_text(ctl::kSavePath, std::move(folder));
  save_window_settings(ctx);
}

bool save_window_settings(const AppContext& ctx) {
  return settings_store(ctx).save_settings(ctx.form);
}

void visit_emby(const Form& form, Platform& platform) {
  std::string address = form.text(ctl::kEmbyUrl);
  if (!address.empty())
    platform.open_url(address);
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
  if (ctx.jobs.busy(kUploadJob)) {
    ctx.status_line.show_status(kUploadBusyText);
    return false;
  }
  UploadAvatarsOptions options = upload_options_from(ctx.form, avatar_dir(ctx));
  StatusLine& status = ctx.status_line;
  const JobRunner::Start started = ctx.jobs.start(
      [options = std::move(options), &status, on_end = std::move(on_end)] {
        const UploadAvatarsResult result = upload_avatars(options, status);
        if (on_end)
          on_end(result);
      },
      std::string(kUploadJob));
  if (started == JobRunner::Start::kBusy)
    ctx.status_line.show_status(kUploadBusyText);
  return started == JobRunner::Start::kStarted;
}

bool start_danmaku_refresh(AppContext& ctx, Platform& platform, std::function<void()> on_end) {
  ctx.status_line.show_status(kRefreshStartText);
  if (ctx.jobs.busy(kRefreshJob))
    return false;
  std::string folder =
      platform.pick_folder(kRefreshFolderTitle, refresh_start_folder(ctx.form, ctx.run_directory));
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
  options.settings = danmaku_settings_from(ctx.form, ctx.danmaku_sizes, ctx.hosts);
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
