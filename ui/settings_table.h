// The one table of the settings: for each value, the settings file's section
// and key (the name of the window's control that shows it), where it lives in
// `Settings`, its default and its bounds. The store, the window's binding,
// the command line's report and the defaults all go through it, so a new
// setting is one row here and one member in ui/settings.h.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/settings.h"

namespace pelmora {

// A text; stored with the edit-box encoding (ui/settings_store.h).
struct TextField {
  std::string& (*at)(Settings&);
  std::string_view fallback;
};

// A whole number. A stored value outside [min, max] is brought to the nearer
// bound when `clamp`, else the fallback is taken; a value without a number
// is the fallback.
struct NumberField {
  int& (*at)(Settings&);
  int fallback;
  int min;
  int max;
  bool clamp = true;
  // The whole text must be the number (no words after it).
  bool whole_text = false;
};

// A switch; stored as "真"/"假" and checked unless exactly "假".
struct SwitchField {
  bool& (*at)(Settings&);
  bool fallback;
};

struct SettingRow {
  std::string_view section;
  std::string_view key;
  std::variant<TextField, NumberField, SwitchField> field;
  // Read from the file, never written by a save (hosts are set by editing
  // the file by hand).
  bool read_only = false;
  // Never shown: a report says only whether it is set.
  bool secret = false;
};

// Every row, in the order the window shows them.
std::span<const SettingRow> setting_rows();
// The rows `pelmora-cli settings` prints, in its order.
const std::vector<const SettingRow*>& reported_settings();
// The row of a key (the keys are unique), or nullptr.
const SettingRow* find_setting(std::string_view key);

// The value as the settings file and the window's box hold it: numbers in
// decimal, switches as "真"/"假".
std::string setting_text(const SettingRow& row, const Settings& settings);
// "真" or "假".
std::string_view setting_text_of_switch(bool on);
// Takes a box's or the file's text into the setting. Texts are taken as
// they are; a number is read as a box reads it (leading spaces, digits;
// ui/steppers.h) and bounded; a switch is on unless the text is "假". False,
// with nothing changed, when the text holds no number for a number or is
// empty for a number or a switch.
bool set_setting_text(const SettingRow& row, Settings& settings, std::string_view text);

// A number's value for `text` under the row's rules; empty when the text
// holds no number.
std::optional<int> bounded_number(const NumberField& field, std::string_view text);

}  // namespace pelmora
