/*
 * Tests the window's commands against a fake platform that records picker titles and start
 * folders, opened links and paths, and clipboard text. Settings are changed through set_setting
 * and checked both in memory and as written to the settings file, read back with the profile
 * reader. List commands read a row's task cell, a JSON text, to find what to open. The lifecycle
 * tests cover the start-up form, the close action chosen from the window settings, and the order
 * of steps on exit.
 */
#include "app/window_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/list_menu.h"
#include "app/window_lifecycle.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"
#include "ui/control_names.h"
#include "ui/form_defaults.h"
#include "ui/profile_file.h"
#include "ui/settings_form.h"
#include "ui/settings_store.h"
#include "ui/settings_table.h"
#include "ui/window_controls.h"

namespace pelmora {
namespace {

// Each test gets a fresh temporary run directory and context, so settings files never leak between
// tests.
class WindowCommands : public ::testing::Test {
 protected:
  test::TempDir dir;
  AppContext ctx{dir.str()};
  test::FakePlatform platform;

  // Reads the value back from the file on disk, so a check sees what was saved and not only what
  // is held in memory.
  std::string stored(std::string_view section, std::string_view key) {
    return read_profile_file(settings_file_path(ctx.run_directory)).value(section, key);
  }
};

// The steppers themselves are the window's (tests/widgets); a size typed
// into its box is a setting at once.
TEST_F(WindowCommands, TypedSizesAreTakenPastTheSteppersBound) {
  // A typed size is taken at once, past the steppers' bound; a box without
  // a number leaves the setting as it was.
  set_setting(ctx.settings, ctl::kFixedSize, "33");
  EXPECT_EQ(ctx.settings.get().danmaku.fixed_size, 33);
  set_setting(ctx.settings, ctl::kScrollSize, "99");
  EXPECT_EQ(ctx.settings.get().danmaku.scroll_size, 99);
  // A box without a number returns false and leaves the earlier 99 in place.
  EXPECT_FALSE(set_setting(ctx.settings, ctl::kScrollSize, "x"));
  EXPECT_EQ(ctx.settings.get().danmaku.scroll_size, 99);
}

TEST_F(WindowCommands, ResetStylePutsBackTheInitialLine) {
  set_setting(ctx.settings, ctl::kDanmakuStyle, "Style: mine\r\nsecond line");
  reset_danmaku_style(ctx.settings);
  // Even a multi-line custom style goes back to the default line.
  EXPECT_EQ(setting_text(*find_setting(ctl::kDanmakuStyle), ctx.settings.get()),
            kDefaultDanmakuStyle);
}

TEST_F(WindowCommands, ChangeFolderKeepsThePathWhenCancelledAndSavesEitherWay) {
  set_setting(ctx.settings, ctl::kSavePath, "/media/videos");
  // An empty picked folder stands for a cancelled picker.
  platform.picked_folder = "";
  change_save_folder(ctx, platform);
  EXPECT_EQ(platform.picker_titles, std::vector<std::string>{"选择下载目录"});
  EXPECT_EQ(setting_text(*find_setting(ctl::kSavePath), ctx.settings.get()), "/media/videos");
  // The unchanged path is still written to the file, so saving happens even on cancel.
  EXPECT_EQ(stored(kEditBoxSection, ctl::kSavePath), "/media/videos");

  platform.picked_folder = "/srv/新建文件夹";
  change_save_folder(ctx, platform);
  EXPECT_EQ(setting_text(*find_setting(ctl::kSavePath), ctx.settings.get()), "/srv/新建文件夹");
  EXPECT_EQ(stored(kEditBoxSection, ctl::kSavePath), "/srv/新建文件夹");
  struct stat info {};
  ASSERT_EQ(::stat(settings_file_path(ctx.run_directory).c_str(), &info), 0);
  // Only the owner may read or write the settings file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(WindowCommands, LinksOpenTheirPages) {
  set_setting(ctx.settings, ctl::kEmbyUrl, "http://192.168.1.20:8096/web");
  visit_emby(ctx.settings.get().media_server, platform);
  set_setting(ctx.settings, ctl::kEmbyUrl, "");
  // With an empty link nothing is opened, which is why opened_urls ends up with three entries.
  visit_emby(ctx.settings.get().media_server, platform);  // nothing to open

  AboutLinks links;
  links.update_page_address = "https://example.org/update";
  links.update_access_code = "ab12";
  links.feedback_group_address = "https://example.org/feedback";
  check_for_update(platform, links);
  // The update check copies the access code to the clipboard as well as opening the update page.
  EXPECT_EQ(platform.clipboard, "ab12");
  open_feedback(platform, links);
  EXPECT_EQ(platform.opened_urls,
            (std::vector<std::string>{"http://192.168.1.20:8096/web", "https://example.org/update",
                                      "https://example.org/feedback"}));
}

TEST_F(WindowCommands, ClearRemovesRowsButNotQueuedTasks) {
  ctx.download_list.append_row();
  ctx.download_list.append_row();
  ctx.task_queue.push_text("{\"任务ID\":0}", true);
  clear_download_list(ctx);
  EXPECT_EQ(ctx.download_list.row_count(), 0);
  // The queued task stays although its row is gone.
  EXPECT_EQ(ctx.task_queue.item_count(), 1);
  // Row numbering starts again at 0 after clearing.
  EXPECT_EQ(ctx.download_list.append_row(), 0);
}

TEST_F(WindowCommands, ListMenuOpensTheRowsFolderAndVideo) {
  int plain = ctx.download_list.append_row();
  ctx.download_list.set_cell(plain, kColumnTask,
                             R"({"aid":"1","cid":"2","目录路径":"/lib/剧集 (2021)/",)"
                             R"("视频路径":"/lib/剧集 (2021)/S01E01.mp4","任务ID":0})");
  int quoted = ctx.download_list.append_row();
  ctx.download_list.set_cell(quoted, kColumnTask,
                             R"({"目录路径":"/lib/b/","视频路径":"\"/lib/b/a \"x\".mp4\""})");
  int broken = ctx.download_list.append_row();
  ctx.download_list.set_cell(broken, kColumnTask, "not a task");

