/*
 * Parses the words after the command name into a CliInvocation. Common options are checked at once
 * and stored as typed overrides in CommonOptions. Command options are kept as name/value pairs in
 * the order given, and every other word becomes an argument. The common list is searched first, so
 * a command option with a common option's name is never reached. apply_common_options later copies
 * the set overrides into Settings, and options_help formats either list for usage text.
 */
#include "app/cli_options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "service/stream_quality.h"

namespace pelmora {

namespace {

// Inclusive bounds for a numeric option.
struct NumberRange {
  int min;
  int max;
};

constexpr NumberRange kThreadRange{1, 30};
constexpr NumberRange kScrollSizeRange{1, 50};
constexpr NumberRange kFixedSizeRange{1, 1000};

// Built once on first call; find_option_info returns pointers into this static vector.
const std::vector<CliOptionInfo>& common_option_infos() {
  static const std::vector<CliOptionInfo> infos = {
      {"--save-dir", "DIR", "download into DIR (an existing folder) instead of the saved one"},
      {"--threads", "N", "run at most N downloads at once (1-30)"},
      {"--group-by-type", "", "put series into a folder per partition"},
      {"--no-group-by-type", "", "do not group by partition"},
      {"--group-by-creator", "", "put series into a folder per creator"},
      {"--no-group-by-creator", "", "do not group by creator"},
      {"--scroll-size", "N", "font size of scrolling comments (1-50)"},
      {"--fixed-size", "N", "font size of fixed comments (1-1000)"},
      {"--quality", "Q",
       "best picture to download: 最高 (the best the account may watch), 8K, 杜比视界, HDR, 4K, "
       "1080P60, 1080P高码率, 1080P, 720P, 480P or 360P"},
      {"--codec", "LIST", "video codecs in the order wanted, e.g. AVC,HEVC,AV1"},
      {"--help", "", "show help"},
  };
  return infos;
}

const CliOptionInfo* find_option_info(const std::vector<CliOptionInfo>& infos,
                                      std::string_view name) {
  auto it = std::find_if(infos.begin(), infos.end(),
                         [&](const CliOptionInfo& info) { return info.name == name; });
  // Returns the first entry with that exact name, or nullptr.
  return it == infos.end() ? nullptr : &*it;
}

// Accepts only plain decimal digits. The leading-digit check turns away "-3", which from_chars
// would accept. Trailing text such as "3x" fails the end check, and a number too large for int
// fails with an error.
bool parse_number(std::string_view text, NumberRange range, int& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9')
    return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= range.min &&
         value <= range.max;
}

// Stores a common option; "" when fine, else the error text.
std::string take_common(std::string_view name, const std::string& value, CliInvocation& out) {
  CommonOptions& common = out.common;
  // Shared by the numeric options: on success it sets the slot, otherwise it returns a message
  // naming the range; e.g. --threads 40 gives: --threads wants a whole number from 1 to 30, not
  // "40".
  const auto number = [&](NumberRange range, std::optional<int>& slot) -> std::string {
    int parsed = 0;
    if (!parse_number(value, range, parsed)) {
      return std::string(name) + " wants a whole number from " + std::to_string(range.min) +
             " to " + std::to_string(range.max) + ", not \"" + value + "\"";
    }
    slot = parsed;
    return {};
  };
  if (name == "--help") {
    out.help = true;
  } else if (name == "--save-dir") {
    std::error_code error;
    // The error_code overloads keep filesystem failures from throwing, so an unreadable path just
    // counts as not a folder.
    if (value.empty() || !std::filesystem::is_directory(value, error)) {
      return "--save-dir: \"" + value + "\" is not an existing folder";
    }
    std::filesystem::path absolute = std::filesystem::absolute(value, error);
    // If absolute() fails, the text is kept as typed; otherwise it is normalised and trailing
    // slashes are trimmed, so "/data/videos/" becomes "/data/videos" while "/" stays "/".
    std::string dir = error ? value : absolute.lexically_normal().string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    common.save_dir = std::move(dir);
  } else if (name == "--threads") {
    return number(kThreadRange, common.threads);
  } else if (name == "--quality") {
    if (!parse_quality_ceiling(value))
      return "--quality: \"" + value + "\" is no quality (最高, 4K, 1080P60, 1080P, 720P...)";
    // What is stored is quality_ceiling_text of the parsed value, not the word typed; the same
    // holds for --codec below.
    common.quality = quality_ceiling_text(*parse_quality_ceiling(value));
  } else if (name == "--codec") {
    const std::optional<CodecOrder> order = parse_codec_order(value);
    if (!order)
      return "--codec: \"" + value + "\" is no list of AVC, HEVC and AV1";
    common.codec = codec_order_text(*order);
  } else if (name == "--scroll-size") {
    return number(kScrollSizeRange, common.scroll_size);
  } else if (name == "--fixed-size") {
    return number(kFixedSizeRange, common.fixed_size);
  } else if (name == "--group-by-type" || name == "--no-group-by-type") {
    // For each flag pair, the one given last wins.
    common.group_by_type = name == "--group-by-type";
  } else if (name == "--group-by-creator" || name == "--no-group-by-creator") {
    common.group_by_creator = name == "--group-by-creator";
  }
  return {};
}

}  // namespace

// True when the option appeared at all, even as a flag with an empty value.
bool CliInvocation::has(std::string_view option) const {
  return std::any_of(options.begin(), options.end(),
                     [&](const auto& entry) { return entry.first == option; });
}

std::string CliInvocation::value(std::string_view option) const {
  // Searches from the end, so the last occurrence wins.
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->first == option)
      return it->second;
  }
  return {};
}

