/*
 * Walks the preference list in order, so list rank wins over the order of `installed`, and returns
 * the installed spelling rather than the list's.
 */
#include "ui/ui_font.h"

#include <array>

#include "ui/profile_file.h"

namespace pelmora {

std::string choose_font_family(const std::vector<std::string>& installed) {
  static constexpr std::array<std::string_view, 10> kPreference = {
      kPreferredFontFamily, "Microsoft YaHei",     "Noto Sans CJK SC",  "Noto Sans SC",
      "Source Han Sans SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Droid Sans Fallback",
      "Noto Sans CJK JP",   "Noto Serif CJK SC"};
  for (std::string_view wanted : kPreference) {
    for (const std::string& family : installed) {
      if (equal_ignoring_ascii_case(family, wanted))
        return family;
    }
  }
  return {};
}

}  // namespace pelmora
