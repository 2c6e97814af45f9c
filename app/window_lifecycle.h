// The window's start-up steps that need no toolkit, what closing the window
// does, and the program's end. Call on the UI thread.
#pragma once

#include <functional>
#include <string_view>

#include "app/app_context.h"

namespace pelmora {

inline constexpr std::string_view kVersionCaptionPrefix = "当前版本: ";
inline constexpr std::string_view kTrayTip = "Pelmora";
inline constexpr std::string_view kTrayMenuName = "退出程序";
inline constexpr std::string_view kExitItem = "退出程序";
// The tip of 选择框_最小化到托盘; it says what happens without a tray.
inline constexpr std::string_view kMinimiseToTrayTip =
    "关闭窗口时隐藏到托盘图标，下载继续进行\n"
    "桌面没有托盘时，关闭窗口改为最小化，窗口可从任务栏找回";

// The version caption of 标签_当前版本, then page 1 ("下载管理") of 选择夹EX1
// and page 0 ("下载") of 选择夹EX2.
void prepare_window_form(Form& form);

// What a close request of the window does.
enum class CloseAction {
  kExit,      // 选择框_最小化到托盘 unchecked: exit_program
  kHide,      // checked, with a tray: hide; the tray icon brings it back
  kMinimise,  // checked, no tray on this desktop: minimise, so it can come back
};
CloseAction close_action(const WindowSettings& window, bool tray_available);

struct ExitSteps {
  std::function<void()> remove_tray_icon;
  std::function<void()> end_process;  // nothing waits for worker threads
};

// Saves the settings, removes the tray icon, ends the process, in this order.
// The window calls it once, whichever route (close, tray menu) comes first.
void exit_program(const AppContext& ctx, const ExitSteps& steps);

}  // namespace pelmora
