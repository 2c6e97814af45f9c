#include "ui/settings_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"
#include "ui/control_names.h"
#include "ui/form_defaults.h"
#include "ui/settings_form.h"
#include "ui/settings_store.h"
#include "web/encoding.h"

namespace pelmora {
namespace {

// The defaults are what the window has always shown at a first start, and
// every key is stored once.
TEST(SettingsTable, DefaultsAreTheWindowsFirstContents) {
  Form form;
  apply_initial_contents(form);
  const Settings defaults = default_settings();
  std::set<std::string_view> keys;
  for (const SettingRow& row : setting_rows()) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    if (row.section == kEditBoxSection) {
      EXPECT_EQ(setting_text(row, defaults), form.text(row.key)) << row.key;
    } else if (row.section == kCheckBoxSection) {
      EXPECT_EQ(setting_text(row, defaults), form.checked(row.key) ? "真" : "假") << row.key;
    }
  }
  EXPECT_EQ(find_setting("编辑框_最大线程")->key, ctl::kMaxThreads);
  EXPECT_EQ(find_setting("no such key"), nullptr);
}

TEST(SettingsTable, NumbersAreReadAsBoxesReadThemAndBounded) {
  const struct {
    const char* key;
    const char* text;
    const char* value;  // after the text is taken; nullptr: refused, unchanged
  } cases[] = {
      {ctl::kMaxThreads, "12", "12"},
      {ctl::kMaxThreads, " 7 threads", "7"},
      {ctl::kMaxThreads, "0", "0"},
      {ctl::kMaxThreads, "31", "30"},
      {ctl::kMaxThreads, "99999999999999999999", "30"},
      {ctl::kMaxThreads, "-99999999999999999999", "0"},
      {ctl::kMaxThreads, "abc", nullptr},
      {ctl::kMaxThreads, "", nullptr},
      {ctl::kMaxThreads, "-", nullptr},
      {ctl::kScrollSize, "99", "99"},
      {ctl::kSyncInterval, "0", "1"},
      {ctl::kSyncInterval, "1441", "1440"},
      {ctl::kSyncInterval, "12分钟", "12"},
      // Outside its bounds the spacing is not taken: the session keeps its own.
      {"call_spacing_ms", "60001", "-1"},
      {"call_spacing_ms", "0", "0"},
      {"call_spacing_ms", "2x", nullptr},
      {ctl::kGroupByType, "假", "假"},
      {ctl::kGroupByType, "anything", "真"},
      {ctl::kGroupByType, "", nullptr},
      {ctl::kSavePath, "", ""},
  };
  for (const auto& c : cases) {
    const SettingRow& row = *find_setting(c.key);
    Settings settings = default_settings();
    const std::string before = setting_text(row, settings);
    EXPECT_EQ(set_setting_text(row, settings, c.text), c.value != nullptr)
        << c.key << " " << c.text;
    EXPECT_EQ(setting_text(row, settings), c.value != nullptr ? c.value : before)
        << c.key << " " << c.text;
  }
}

class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() : store_(dir_.str()) {}
  std::string file_path() const { return settings_file_path(dir_.str()); }
  void write_settings(const std::string& text) {
    std::filesystem::create_directories(dir_ / "配置");
    test::write_file(file_path(), text_to_settings_encoding(text));
  }
  std::string file_text() const {
    return text_from_settings_encoding(test::read_file(file_path()));
  }

  test::TempDir dir_;
  SettingsStore store_;
};

// A file written by an earlier version, with the window's names, its
// encodings and values no typed setting can hold, reads as it meant.
TEST_F(SettingsFileTest, AnEarlierFileReadsAsItMeant) {
  write_settings(
      "[编辑框]\r\n编辑框_最大线程=12\r\n编辑框_屏蔽弹幕=甲><br><乙#引号\r\n"
      "编辑框_固定弹幕大小=abc\r\n编辑框_保存路径=/srv/媒体\r\n编辑框_视频标题=标题\r\n"
      "[选择框]\r\n选择框_按类型分组=假\r\n选择框_监控剪辑版=\r\n"
      "[服务]\r\napi_host=http://127.0.0.1:8123\r\ncall_spacing_ms=50\r\n");
  const Settings settings = store_.load_or_defaults();
  EXPECT_EQ(settings.download.max_threads, 12);
  EXPECT_EQ(settings.danmaku.blocked_words, "甲\r\n乙\"");
  EXPECT_EQ(settings.danmaku.fixed_size, 18);
  EXPECT_EQ(settings.download.save_path, "/srv/媒体");
  EXPECT_FALSE(settings.library.group_by_type);
  EXPECT_TRUE(settings.window.watch_clipboard);  // an empty value keeps the default
  EXPECT_EQ(settings.service.api_host, "http://127.0.0.1:8123");
  EXPECT_EQ(settings.service.call_spacing_ms, 50);
}

// A save writes each setting in the file's own form under its key, leaves the
// hosts and every other key alone, and reads back the same.
TEST_F(SettingsFileTest, SaveKeepsTheFileFormAndWhatIsNotASetting) {
  write_settings(
      "[编辑框]\r\n编辑框_视频标题=标题\r\n[服务]\r\napi_host=http://h:1\r\n"
      "[其他]\r\nk=v\r\n");
  Settings settings = store_.load_or_defaults();
  settings.danmaku.style_line = "a\nb\"c";
  settings.download.max_threads = 9;
  settings.library.all_facts_as_genres = true;
  settings.service.api_host = "http://changed:2";
  ASSERT_TRUE(store_.save(settings));
  const std::string text = file_text();
  EXPECT_NE(text.find("编辑框_弹幕样式=a><br><b#引号c\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("编辑框_最大线程=9\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("选择框_全部信息作类别=真\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("编辑框_视频标题=标题\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("api_host=http://h:1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[其他]\r\nk=v\r\n"), std::string::npos) << text;

  const Settings back = store_.load_or_defaults();
  EXPECT_EQ(back.danmaku.style_line, "a\r\nb\"c");
  EXPECT_EQ(back.download.max_threads, 9);
  EXPECT_TRUE(back.library.all_facts_as_genres);
  EXPECT_EQ(back.service.api_host, "http://h:1");
}

// The window's boxes show the settings; what is typed into a box is taken
// when it reads as a value, and a box being typed into keeps its text.
TEST(SettingsForm, BoxesShowTheSettingsAndTypedValuesGoBack) {
  Form form;
  apply_initial_contents(form);
  LiveSettings live;
  Settings changed = default_settings();
  changed.download.max_threads = 8;
  changed.library.group_by_creator = false;
  show_settings_in_form(changed, form);
  EXPECT_EQ(form.text(ctl::kMaxThreads), "8");
  EXPECT_FALSE(form.checked(ctl::kGroupByCreator));

  form.set_text(ctl::kMaxThreads, "3");
  EXPECT_TRUE(take_setting_from_form(form, ctl::kMaxThreads, live));
  EXPECT_EQ(live.get().download.max_threads, 3);
  form.set_text(ctl::kMaxThreads, "");
  EXPECT_TRUE(take_setting_from_form(form, ctl::kMaxThreads, live));
  EXPECT_EQ(live.get().download.max_threads, 3);
  show_settings_in_form(live.get(), form);
  EXPECT_EQ(form.text(ctl::kMaxThreads), "");
  EXPECT_FALSE(take_setting_from_form(form, ctl::kVideoTitle, live));
}

}  // namespace
}  // namespace pelmora
