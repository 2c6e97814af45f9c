// Comment XML (any bytes a viewer or a broken answer can put there) to an ASS
// subtitle: the script header stays as it is, every line after it is one
// well-formed event, no event text holds a raw line break, the whole file is
// UTF-8. An input of the form "#<scroll size> <fixed size>\n<xml>" also sets
// the two font sizes, which come from the settings file as any number.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "danmaku/danmaku_converter.h"
#include "danmaku/danmaku_settings.h"
#include "fuzz/fuzz_checks.h"

namespace {

using pelmora::fuzz::require;

constexpr std::string_view kCid = "25800001001";
constexpr std::string_view kBvid = "BV1PelDemo01";

bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "h:mm:ss.cc" with as many hour digits as needed; its value in centiseconds.
bool read_time(std::string_view text, long double& centiseconds) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.size() != colon + 9 || text[colon + 3] != ':' ||
      text[colon + 6] != '.') {
    return false;
  }
  const std::string_view hours = text.substr(0, colon);
  const std::string_view minutes = text.substr(colon + 1, 2);
  const std::string_view seconds = text.substr(colon + 4, 2);
  const std::string_view hundredths = text.substr(colon + 7, 2);
  if (!is_digits(hours) || !is_digits(minutes) || !is_digits(seconds) || !is_digits(hundredths) ||
      minutes >= "60" || seconds >= "60") {
    return false;
  }
  long double value = 0;
  for (const char c : hours) value = value * 10 + (c - '0');
  value = value * 60 + std::stoi(std::string(minutes));
  value = value * 60 + std::stoi(std::string(seconds));
  centiseconds = value * 100 + std::stoi(std::string(hundredths));
  return true;
}

// "Dialogue: 0,<start>,<end>,R2L,,20,20,2,,{\move(...)}text" or the same
// with "Fix" and "{\pos(...)\c&H......}".
void check_event(std::string_view line) {
  require(line.find_first_of("\r\n") == std::string_view::npos, "raw line break in an event");
  constexpr std::string_view kStart = "Dialogue: 0,";
  require(line.starts_with(kStart), "a line after the header is no event");
  line.remove_prefix(kStart.size());
  const std::size_t first = line.find(',');
  require(first != std::string_view::npos, "event without an end time");
  const std::size_t second = line.find(',', first + 1);
  require(second != std::string_view::npos, "event without a style");
  long double start = 0;
  long double end = 0;
  require(read_time(line.substr(0, first), start), "malformed start time");
  require(read_time(line.substr(first + 1, second - first - 1), end), "malformed end time");
  require(end > start, "event ends before it starts");
  line.remove_prefix(second + 1);
  if (line.starts_with("R2L,,20,20,2,,{\\move(")) {
    line.remove_prefix(line.find('(') + 1);
    const std::size_t close = line.find(")}");
    require(close != std::string_view::npos, "unclosed move tag");
    const std::string_view numbers = line.substr(0, close);
    require(numbers.find_first_not_of("0123456789,-") == std::string_view::npos,
            "move tag holds more than numbers");
  } else {
    require(line.starts_with("Fix,,20,20,2,,{\\pos(280,"), "unknown style or tag");
    const std::size_t colour = line.find(")\\c&H");
    require(
        colour != std::string_view::npos && line.size() >= colour + 12 && line[colour + 11] == '}',
        "malformed colour tag");
    require(
        line.substr(colour + 5, 6).find_first_not_of("0123456789ABCDEF") == std::string_view::npos,
        "colour is not hexadecimal");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  pelmora::DanmakuSettings settings;
  if (input.starts_with("#")) {
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos)
      return 0;
    const std::string_view line = input.substr(1, end - 1);
    const auto [after_scroll, error] =
        std::from_chars(line.data(), line.data() + line.size(), settings.scroll_size);
    if (error == std::errc() && after_scroll != line.data() + line.size()) {
      std::from_chars(after_scroll + 1, line.data() + line.size(), settings.fixed_size);
    }
    input.remove_prefix(end + 1);
  }

  const std::string header = pelmora::danmaku_to_ass({}, kCid, kBvid, settings);
  const std::string ass = pelmora::danmaku_to_ass(std::string(input), kCid, kBvid, settings);
  require(ass.starts_with(header), "script header changed");
  require(pelmora::fuzz::is_valid_utf8(ass), "subtitle is not UTF-8");
  std::string_view events = std::string_view(ass).substr(header.size());
  while (!events.empty()) {
    require(events.starts_with("\r\n"), "event lines do not end with CR LF");
    events.remove_prefix(2);
    const std::size_t next = events.find("\r\n");
    check_event(events.substr(0, next));
    events = next == std::string_view::npos ? std::string_view() : events.substr(next);
  }
  return 0;
}
