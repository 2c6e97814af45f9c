// Local date-times and their text forms. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelmora {

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// Local date-time of Unix seconds.
DateTime local_date_time(std::int64_t unix_seconds);
// kind 1 hh:mm:ss, 2 yyyy-MM-dd, 3 both with a space, 4 both without; other kinds: "".
std::string format_date_time(const DateTime& value, std::string_view date_separator = "-",
                             std::string_view time_separator = ":", int kind = 1);

}  // namespace pelmora
