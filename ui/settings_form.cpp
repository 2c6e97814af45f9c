/*
 * Binds the window's form to the typed settings through the settings table. A control and a
 * setting are compared by canonical text: the control's content is read into a scratch Settings,
 * then written back out by setting_text. Check boxes always read as a value, but a box whose text
 * is no value is left alone.
 */
#include "ui/settings_form.h"

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "ui/settings_store.h"
#include "ui/settings_table.h"

namespace pelmora {

namespace {

bool shown_by_a_box(const SettingRow& row) {
  return row.section == kEditBoxSection;
}
bool shown_by_a_check_box(const SettingRow& row) {
  return row.section == kCheckBoxSection;
}

// The setting as the form's control holds it, or nothing for a box whose
// content is no value of the setting.
std::optional<std::string> form_value(const SettingRow& row, const Form& form) {
  // The scratch value is default-constructed. Only the row's own field is written and read back,
  // so the rest of it does not matter.
  Settings probe;
  if (shown_by_a_check_box(row))
    return std::string(setting_text_of_switch(form.checked(row.key)));
  // Reading and writing back gives the canonical text: a number box holding "007" reads as 7 and
  // compares as "7".
  if (!set_setting_text(row, probe, form.text(row.key)))
    return std::nullopt;
  return setting_text(row, probe);
}

}  // namespace

void show_settings_in_form(const Settings& settings, Form& form) {
  for (const SettingRow& row : setting_rows()) {
    if (!shown_by_a_box(row) && !shown_by_a_check_box(row))
      continue;
    const std::string value = setting_text(row, settings);
    const std::optional<std::string> shown = form_value(row, form);
    // No reading means a box is being typed into. An equal reading leaves the box as it is, so
    // "007" stays in the box while the setting is 7.
    if (!shown || *shown == value)
      continue;
    if (shown_by_a_check_box(row))
      form.set_checked(row.key, value == setting_text_of_switch(true));
    else
      form.set_text(row.key, value);
  }
}

bool take_setting_from_form(const Form& form, std::string_view name, LiveSettings& settings) {
  // find_setting ignores ASCII case, so the form is then read under the row's own key, not under
  // `name`.
  const SettingRow* row = find_setting(name);
  if (row == nullptr || !(shown_by_a_box(*row) || shown_by_a_check_box(*row)))
    return false;
  const std::optional<std::string> shown = form_value(*row, form);
  // The result is true even when nothing changes. Unreadable or equal content skips the update and
  // leaves the held value.
  if (!shown || *shown == setting_text(*row, settings.get()))
    return true;
  settings.update([&](Settings& held) { set_setting_text(*row, held, *shown); });
  return true;
}

bool set_setting(LiveSettings& settings, std::string_view key, std::string_view text) {
  const SettingRow* row = find_setting(key);
  if (row == nullptr)
    return false;
  bool taken = false;
  // A rejected text leaves the field as it was, but the update still runs.
  settings.update([&](Settings& held) { taken = set_setting_text(*row, held, text); });
  return taken;
}

bool set_setting(LiveSettings& settings, std::string_view key, bool on) {
  // The flag passes through the switch texts. A check box row takes it as on or off, a number row
  // rejects it, and a text row stores the word itself.
  return set_setting(settings, key, setting_text_of_switch(on));
}

}  // namespace pelmora
