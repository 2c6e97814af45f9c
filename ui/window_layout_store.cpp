/*
 * Reads and writes the window section of the settings profile. read_window_layout parses each key
 * with whole_number and keeps the rectangle only when all four parse and the size is positive;
 * write_window_layout sets the keys back. The load and save pair wraps both around reading the
 * whole file and writing it again.
 */
#include "ui/window_layout_store.h"

#include <charconv>

namespace pelmora {

namespace {

constexpr std::string_view kLeftKey = "左边";
constexpr std::string_view kTopKey = "顶边";
constexpr std::string_view kWidthKey = "宽度";
constexpr std::string_view kHeightKey = "高度";
constexpr std::string_view kMaximisedKey = "最大化";
constexpr std::string_view kColumnsKey = "列宽";
constexpr std::string_view kYes = "真";
constexpr std::string_view kNo = "假";

std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Empty text, a leading space, trailing characters or a number beyond int all give nullopt; e.g.
  // "12px" is rejected.
  if (text.empty() || error != std::errc() || stop != end)
    return std::nullopt;
  return value;
}

std::vector<int> read_widths(std::string_view text) {
  std::vector<int> widths;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::optional<int> width = whole_number(text.substr(0, comma));
    // One bad item rejects the whole list: "100,abc", "100,0", ",100" and "100," (caught after the
    // prefix removal) all give an empty vector, while "100,200" gives {100, 200}.
    if (!width || *width <= 0)
      return {};
    widths.push_back(*width);
    if (comma == std::string_view::npos)
      break;
    text.remove_prefix(comma + 1);
    if (text.empty())
      return {};
  }
  return widths;
}

}  // namespace

WindowLayout read_window_layout(const ProfileFile& profile) {
  WindowLayout layout;
  const auto number = [&](std::string_view key) {
    return whole_number(profile.value(kWindowSection, key));
  };
  const std::optional<int> left = number(kLeftKey);
  const std::optional<int> top = number(kTopKey);
  const std::optional<int> width = number(kWidthKey);
  const std::optional<int> height = number(kHeightKey);
  if (left && top && width && height && *width > 0 && *height > 0)
    layout.normal = WindowRect{*left, *top, *width, *height};
  // Only exactly 真 means maximised; a missing or any other value reads as not maximised.
  layout.maximised = profile.value(kWindowSection, kMaximisedKey) == kYes;
  layout.column_widths = read_widths(profile.value(kWindowSection, kColumnsKey));
  return layout;
}

void write_window_layout(ProfileFile& profile, const WindowLayout& layout) {
  // With no rectangle, or below with no widths, the existing keys are not touched, so values
  // already in the profile stay as they were.
  if (layout.normal) {
    profile.set_value(kWindowSection, kLeftKey, std::to_string(layout.normal->x));
    profile.set_value(kWindowSection, kTopKey, std::to_string(layout.normal->y));
    profile.set_value(kWindowSection, kWidthKey, std::to_string(layout.normal->width));
    profile.set_value(kWindowSection, kHeightKey, std::to_string(layout.normal->height));
  }
  profile.set_value(kWindowSection, kMaximisedKey, layout.maximised ? kYes : kNo);
  if (!layout.column_widths.empty()) {
    std::string widths;
    for (int width : layout.column_widths) {
      if (!widths.empty())
        widths += ',';
      widths += std::to_string(width);
    }
    profile.set_value(kWindowSection, kColumnsKey, widths);
  }
}

WindowLayout load_window_layout(const std::string& path) {
  return read_window_layout(read_profile_file(path));
}

bool save_window_layout(const std::string& path, const WindowLayout& layout) {
  ProfileFile profile = read_profile_file(path);
  write_window_layout(profile, layout);
  return write_profile_file(path, profile);
}

}  // namespace pelmora
