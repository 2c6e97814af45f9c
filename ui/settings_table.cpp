/*
 * Holds the one table that ties each setting to its section and key in the settings file, to its
 * member of Settings, and to its default and bounds. A row's field is a variant of a text, number
 * or switch field. Its accessor returns a reference into a Settings, so the same accessor reads
 * and writes. default_settings, setting_text and set_setting_text all visit that variant.
 * find_setting looks a row up by key with ASCII case ignored, and numbers pass through
 * bounded_number, which parses, clamps or falls back.
 */
#include "ui/settings_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <type_traits>

#include "ui/control_names.h"
#include "ui/form_defaults.h"
#include "ui/settings_store.h"
#include "ui/steppers.h"

namespace pelmora {

namespace {

constexpr std::string_view kEdit = kEditBoxSection;
constexpr std::string_view kCheck = kCheckBoxSection;
constexpr std::string_view kService = kServiceSection;
// These are the same 真 and 假 that settings_store writes for check boxes in the same file.
constexpr std::string_view kOn = "真";
constexpr std::string_view kOff = "假";

// The steppers stop at their own bounds; a size typed past them is taken.
constexpr int kMaxTypedFontSize = 999;

// A call spacing the file does not set: the session keeps its own.
constexpr int kUnsetSpacing = -1;

// Capture-less lambdas, so that a row holds a plain function pointer.
#define PELMORA_AT(type, member) +[](Settings& s) -> type& { return s.member; }

// Load and save walk the rows in this order. A key must be unique regardless of ASCII case, since
// find_setting returns the first row that matches.
const SettingRow kRows[] = {
    {kEdit, ctl::kSavePath,
     TextField{PELMORA_AT(std::string, download.save_path), kDefaultSavePathHint}},
    {kEdit, ctl::kMaxThreads,
     NumberField{PELMORA_AT(int, download.max_threads), 5, 0, kMaxThreadsUpperBound}},
    {kCheck, ctl::kGroupByType, SwitchField{PELMORA_AT(bool, library.group_by_type), true}},
    {kCheck, ctl::kGroupByCreator, SwitchField{PELMORA_AT(bool, library.group_by_creator), true}},
    {kCheck, ctl::kWatchClipboard, SwitchField{PELMORA_AT(bool, window.watch_clipboard), true}},
    {kCheck, ctl::kMinimiseToTray, SwitchField{PELMORA_AT(bool, window.minimise_to_tray), true}},
    {kCheck, ctl::kAllFactsAsGenres,
     SwitchField{PELMORA_AT(bool, library.all_facts_as_genres), false}},
    {kEdit, ctl::kScrollSize,
     NumberField{PELMORA_AT(int, danmaku.scroll_size), 25, 1, kMaxTypedFontSize}},
    {kEdit, ctl::kFixedSize,
     NumberField{PELMORA_AT(int, danmaku.fixed_size), 18, 1, kMaxTypedFontSize}},
    {kEdit, ctl::kDanmakuStyle,
     TextField{PELMORA_AT(std::string, danmaku.style_line), kDefaultDanmakuStyle}},
    {kEdit, ctl::kBlockedWords,
     TextField{PELMORA_AT(std::string, danmaku.blocked_words), kDefaultBlockedWords}},
    // The best picture the account may watch, AVC first: it plays directly
    // on the most television clients.
    {kEdit, ctl::kQualityCeiling,
     TextField{PELMORA_AT(std::string, download.quality_ceiling), "最高"}},
    {kEdit, ctl::kCodecOrder,
     TextField{PELMORA_AT(std::string, download.codec_order), "AVC,HEVC,AV1"}},
    {kEdit, ctl::kEmbyUrl,
     TextField{PELMORA_AT(std::string, media_server.address), kDefaultEmbyUrl}},
    {kEdit, ctl::kEmbyApiKey, TextField{PELMORA_AT(std::string, media_server.api_key), ""}, false,
     true},
    {kEdit, ctl::kParseLink,
     TextField{PELMORA_AT(std::string, window.parse_link), kDefaultParseLink}},
    {kEdit, ctl::kParseLink2, TextField{PELMORA_AT(std::string, window.parse_link2), ""}},
    {kCheck, ctl::kAutoSync, SwitchField{PELMORA_AT(bool, sync.auto_sync), false}},
    // Minutes; a number outside the bounds is brought into them.
    {kEdit, ctl::kSyncInterval, NumberField{PELMORA_AT(int, sync.interval_minutes), 30, 1, 1440}},
    {kService, "api_host", TextField{PELMORA_AT(std::string, service.api_host), ""}, true},
    {kService, "space_host", TextField{PELMORA_AT(std::string, service.space_host), ""}, true},
    {kService, "video_page_host", TextField{PELMORA_AT(std::string, service.video_page_host), ""},
     true},
    {kService, "comment_host", TextField{PELMORA_AT(std::string, service.comment_host), ""}, true},
    {kService, "login_host", TextField{PELMORA_AT(std::string, service.login_host), ""}, true},
    // The least time between two calls of one kind; outside the bounds the
    // session keeps its own.
    {kService, "call_spacing_ms",
     NumberField{PELMORA_AT(int, service.call_spacing_ms), kUnsetSpacing, 0, 60000, false, true},
     true},
};

#undef PELMORA_AT

// Lengths must be equal, then the keys are compared byte by byte with only A to Z folded, so
// non-ASCII keys must match exactly.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::span<const SettingRow> setting_rows() {
  return kRows;
}

const std::vector<const SettingRow*>& reported_settings() {
  // Looked up once, in this order rather than the table's. Each of the 15 keys has a row, so no
  // entry is null. Quality, codec, sync and service rows are left out.
  static const std::vector<const SettingRow*> rows = [] {
    std::vector<const SettingRow*> found;
    for (const char* key :
         {ctl::kSavePath, ctl::kMaxThreads, ctl::kGroupByType, ctl::kGroupByCreator,
          ctl::kWatchClipboard, ctl::kMinimiseToTray, ctl::kAllFactsAsGenres, ctl::kScrollSize,
          ctl::kFixedSize, ctl::kDanmakuStyle, ctl::kBlockedWords, ctl::kEmbyUrl, ctl::kEmbyApiKey,
          ctl::kParseLink, ctl::kParseLink2}) {
      found.push_back(find_setting(key));
    }
    return found;
  }();
  return rows;
}

const SettingRow* find_setting(std::string_view key) {
  for (const SettingRow& row : kRows) {
    if (ascii_equal_ignoring_case(row.key, key))
      return &row;
  }
  return nullptr;
}

Settings default_settings() {
  Settings settings;
  // Every member of Settings has a row, so each takes the table's default, for example max_threads
  // 5 and call_spacing_ms -1.
  for (const SettingRow& row : kRows) {
    std::visit(
        [&](const auto& field) {
          using Field = std::decay_t<decltype(field)>;
          if constexpr (std::is_same_v<Field, TextField>)
            field.at(settings) = std::string(field.fallback);
          else
            field.at(settings) = field.fallback;
        },
        row.field);
  }
  return settings;
}

std::optional<int> bounded_number(const NumberField& field, std::string_view text) {
  // Leading spaces and tabs are skipped, but from_chars still rejects a leading '+'. An empty or
  // all-blank text is no number.
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos)
    return std::nullopt;
  const char* first = text.data() + begin;
  const char* last = text.data() + text.size();
  long long value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // With whole_text set, any trailing characters reject the text. Without it, "12px" reads as 12.
  if (end == first || (field.whole_text && end != last))
    return std::nullopt;
  // Digits past what fits are far outside any bound, on their sign's side.
  if (error == std::errc::result_out_of_range)
    value = *first == '-' ? std::numeric_limits<long long>::min()
                          : std::numeric_limits<long long>::max();
  // With clamping, a value past the bounds is pulled to the nearer one: for the 1 to 1440
  // interval, "2000" gives 1440 and "0" gives 1. Without clamping, the row's fallback is returned,
  // which need not lie in the bounds (call spacing's -1).
  if (value >= field.min && value <= field.max)
    return static_cast<int>(value);
  if (!field.clamp)
    return field.fallback;
  return value < field.min ? field.min : field.max;
}

