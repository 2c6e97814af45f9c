/*
 * Start-up, close and exit steps that use no toolkit: the form gets its caption and pages,
 * close_action picks what a close does, and exit_program runs the exit callbacks the window
 * supplies.
 */
#include "app/window_lifecycle.h"

#include <string>

#include "app/window_commands.h"
#include "ui/control_names.h"

namespace pelmora {

void prepare_window_form(Form& form) {
  form.set_text(ctl::kCurrentVersion, std::string(kVersionCaptionPrefix) + PELMORA_VERSION);
  form.set_selected_page(ctl::kMainTabs, 1);
  form.set_selected_page(ctl::kSettingsTabs, 0);
}

CloseAction close_action(const WindowSettings& window, bool tray_available) {
  if (!window.minimise_to_tray)
    return CloseAction::kExit;
  // For example, with the tray option checked but no tray on the desktop, the window is minimised.
  return tray_available ? CloseAction::kHide : CloseAction::kMinimise;
}

void exit_program(const AppContext& ctx, const ExitSteps& steps) {
  save_window_settings(ctx);
  // An empty step is skipped, and the settings are saved even when both steps are empty.
  if (steps.remove_tray_icon)
    steps.remove_tray_icon();
  if (steps.end_process)
    steps.end_process();
}

}  // namespace pelmora