CliParseResult parse_cli_options(const std::vector<std::string>& words,
                                 const std::vector<CliOptionInfo>& command_options) {
  CliParseResult result;
  CliInvocation& out = result.invocation;
  // Returns a copy with ok still false; the error text is set, and the caller gets whatever was
  // parsed before the bad word.
  const auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" and any word not starting with '-' are arguments; after "--" even dashed words
    // are.
    if (options_ended || word == "-" || !word.starts_with("-")) {
      out.arguments.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    // -h is the only alias; any other short name, such as -o, must be declared by the command.
    std::string name = word == "-h" ? "--help" : word;
    std::optional<std::string> inline_value;
    // Only long names are split at '=': "--threads=4" gives name "--threads" and value "4", while
    // "-o=x" stays one unknown name.
    if (std::size_t equals = name.find('=');
        name.starts_with("--") && equals != std::string::npos) {
      inline_value = name.substr(equals + 1);
      name.resize(equals);
    }
    const CliOptionInfo* common = find_option_info(common_option_infos(), name);
    const CliOptionInfo* info =
        common != nullptr ? common : find_option_info(command_options, name);
    if (info == nullptr)
      return fail("unknown option " + name);
    std::string value;
    if (info->value_name.empty()) {
      if (inline_value)
        return fail("option " + name + " takes no value");
    } else if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < words.size()) {
      // The next word is taken as the value even if it starts with a dash, so "--name --x" gives
      // --name the value "--x".
      value = words[++i];
    } else {
      return fail("option " + name + " needs a value " + info->value_name);
    }
    // Common options go into CommonOptions and never into options, so has("--threads") stays
    // false.
    if (common != nullptr) {
      std::string error = take_common(name, value, out);
      if (!error.empty())
        return fail(std::move(error));
    } else {
      out.options.emplace_back(name, std::move(value));
    }
  }
  result.ok = true;
  return result;
}

// Only set overrides are copied; e.g. threads 4 sets max_threads to 4 and leaves every other field
// as loaded.
void apply_common_options(const CommonOptions& options, Settings& settings) {
  if (options.save_dir)
    settings.download.save_path = *options.save_dir;
  if (options.threads)
    settings.download.max_threads = *options.threads;
  if (options.group_by_type)
    settings.library.group_by_type = *options.group_by_type;
  if (options.group_by_creator)
    settings.library.group_by_creator = *options.group_by_creator;
  if (options.scroll_size)
    settings.danmaku.scroll_size = *options.scroll_size;
  if (options.fixed_size)
    settings.danmaku.fixed_size = *options.fixed_size;
  if (options.quality)
    settings.download.quality_ceiling = *options.quality;
  if (options.codec)
    settings.download.codec_order = *options.codec;
}

std::string common_options_help() {
  return options_help(common_option_infos());
}

std::string options_help(const std::vector<CliOptionInfo>& infos) {
  std::string help;
  for (const CliOptionInfo& info : infos) {
    std::string left = "  " + info.name + (info.value_name.empty() ? "" : " " + info.value_name);
    // Pads the name column to 26 bytes; a longer name is not cut, so its help text just starts one
    // space after it.
    if (left.size() < 26)
      left.resize(26, ' ');
    help += left + " " + info.help + "\n";
  }
  return help;
}

}  // namespace pelmora