std::string_view setting_text_of_switch(bool on) {
  return on ? kOn : kOff;
}

std::string setting_text(const SettingRow& row, const Settings& settings) {
  // The accessors take a mutable value to serve both ways; reading changes nothing.
  Settings& readable = const_cast<Settings&>(settings);
  return std::visit(
      [&](const auto& field) -> std::string {
        using Field = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, TextField>)
          return field.at(readable);
        else if constexpr (std::is_same_v<Field, NumberField>)
          return std::to_string(field.at(readable));
        else
          return std::string(field.at(readable) ? kOn : kOff);
      },
      row.field);
}

bool set_setting_text(const SettingRow& row, Settings& settings, std::string_view text) {
  return std::visit(
      [&](const auto& field) -> bool {
        using Field = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, TextField>) {
          // A text field takes any text, an empty one included, so this branch never fails.
          field.at(settings) = std::string(text);
          return true;
        } else if constexpr (std::is_same_v<Field, NumberField>) {
          const std::optional<int> value = bounded_number(field, text);
          // A rejected number leaves the member untouched and returns false.
          if (!value)
            return false;
          field.at(settings) = *value;
          return true;
        } else {
          // An empty text is no switch value. Anything else but 假 turns the switch on, for example
          // "真" or "1".
          if (text.empty())
            return false;
          field.at(settings) = text != kOff;
          return true;
        }
      },
      row.field);
}

}  // namespace pelmora
