/*
 * Moves settings between typed values, the window's form and the settings file read and written
 * through ProfileFile. Edit box values are encoded on the way out, so line breaks and quotes fit
 * in one profile line, and decoded on the way back. Each save rereads the file, overwrites only
 * its own keys and writes the whole file back. Each load starts from the file on disk.
 * settings_path is called first by every file operation, so the folder exists before any read or
 * write.
 */
#include "ui/settings_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ui/control_names.h"
#include "ui/profile_file.h"
#include "ui/settings_table.h"
#include "web/text_helpers.h"

namespace pelmora {

namespace {

// Decoding matches this marker with ASCII case ignored, so "><BR><" also becomes a line break.
constexpr std::string_view kLineBreakMarker = "><br><";
constexpr std::string_view kEditBoxPrefix = "编辑框_";
constexpr std::string_view kCheckBoxPrefix = "选择框_";
// Check boxes are written as these two texts. On reading, any stored text other than the off text
// counts as checked.
constexpr std::string_view kChecked = "真";
constexpr std::string_view kUnchecked = "假";

// Only A to Z are folded. Every other byte, including each byte of a UTF-8 character, must match
// exactly.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every occurrence, left to right, no overlaps, ASCII case ignored.
std::string replace_all(std::string_view text, std::string_view sought,
                        std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A remainder shorter than `sought` cannot match, so it is copied byte by byte.
    bool match = text.size() - pos >= sought.size();
    for (std::size_t i = 0; match && i < sought.size(); ++i) {
      match = lower(text[pos + i]) == lower(sought[i]);
    }
    if (match) {
      // After a match the search resumes past it, so matches never overlap: replacing "><br><" in
      // "a><BR><b" with CR LF gives "a", CR LF, "b".
      out += replacement;
      pos += sought.size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

// The window's list first, then any other name of the kind the form holds.
std::vector<std::string> names_to_store(const std::vector<std::string>& window,
                                        const std::vector<std::string>& held,
                                        std::string_view prefix) {
  // A held name is added only when it has the prefix and is not in the window's list, so the
  // window's boxes keep their order at the front.
  std::vector<std::string> names = window;
  for (const std::string& name : held) {
    if (name.starts_with(prefix) && std::find(window.begin(), window.end(), name) == window.end()) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace

std::string settings_file_path(std::string_view run_directory) {
  std::string path(run_directory);
  // A trailing slash is added only when missing. An empty run directory gives a path that starts
  // at "/配置".
  if (path.empty() || path.back() != '/')
    path += '/';
  path += kSettingsFolderName;
  path += '/';
  path += kSettingsFileName;
  return path;
}

const std::vector<std::string>& window_edit_boxes() {
  // Built once, on the first call. save_settings writes and restore_settings reads the boxes in
  // this order.
  static const std::vector<std::string> names = {
      ctl::kParseLink,
      ctl::kParseLink2,
      ctl::kVideoTitle,
      ctl::kUploaderName,
      ctl::kUploaderId,
      ctl::kVideoDescription,
      ctl::kDanmakuAddress,
      ctl::kDownloadAddress,
      ctl::kVideoPartition,
      ctl::kVideoCount,
      ctl::kPublishTime,
      ctl::kResolution,
      ctl::kVideoType,
      ctl::kAid,
      ctl::kCid,
      ctl::kSavePath,
      ctl::kMaxThreads,
      ctl::kBlockedWords,
      ctl::kDanmakuStyle,
      ctl::kScrollSize,
      ctl::kFixedSize,
      ctl::kQualityCeiling,
      ctl::kCodecOrder,
      ctl::kEmbyUrl,
      ctl::kEmbyApiKey,
      ctl::kSyncInterval,
  };
  return names;
}

const std::vector<std::string>& window_check_boxes() {
  static const std::vector<std::string> names = {
      ctl::kGroupByType,    ctl::kGroupByCreator,   ctl::kWatchClipboard,
      ctl::kMinimiseToTray, ctl::kAllFactsAsGenres, ctl::kAutoSync,
  };
  return names;
}

std::string encode_edit_box_value(std::string_view content) {
  std::string out;
  out.reserve(content.size());
  for (std::size_t i = 0; i < content.size(); ++i) {
    char c = content[i];
    // CR LF gives one marker, not two. Since decoding always gives CR LF, a lone CR or LF comes
    // back as CR LF: "a\nb" is stored as "a><br><b" and read back as "a\r\nb".
    if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
      out += kLineBreakMarker;
      ++i;
    } else if (c == '\r' || c == '\n') {
      // A lone break would end the profile line and cut the value there.
      out += kLineBreakMarker;
    } else if (c == '"') {
      out += kQuoteMarker;
    } else {
      out += c;
    }
  }
  return out;
}

std::string decode_edit_box_value(std::string_view stored) {
  // Line breaks are restored first, then quotes. A box whose typed text already held "><br><" gets
  // it back as a line break.
  return replace_all(replace_all(stored, kLineBreakMarker, "\r\n"), kQuoteMarker, "\"");
}

SettingsStore::SettingsStore(std::string run_directory)
    : path_(settings_file_path(run_directory)) {}

// The tag type keeps this constructor apart from the public one, since both take a single string.
SettingsStore::SettingsStore(AtPath, std::string path) : path_(std::move(path)) {}

SettingsStore SettingsStore::for_file(std::string path) {
  return SettingsStore(AtPath{}, std::move(path));
}

std::string SettingsStore::settings_path() const {
  std::string path = path_;
  // The filesystem calls report through `error` instead of throwing, and nothing here reports a
  // failure; the path is returned either way.
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    // Missing parents are made with the default mode. The last folder is made by mkdir with
    // owner-only rights (S_IRWXU), and its result is not checked.
    std::filesystem::create_directories(folder.parent_path(), error);
    ::mkdir(folder.c_str(), S_IRWXU);
  }
  return path;
}

bool SettingsStore::save_settings(const Form& form) const {
  std::string path = settings_path();
  // Reading first keeps every section and key this save does not set.
  ProfileFile profile = read_profile_file(path);
  for (const std::string& name :
       names_to_store(window_edit_boxes(), form.text_names(), kEditBoxPrefix)) {
    profile.set_value(kEditBoxSection, name, encode_edit_box_value(form.text(name)));
  }
  for (const std::string& name :
       names_to_store(window_check_boxes(), form.check_names(), kCheckBoxPrefix)) {
    // Every listed check box is written, checked or not, as 真 or 假.
    profile.set_value(kCheckBoxSection, name, form.checked(name) ? kChecked : kUnchecked);
  }
  return write_profile_file(path, profile);
}

bool SettingsStore::restore_settings(Form& form) const {
  std::string path = settings_path();
  std::error_code error;
  // With no file, the form is left untouched and false is returned.
  if (!std::filesystem::is_regular_file(path, error))
    return false;
  ProfileFile profile = read_profile_file(path);
  for (const std::string& name :
       names_to_store(window_edit_boxes(), form.text_names(), kEditBoxPrefix)) {
    std::string stored = profile.value(kEditBoxSection, name);
    // An empty stored value cannot be told from a missing key, so it never clears a box.
    if (!stored.empty())
      form.set_text(name, decode_edit_box_value(stored));
  }
  for (const std::string& name :
       names_to_store(window_check_boxes(), form.check_names(), kCheckBoxPrefix)) {
    std::string stored = profile.value(kCheckBoxSection, name);
    if (!stored.empty())
      form.set_checked(name, stored != kUnchecked);
  }
  return true;
}

bool SettingsStore::load(Settings& settings) const {
  std::string path = settings_path();
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return false;
  const ProfileFile profile = read_profile_file(path);
  for (const SettingRow& row : setting_rows()) {
    std::string stored = profile.value(row.section, row.key);
    // A missing or empty key keeps the value passed in, which is how load_or_defaults keeps the
    // defaults.
    if (stored.empty())
      continue;
    if (row.section == kEditBoxSection)
      stored = decode_edit_box_value(stored);
    // A rejected number leaves the field as it was, and the result is not checked.
    set_setting_text(row, settings, stored);
  }
  return true;
}

Settings SettingsStore::load_or_defaults() const {
  Settings settings = default_settings();
  // When there is no file, load's false is ignored and every default stays.
  load(settings);
  return settings;
}

bool SettingsStore::save(const Settings& settings) const {
  std::string path = settings_path();
  ProfileFile profile = read_profile_file(path);
  for (const SettingRow& row : setting_rows()) {
    // Read-only rows are skipped, so the file's own text for them stays as it was.
    if (row.read_only)
      continue;
    std::string text = setting_text(row, settings);
    if (row.section == kEditBoxSection)
      text = encode_edit_box_value(text);
    // Each written row is written even when it holds its default, so after a save the file lists
    // all of them.
    profile.set_value(row.section, row.key, text);
  }
  return write_profile_file(path, profile);
}

}  // namespace pelmora
