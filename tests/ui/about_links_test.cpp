/*
 * Checks two things. About-box links fall back to built-in values, and a settings file's service
 * section overrides them. The UI font choice prefers Yahei, then another installed CJK family.
 */
#include "ui/about_links.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "ui/ui_font.h"
#include "web/encoding.h"

namespace pelmora {
namespace {

TEST(AboutLinks, BuiltInValuesReplacedByTheServiceSection) {
  test::TempDir dir;
  AboutLinks missing = load_about_links(dir / "none.ini");
  EXPECT_EQ(missing.update_page_address, AboutLinks().update_page_address);
  EXPECT_EQ(missing.update_access_code.size(), 4u);
  EXPECT_EQ(update_caption(missing),
            "更新:" + missing.update_page_address + "  密码:" + missing.update_access_code);

  // The section and the upper-case key are matched ignoring case, the quotes around the address
  // are stripped, and an empty value does not override.
  test::write_file(dir / "s.ini",
                   text_to_settings_encoding(
                       "[服务]\r\nUPDATE_PAGE_ADDRESS = \"https://example.org/u\"\r\n"
                       "update_access_code=\r\nfeedback_group_address=https://example.org/f\r\n"));
  AboutLinks links = load_about_links(dir / "s.ini");
  EXPECT_EQ(links.update_page_address, "https://example.org/u");
  EXPECT_EQ(links.update_access_code, AboutLinks().update_access_code);  // empty keeps built-in
  EXPECT_EQ(links.feedback_group_address, "https://example.org/f");
}

TEST(UiFont, PrefersYaheiThenAnInstalledCjkFamily) {
  // List order does not decide the choice: the SC family wins over an earlier JP one, and a serif
  // CJK family is passed over for another. With no match the result is an empty name.
  const struct {
    std::vector<std::string> installed;
    const char* chosen;
  } cases[] = {
      {{"DejaVu Sans", "Noto Sans CJK SC", "微软雅黑"}, "微软雅黑"},
      {{"microsoft yahei", "Noto Sans CJK SC"}, "microsoft yahei"},
      {{"DejaVu Sans", "Noto Sans CJK JP", "Noto Sans CJK SC"}, "Noto Sans CJK SC"},
      {{"Noto Serif CJK SC", "WenQuanYi Zen Hei"}, "WenQuanYi Zen Hei"},
      {{"DejaVu Sans", "Liberation Serif"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_font_family(c.installed), c.chosen);
}

}  // namespace
}  // namespace pelmora
