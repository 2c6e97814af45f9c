/*
 * Checks that the window layout kept in the settings file, that is the normal rectangle, the
 * maximised flag and the column widths, is written under its own section and read back the same.
 * It also checks that the rest of the file is left as it was, and that hand-edited values which do
 * not make a whole, sensible layout are ignored rather than partly used.
 */
#include "ui/window_layout_store.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "ui/settings_store.h"
#include "web/encoding.h"

namespace pelmora {
namespace {

TEST(WindowLayoutStore, RoundTripLeavesTheRestOfTheFile) {
  test::TempDir dir;
  // The layout shares its path with the settings store, so both write the same file.
  const std::string path = SettingsStore(dir.str()).settings_path();
  test::write_file(path, text_to_settings_encoding(
                             "[编辑框]\r\n编辑框_保存路径=/srv/视频\r\n[服务]\r\napi_host=x\r\n"));
  WindowLayout layout;
  // A negative left edge is a valid place, such as on a screen to the left of the main one.
  layout.normal = WindowRect{-1200, 40, 1280, 720};
  layout.maximised = true;
  layout.column_widths = {55, 401, 133, 60, 70, 70, 70, 50, 90};
  ASSERT_TRUE(save_window_layout(path, layout));

  const WindowLayout back = load_window_layout(path);
  EXPECT_EQ(back.normal, layout.normal);
  EXPECT_TRUE(back.maximised);
  EXPECT_EQ(back.column_widths, layout.column_widths);
  const std::string text = text_from_settings_encoding(test::read_file(path));
  EXPECT_NE(text.find("编辑框_保存路径=/srv/视频\r\n"), std::string::npos);
  EXPECT_NE(text.find("api_host=x\r\n"), std::string::npos);
  // The layout is written under 窗口 with one key per edge and size, the flag as 真, and the widths
  // joined by commas.
  EXPECT_NE(text.find("[窗口]\r\n左边=-1200\r\n顶边=40\r\n宽度=1280\r\n高度=720\r\n最大化=真\r\n"
                      "列宽=55,401,133,60,70,70,70,50,90\r\n"),
            std::string::npos);

  // Saved again, un-maximised: the keys are replaced, not repeated.
  layout.maximised = false;
  ASSERT_TRUE(save_window_layout(path, layout));
  const std::string again = text_from_settings_encoding(test::read_file(path));
  // Saved again, the flag word is replaced.
  EXPECT_NE(again.find("最大化=假"), std::string::npos);
  EXPECT_EQ(again.find("最大化=真"), std::string::npos);
  // The first and last match for the left key are the same one, so the key was not written twice.
  EXPECT_EQ(again.find("左边="), again.rfind("左边="));
}

TEST(WindowLayoutStore, HandEditedValuesThatMakeNoSenseAreNotUsed) {
  const struct {
    const char* what;
    const char* section;
    bool has_place;
    bool has_widths;
  } cases[] = {
      {"complete", "[窗口]\n左边=1\n顶边=2\n宽度=800\n高度=600\n列宽=5,6", true, true},
      {"nothing kept", "[编辑框]\n编辑框_保存路径=x", false, false},
      {"a side missing", "[窗口]\n左边=1\n顶边=2\n宽度=800", false, false},
      {"no size", "[窗口]\n左边=1\n顶边=2\n宽度=0\n高度=600", false, false},
      {"not a number", "[窗口]\n左边=1\n顶边=二\n宽度=800\n高度=600", false, false},
      {"a number and more", "[窗口]\n左边=1\n顶边=2px\n宽度=800\n高度=600", false, false},
      {"a width of nothing", "[窗口]\n列宽=55,,60", false, false},
      {"a trailing comma", "[窗口]\n列宽=55,60,", false, false},
      {"a negative width", "[窗口]\n列宽=55,-60", false, false},
      {"a huge number", "[窗口]\n列宽=55,99999999999999", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The section text uses bare LF line ends, and the profile reader accepts them.
    const WindowLayout layout = read_window_layout(ProfileFile(c.section));
    // The place is given only when all four numbers are whole integers and the width is non-zero.
    // Anything else leaves it unset.
    EXPECT_EQ(layout.normal.has_value(), c.has_place);
    // One bad item discards the whole width list: an empty item, a trailing comma, a negative
    // number or an out-of-range number.
    EXPECT_EQ(!layout.column_widths.empty(), c.has_widths);
    // Without the key, the window is never read as maximised.
    EXPECT_FALSE(layout.maximised);
  }
}

}  // namespace
}  // namespace pelmora
