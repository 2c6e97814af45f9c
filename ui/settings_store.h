// Keeps the window's edit boxes and check boxes between runs in the settings
// file (配置/Pelmora配置.ini under the run directory, or where an installed
// program keeps it: app/run_folders.h). It stores each control under
// its own name (section "编辑框" for edit boxes, "选择框" for check boxes) and
// leaves every other section and key of the file as it was. The file holds the
// Emby API key, so its folder and the file are the owner's only.
// Call from the UI thread (or a front end's only thread); it keeps no state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/form.h"
#include "ui/settings.h"

namespace pelmora {

inline constexpr std::string_view kSettingsFolderName = "配置";
inline constexpr std::string_view kSettingsFileName = "Pelmora配置.ini";
inline constexpr std::string_view kEditBoxSection = "编辑框";
inline constexpr std::string_view kCheckBoxSection = "选择框";
inline constexpr std::string_view kServiceSection = "服务";

// Run directory + "/配置/Pelmora配置.ini"; touches nothing on disk.
std::string settings_file_path(std::string_view run_directory);

// The window's edit boxes and check boxes, in the window's control order.
const std::vector<std::string>& window_edit_boxes();
const std::vector<std::string>& window_check_boxes();

// An edit box's content as stored: every line break (CR LF, and a lone CR
// or LF) becomes "><br><", then every double quote "#引号".
std::string encode_edit_box_value(std::string_view content);
// The reverse: "><br><" becomes CR LF, then "#引号" a double quote.
std::string decode_edit_box_value(std::string_view stored);

class SettingsStore {
 public:
  // The file under `run_directory` (settings_file_path).
  explicit SettingsStore(std::string run_directory);
  // The file at `path`, wherever the program keeps it.
  static SettingsStore for_file(std::string path);

  // The file's path after making sure its folder exists (created with any
  // missing parents, the last one for its owner only).
  std::string settings_path() const;

  // Writes every edit box and check box of the window, plus any other edit or
  // check box the form holds. False when the file could not be written.
  bool save_settings(const Form& form) const;

  // Reads every row of the settings table (ui/settings_table.h) that the
  // file holds into `settings`; a row without a stored value, or with one
  // that holds no number where a number belongs, keeps its value. False when
  // there is no readable file (nothing changed then).
  bool load(Settings& settings) const;
  // default_settings() with the file's values over them.
  Settings load_or_defaults() const;
  // Writes every row that is not read-only, in the file's form, and leaves
  // every other section and key as it was. False when the file could not be
  // written.
  bool save(const Settings& settings) const;

  // Reads the file back into the same controls. An empty or missing value
  // leaves its control as it is; a check box is unchecked only by "假".
  // False when there is no readable file (nothing changed then).
  bool restore_settings(Form& form) const;

 private:
  struct AtPath {};
  SettingsStore(AtPath, std::string path);

  std::string path_;
};

}  // namespace pelmora
