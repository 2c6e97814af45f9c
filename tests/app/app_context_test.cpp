/*
 * Checks how an AppContext is built and started: start_up_core makes the run's folders, reads the
 * settings file and builds the service session, and the path helpers (download_root, avatar_dir,
 * settings_file, login_file, config_dir) report where each thing lives. The tests cover a run
 * folder that already has a settings file, an empty folder, folders split apart by RunFolders,
 * call spacing outside its range, the session following ctx.hosts, and where the run directory
 * comes from. The constructor alone leaves the defaults in ctx.settings; only start_up_core reads
 * the file.
 */
#include "app/app_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_login.h"
#include "tests/support/temp_dir.h"
#include "ui/control_names.h"
#include "ui/settings_form.h"
#include "ui/settings_store.h"
#include "ui/settings_table.h"
#include "web/encoding.h"

namespace pelmora {
namespace {

TEST(AppContext, StartUpMakesFoldersAndReadsTheSettingsFile) {
  test::TempDir dir;
  const std::string run = dir / "run";
  std::filesystem::create_directories(run + "/配置");
  test::write_file(settings_file_path(run),
                   text_to_settings_encoding("[编辑框]\r\n编辑框_滚动弹幕大小=30\r\n"
                                             "编辑框_固定弹幕大小=abc\r\n"
                                             "[服务]\r\napi_host=http://127.0.0.1:8123\r\n"
                                             "call_spacing_ms=50\r\n"));
  // The trailing slash is dropped, so run_directory compares equal to run without it.
  AppContext ctx(run + "/");
  EXPECT_EQ(ctx.run_directory, run);
  EXPECT_EQ(ctx.settings.get().download.max_threads, 5);  // defaults before start-up
  EXPECT_EQ(ctx.settings.get().danmaku.scroll_size, 25);

  // start_up_core reads the file; the values under [服务] reach both ctx.hosts and the options of
  // the session that current_session hands out.
  start_up_core(ctx);
  EXPECT_TRUE(std::filesystem::is_directory(run + "/下载"));
  EXPECT_TRUE(std::filesystem::is_directory(run + "/头像"));
  EXPECT_EQ(download_root(ctx), run + "/下载/");
  EXPECT_EQ(avatar_dir(ctx), run + "/头像/");
  EXPECT_EQ(settings_file(ctx), run + "/配置/Pelmora配置.ini");
  EXPECT_EQ(ctx.settings.get().danmaku.scroll_size, 30);
  EXPECT_EQ(ctx.settings.get().danmaku.fixed_size, 18);  // a box without a number: the default
  EXPECT_EQ(ctx.hosts.api_host, "http://127.0.0.1:8123");
  EXPECT_EQ(ctx.status_line.status_title(), "Pelmora");
  EXPECT_EQ(current_session(ctx)->options().call_spacing_ms, 50);
  EXPECT_EQ(current_session(ctx)->options().hosts.api_host, "http://127.0.0.1:8123");

  // A second start leaves everything as it is.
  test::write_file(run + "/下载/keep", "x");
  // A second context on the same folder, named without the slash; start-up must not clear or
  // remake 下载, so the keep file survives.
  AppContext again(run);
  start_up_core(again);
  EXPECT_EQ(test::read_file(run + "/下载/keep"), "x");
}

TEST(AppContext, FirstStartInAnEmptyFolder) {
  test::TempDir dir;
  AppContext ctx(dir.str());
  start_up_core(ctx);
  // Start-up makes 配置 even with nothing in it, and it writes no settings file of its own.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "配置"));
  EXPECT_FALSE(std::filesystem::exists(settings_file(ctx)));
  EXPECT_EQ(ctx.settings.get().danmaku.scroll_size, 25);
  EXPECT_EQ(ctx.settings.get().danmaku.fixed_size, 18);
  // 200 ms is the call spacing when the settings give none.
  EXPECT_EQ(current_session(ctx)->options().call_spacing_ms, 200);
}

// The folders of an installed program lie apart; settings, login, avatars and
// the library each go to their own.
TEST(AppContext, FoldersApartReachEveryUser) {
  test::TempDir dir;
  // RunFolders in the order the checks below read them: home, config, avatars, downloads; the
  // avatar and download paths keep their trailing slash and come back from the helpers unchanged.
  const RunFolders folders = {dir / "videos/Pelmora", dir / "config/pelmora/配置",
                              dir / "data/pelmora/头像/", dir / "videos/Pelmora/下载/"};
  std::filesystem::create_directories(folders.config);
  test::write_file(folders.config + "/Pelmora配置.ini",
                   text_to_settings_encoding("[编辑框]\r\n编辑框_滚动弹幕大小=31\r\n"));
  AppContext ctx(folders);
  start_up_core(ctx);
  EXPECT_EQ(ctx.run_directory, folders.home);
  EXPECT_EQ(config_dir(ctx), folders.config);
  EXPECT_EQ(settings_file(ctx), folders.config + "/Pelmora配置.ini");
  EXPECT_EQ(login_file(ctx), folders.config + "/登录.json");
  EXPECT_EQ(download_root(ctx), folders.downloads);
  EXPECT_EQ(avatar_dir(ctx), folders.avatars);
  EXPECT_TRUE(std::filesystem::is_directory(folders.downloads));
  EXPECT_TRUE(std::filesystem::is_directory(folders.avatars));
  EXPECT_EQ(ctx.settings.get().danmaku.scroll_size, 31);

  set_setting(ctx.settings, ctl::kScrollSize, "40");
  ASSERT_TRUE(settings_store(ctx).save(ctx.settings.get()));
  EXPECT_NE(test::read_file(folders.config + "/Pelmora配置.ini").find("=40"), std::string::npos);
  // The save goes to folders.config only; no 配置 folder appears under home.
  EXPECT_FALSE(std::filesystem::exists(folders.home + "/配置"));
}

TEST(AppContext, CallSpacingOutsideItsRangeKeepsTheDefault) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "配置");
  // A negative, 60001, letters, an empty value and a number with a letter after it are each
  // refused, and every one leaves 200.
  for (const char* value : {"-1", "60001", "abc", "", "2x"}) {
    SCOPED_TRACE(value);
    test::write_file(
        settings_file_path(dir.str()),
        text_to_settings_encoding(std::string("[服务]\r\ncall_spacing_ms=") + value + "\r\n"));
    // A fresh context for each value, so nothing from the previous round carries over.
    AppContext ctx(dir.str());
    start_up_core(ctx);
    EXPECT_EQ(current_session(ctx)->options().call_spacing_ms, 200);
  }
}