  open_row_folder(ctx.download_list, platform, plain);
  play_row_video(ctx.download_list, platform, plain);
  play_row_video(ctx.download_list, platform, quoted);
  // A cell that is not JSON, a row past the end and a negative row all open nothing.
  for (int row : {broken, 99, -1}) {
    open_row_folder(ctx.download_list, platform, row);
    play_row_video(ctx.download_list, platform, row);
  }
  EXPECT_EQ(platform.opened_paths,
            (std::vector<std::string>{"/lib/剧集 (2021)/", "/lib/剧集 (2021)/S01E01.mp4",
                                      "/lib/b/a \"x\".mp4"}));
}

TEST_F(WindowCommands, DanmakuRefreshAsksForItsFolderAndCancelStartsNothing) {
  platform.picked_folder = "";
  EXPECT_FALSE(start_danmaku_refresh(ctx, platform));
  EXPECT_EQ(platform.picker_titles,
            std::vector<std::string>{"将所选择文件夹内的ass弹幕文件进行更新"});
  // The first picker starts at the run directory; after a save path is set, it starts there
  // instead.
  EXPECT_EQ(platform.picker_starts, std::vector<std::string>{ctx.run_directory});
  EXPECT_EQ(ctx.status_line.status_title(), "Pelmora");

  // A folder without danmaku files: the walk runs on its own thread and counts none.
  std::filesystem::create_directories(dir / "lib");
  set_setting(ctx.settings, ctl::kSavePath, dir / "lib");
  platform.picked_folder = dir / "lib";
  std::vector<std::string> shown;
  // The observer records every title shown while the walk runs; it is removed before shown goes
  // out of scope.
  ctx.status_line.set_observer([&] { shown.push_back(ctx.status_line.status_title()); });
  std::promise<void> ended;
  // The callback fulfils the promise when the walk's thread ends, so the wait below returns only
  // after the final count is shown.
  ASSERT_TRUE(start_danmaku_refresh(ctx, platform, [&] { ended.set_value(); }));
  ended.get_future().wait();
  ctx.status_line.set_observer(nullptr);
  EXPECT_EQ(platform.picker_starts.back(), dir / "lib");
  EXPECT_EQ(shown, (std::vector<std::string>{"Pelmora - 正在刷新影片弹幕...",
                                             "Pelmora - 共刷新了0部影片弹幕"}));
}

TEST(WindowLifecycle, StartUpFormAndCloseActions) {
  Form form;
  apply_initial_contents(form);
  prepare_window_form(form);
  EXPECT_EQ(form.text(ctl::kCurrentVersion), "当前版本: 0.1.0");
  EXPECT_EQ(form.selected_page(ctl::kMainTabs), 1);
  EXPECT_EQ(form.selected_page(ctl::kSettingsTabs), 0);

  WindowSettings window = default_settings().window;
  // Under the default window settings, closing hides the window when the bool argument is true and
  // minimises it otherwise.
  EXPECT_EQ(close_action(window, true), CloseAction::kHide);
  EXPECT_EQ(close_action(window, false), CloseAction::kMinimise);
  window.minimise_to_tray = false;
  // With minimise_to_tray off, closing exits whatever the bool argument is.
  EXPECT_EQ(close_action(window, true), CloseAction::kExit);
  EXPECT_EQ(close_action(window, false), CloseAction::kExit);
}

TEST(WindowLifecycle, ExitSavesThenRemovesTheIconThenEnds) {
  test::TempDir dir;
  AppContext ctx(dir.str());
  set_setting(ctx.settings, ctl::kEmbyUrl, "http://nas:8096");
  std::vector<std::string> steps;
  const std::string path = settings_file_path(ctx.run_directory);
  exit_program(
      ctx, {[&] { steps.push_back(read_profile_file(path).value(kEditBoxSection, ctl::kEmbyUrl)); },
            [&] { steps.push_back("end"); }});
  EXPECT_EQ(steps, (std::vector<std::string>{"http://nas:8096", "end"}));
}

}  // namespace
}  // namespace pelmora
