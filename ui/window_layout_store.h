// Keeps the main window's place and the download list's column widths
// between runs, in section "窗口" of the settings file (see settings_store.h):
// 左边, 顶边, 宽度, 高度 (the window's inside when not maximised), 最大化
// (真/假) and 列宽 (the widths of the list's visible columns, left to right,
// comma separated). Every other section and key of the file stays as it was,
// and the file is written whole or not at all. Call from the UI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/profile_file.h"
#include "ui/window_geometry.h"

namespace pelmora {

inline constexpr std::string_view kWindowSection = "窗口";

struct WindowLayout {
  std::optional<WindowRect> normal;  // none kept: the window's first size
  bool maximised = false;
  std::vector<int> column_widths;  // empty: none kept
};

// What the profile holds; a missing, partial or malformed rectangle gives
// none, and a width list with anything but positive whole numbers none.
WindowLayout read_window_layout(const ProfileFile& profile);
void write_window_layout(ProfileFile& profile, const WindowLayout& layout);

// The same through the file at `path`; loading a missing file gives an empty
// layout, saving creates the file. False when it could not be written.
WindowLayout load_window_layout(const std::string& path);
bool save_window_layout(const std::string& path, const WindowLayout& layout);

}  // namespace pelmora
