// The window's form as a view of the settings: the settings' boxes and check
// boxes show the typed values, and what is typed into them goes back into
// the typed value. Only the window's binding uses these; procedures read the
// settings themselves.
#pragma once

#include <string_view>

#include "ui/form.h"
#include "ui/live_settings.h"
#include "ui/settings.h"

namespace pelmora {

// Every setting shown by a box or check box of the form gets its value,
// except a box whose content already reads as that value or as no value at
// all (a number box being typed into keeps what is typed).
void show_settings_in_form(const Settings& settings, Form& form);

// After the form's control `name` changed: when it shows a setting and its
// content reads as a value other than the held one, the held value takes
// it. False when the control shows no setting.
bool take_setting_from_form(const Form& form, std::string_view name, LiveSettings& settings);

// Sets the setting stored under `key` from a text as the file holds it;
// false for an unknown key or a text that is no value of the setting.
bool set_setting(LiveSettings& settings, std::string_view key, std::string_view text);
// A literal text is a text, not a switch turned on.
inline bool set_setting(LiveSettings& settings, std::string_view key, const char* text) {
  return set_setting(settings, key, std::string_view(text));
}
bool set_setting(LiveSettings& settings, std::string_view key, bool on);

}  // namespace pelmora