// Calls made while the hosts change (tests, a stand-in) go out with an
// identity for the hosts they are sent to; a session already handed out
// stays usable.
TEST(AppContext, SessionFollowsTheHosts) {
  test::TempDir dir;
  AppContext ctx(dir.str());
  ctx.session_options.call_spacing_ms = 7;
  // While the hosts are unchanged, current_session returns the same pointer, built with the call
  // spacing set just before.
  ServiceSession* first = current_session(ctx);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(current_session(ctx), first);
  EXPECT_EQ(first->options().call_spacing_ms, 7);
  EXPECT_EQ(first->options().hosts.api_host, "api.bilibili.com");

  // A changed host makes current_session build a new session; the first keeps its own host and
  // stays usable, and both send the same identity headers.
  ctx.hosts.api_host = "http://127.0.0.1:9";
  ServiceSession* second = current_session(ctx);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->options().hosts.api_host, "http://127.0.0.1:9");
  EXPECT_EQ(first->options().hosts.api_host, "api.bilibili.com");
  EXPECT_EQ(first->identity_headers(), second->identity_headers());
}

TEST(AppContext, RunDirectoryFromEnvironmentOrProgram) {
  test::TempDir dir;
  ::setenv("PELMORA_HOME", (dir.str() + "//").c_str(), 1);
  EXPECT_EQ(find_run_directory(), dir.str());
  ::unsetenv("PELMORA_HOME");
  // With no PELMORA_HOME, the folder of the running program is used, found through /proc/self/exe,
  // which ties this check to Linux.
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(find_run_directory(), program.parent_path().string());
}

}  // namespace
}  // namespace pelmora
