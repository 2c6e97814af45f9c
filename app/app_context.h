// The process-wide objects both front ends create once at start, and the
// start-up steps that need no window. Members are used from many threads
// through their own locks; the struct itself is created and started on the
// main thread before any worker runs and outlives them all.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/job_runner.h"
#include "app/run_folders.h"
#include "download/dispatcher.h"
#include "download/task_board.h"
#include "download/task_queue.h"
#include "library/cover_store.h"
#include "service/service_hosts.h"
#include "service/service_session.h"
#include "ui/download_list.h"
#include "ui/form.h"
#include "ui/live_settings.h"
#include "ui/settings_store.h"
#include "ui/status_line.h"

namespace pelmora {

struct AppContext {
  // The form gets its initial contents; the sizes start at zero.
  explicit AppContext(RunFolders folders);
  // The run-folder layout under `run_directory` (run_folders_under).
  explicit AppContext(std::string run_directory);
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  const RunFolders folders;
  const std::string run_directory;  // folders.home: no trailing "/"
  // The settings every procedure reads; the window's form shows them.
  LiveSettings settings;
  // The window's controls; only the window reads it.
  Form form;
  ServiceHosts hosts;
  TaskQueue task_queue;
  DownloadList download_list;
  StatusLine status_line;
  // Keeps a list row together with its queued task; see download/list_lock.h.
  ListLock list_lock;
  // The manners a session is made with (spacing, retry delays, network
  // settings); the hosts are always ctx.hosts. Set before any worker runs.
  ServiceSessionOptions session_options;
  // Covers fetched in this run, by address.
  CoverStore covers;
  // The background jobs (adds, parse, upload, refresh). Last, so that it
  // joins its jobs before anything they use goes.
  JobRunner jobs;

 private:
  friend void make_service_session(AppContext&, ServiceSessionOptions);
  friend ServiceSession* current_session(AppContext&);

  std::mutex session_mutex_;
  // The browser identity and risk-control manners of every JSON call to the
  // service, for the hosts it was made for.
  std::unique_ptr<ServiceSession> session_;
  // Sessions of earlier hosts stay alive: a worker may still hold one.
  std::vector<std::unique_ptr<ServiceSession>> retired_sessions_;
};

// PELMORA_HOME when set and not empty, else the folder of the program file;
// absolute, without a trailing "/".
std::string find_run_directory();

// The folder of the settings, the login and the subscriptions (no trailing
// "/"): run directory + "/配置", or ~/.config/pelmora/配置 when installed.
std::string config_dir(const AppContext& ctx);
// The default download folder, ending in "/": run directory + "/下载/", or
// ~/Videos/Pelmora/下载/ when installed (app/run_folders.h).
std::string download_root(const AppContext& ctx);
// One image per creator, ending in "/": run directory + "/头像/", or
// ~/.local/share/pelmora/头像/ when installed.
std::string avatar_dir(const AppContext& ctx);
// config_dir + "/Pelmora配置.ini".
std::string settings_file(const AppContext& ctx);
// The store of the settings file above.
SettingsStore settings_store(const AppContext& ctx);

// The download list, the task queue and the list lock of the context.
TaskBoard task_board(AppContext& ctx);
// What the context's dispatcher works on: its board, status line, form and
// current session.
DispatcherInputs dispatcher_inputs(AppContext& ctx);

// Takes `options` as ctx.session_options and makes the session for
// ctx.hosts at once (the hosts of `options` are replaced); without a
// show_status of its own it shows on ctx.status_line. Tests pass short retry
// delays and spacing.
void make_service_session(AppContext& ctx, ServiceSessionOptions options = {});

// The session for the current ctx.hosts, made from ctx.session_options on
// first use or when the hosts changed since; never null. Any thread.
ServiceSession* current_session(AppContext& ctx);

// In this order: creates "下载", reads the settings file into ctx.settings
// (and the window's boxes into the form, which then shows the settings),
// creates "头像", takes the service hosts, makes the service session, sets
// the login of 配置/登录.json on it (app/app_login.h).
// Failures to create folders are not reported; the steps go on.
void start_up_core(AppContext& ctx);

}  // namespace pelmora
