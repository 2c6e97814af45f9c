/*
 * Converts Unix seconds to local calendar fields with localtime_r, and formats such fields as
 * text. format_date_time always builds both the date and the time string from the fields, then
 * `kind` picks which of them, or which joined form, comes back.
 */
#include "web/date_time_format.h"

#include <cstdio>
#include <ctime>

namespace pelmora {

DateTime local_date_time(std::int64_t unix_seconds) {
  const auto seconds = static_cast<std::time_t>(unix_seconds);
  std::tm parts{};
  // When localtime_r fails, a default DateTime with every field zero comes back.
  if (localtime_r(&seconds, &parts) == nullptr)
    return {};
  // tm_year counts from 1900 and tm_mon from 0, so tm_mon 0 becomes month 1.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::string format_date_time(const DateTime& value, std::string_view date_separator,
                             std::string_view time_separator, int kind) {
  // "%02d" pads but never cuts: 7 gives "07" and 123 stays "123". Sixteen bytes hold any int.
  const auto two = [](int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", number);
    return std::string(digits);
  };
  // The year is not padded: year 5, month 3, day 9 gives "5-03-09".
  const std::string date = std::to_string(value.year) + std::string(date_separator) +
                           two(value.month) + std::string(date_separator) + two(value.day);
  const std::string time = two(value.hour) + std::string(time_separator) + two(value.minute) +
                           std::string(time_separator) + two(value.second);
  switch (kind) {
    case 1:
      return time;
    case 2:
      return date;
    case 3:
      return date + " " + time;
    case 4:
      return date + time;
    default:
      return {};
  }
}

}  // namespace pelmora
