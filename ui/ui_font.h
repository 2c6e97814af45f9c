// Which installed font family draws the window: "微软雅黑" where installed
// (under either of its names), else an installed CJK family, so that the
// Chinese captions never show as boxes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

inline constexpr std::string_view kPreferredFontFamily = "微软雅黑";

// The first of 微软雅黑, Microsoft YaHei and a fixed list of CJK families
// (Noto Sans CJK SC first) that `installed` names, compared without regard
// to ASCII case; "" when none is installed (the toolkit's default then).
std::string choose_font_family(const std::vector<std::string>& installed);

}  // namespace pelmora
