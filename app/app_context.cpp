/*
 * Builds the process-wide context and its start-up. Folder paths are derived from RunFolders. The
 * service session is guarded by session_mutex_ and is remade whenever ctx.hosts changes. A
 * replaced session keeps a login that is still valid and stays alive in a retired list.
 * start_up_core loads the settings before the hosts, and makes the session before the login file
 * is read.
 */
#include "app/app_context.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/app_login.h"
#include "app/service_hosts_file.h"
#include "ui/form_defaults.h"
#include "ui/settings_form.h"
#include "ui/settings_store.h"

namespace pelmora {

namespace {

// Removes trailing slashes but keeps a lone "/": for example, "/a//" becomes "/a" and "/" stays
// "/".
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Errors from the check and from creating the folder are both ignored.
void make_folder(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error))
    std::filesystem::create_directories(path, error);
}

}  // namespace

// run_directory reads this->folders because the parameter has already been moved into that member,
// which is declared first.
AppContext::AppContext(RunFolders folders)
    : folders(std::move(folders)), run_directory(this->folders.home) {
  apply_initial_contents(form);
}

AppContext::AppContext(std::string run_directory)
    : AppContext(run_folders_under(std::move(run_directory))) {}

std::string find_run_directory() {
  std::error_code error;
  const char* home = std::getenv("PELMORA_HOME");
  std::filesystem::path dir;
  if (home != nullptr && *home != '\0') {
    // When making the path absolute fails, the variable's value is kept as given.
    dir = std::filesystem::absolute(home, error);
    if (error)
      dir = home;
  } else {
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without PELMORA_HOME the program file's folder is used, or the current directory when
    // /proc/self/exe cannot be read.
    dir = error ? std::filesystem::current_path(error) : program.parent_path();
  }
  return without_trailing_slash(dir.lexically_normal().string());
}

std::string config_dir(const AppContext& ctx) {
  return ctx.folders.config;
}

std::string download_root(const AppContext& ctx) {
  return ctx.folders.downloads;
}

std::string avatar_dir(const AppContext& ctx) {
  return ctx.folders.avatars;
}

std::string settings_file(const AppContext& ctx) {
  return ctx.folders.config + "/" + std::string(kSettingsFileName);
}

SettingsStore settings_store(const AppContext& ctx) {
  return SettingsStore::for_file(settings_file(ctx));
}

TaskBoard task_board(AppContext& ctx) {
  return {ctx.list_lock, ctx.download_list, ctx.task_queue};
}

DispatcherInputs dispatcher_inputs(AppContext& ctx) {
  // Both lambdas read the settings and the session at each call, so later changes reach the
  // dispatcher.
  return {task_board(ctx), ctx.status_line, [&ctx] { return ctx.settings.download(); },
          [&ctx] { return current_session(ctx); }};
}

namespace {

std::unique_ptr<ServiceSession> session_for(AppContext& ctx) {
  ServiceSessionOptions options = ctx.session_options;
  options.hosts = ctx.hosts;
  if (!options.show_status) {
    StatusLine* status_line = &ctx.status_line;
    // The status line is captured by pointer; the context outlives every session.
    options.show_status = [status_line](std::string_view message) {
      status_line->show_status(message);
    };
  }
  return std::make_unique<ServiceSession>(std::move(options));
}

bool same_hosts(const ServiceHosts& a, const ServiceHosts& b) {
  return a.api_host == b.api_host && a.space_host == b.space_host &&
         a.video_page_host == b.video_page_host && a.comment_host == b.comment_host &&
         a.login_host == b.login_host;
}

// A session made for other hosts goes on with the login of the one it
// replaces, unless the service ended that login.
void replace_session(AppContext& ctx, std::unique_ptr<ServiceSession>& current,
                     std::vector<std::unique_ptr<ServiceSession>>& retired) {
  std::unique_ptr<ServiceSession> next = session_for(ctx);
  if (current) {
    // The login carries over only while it is still logged in, so a login the service ended stays
    // ended.
    if (current->login_status() == LoginStatus::kLoggedIn)
      next->set_login(current->login());
    retired.push_back(std::move(current));
  }
  current = std::move(next);
}

}  // namespace

void make_service_session(AppContext& ctx, ServiceSessionOptions options) {
  std::lock_guard lock(ctx.session_mutex_);
  ctx.session_options = std::move(options);
  replace_session(ctx, ctx.session_, ctx.retired_sessions_);
}

ServiceSession* current_session(AppContext& ctx) {
  std::lock_guard lock(ctx.session_mutex_);
  // Any difference in the five hosts makes a new session here, under the same lock.
  if (ctx.session_ && same_hosts(ctx.session_->options().hosts, ctx.hosts))
    return ctx.session_.get();
  // An identity fetched from other hosts would be wrong for these.
  replace_session(ctx, ctx.session_, ctx.retired_sessions_);
  return ctx.session_.get();
}

void start_up_core(AppContext& ctx) {
  make_folder(download_root(ctx));
  const SettingsStore store = settings_store(ctx);
  Settings settings = ctx.settings.get();
  // The file is loaded into a copy of the current settings, which is then published.
  store.load(settings);
  ctx.settings.set(settings);
  store.restore_settings(ctx.form);
  show_settings_in_form(settings, ctx.form);
  make_folder(avatar_dir(ctx));
  ctx.hosts = service_hosts_from(settings.service);
  ServiceSessionOptions manners = ctx.session_options;
  // A negative spacing in the settings keeps the spacing of the context's session options.
  if (settings.service.call_spacing_ms >= 0)
    manners.call_spacing_ms = settings.service.call_spacing_ms;
  make_service_session(ctx, std::move(manners));
  load_app_login(ctx);
}

}  // namespace pelmora
