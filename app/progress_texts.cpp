/*
 * Formats sizes, speeds, durations, percentages and bars as short texts; each guards negative,
 * non-finite or unknown input with a fixed text instead of failing.
 */
#include "app/progress_texts.h"

#include <algorithm>
#include <cmath>

#include "download/progress_cells.h"

namespace pelmora {

std::string format_bytes(int64_t bytes) {
  // Negative byte counts show as "0 B".
  if (bytes < 1024)
    return std::to_string(std::max<int64_t>(bytes, 0)) + " B";
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // Rounded 1023.96 KB is "1.0 MB", not "1024.0 KB".
  while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  return format_fixed(value, 1) + " " + kUnits[unit];
}

std::string format_speed(double bytes_per_second) {
  const double speed = std::isfinite(bytes_per_second) ? bytes_per_second : 0.0;
  // NaN, infinities and negative speeds show as "0 B/s".
  return format_bytes(static_cast<int64_t>(std::max(speed, 0.0))) + "/s";
}

std::string format_duration(int64_t ms) {
  if (ms < 0)
    return "--";
  const auto two_digits = [](int64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
  };
  if (ms < 10000)
    return std::to_string(ms / 1000) + "." + std::to_string(ms / 100 % 10) + "s";
  const int64_t seconds = ms / 1000;
  if (seconds < 60)
    return std::to_string(seconds) + "s";
  if (seconds < 3600)
    return std::to_string(seconds / 60) + "m" + two_digits(seconds % 60) + "s";
  if (seconds < int64_t{100} * 3600)
    return std::to_string(seconds / 3600) + "h" + two_digits(seconds / 60 % 60) + "m";
  return ">99h";
}

int64_t time_left_ms(int64_t remaining, double bytes_per_second) {
  if (remaining <= 0 || !std::isfinite(bytes_per_second) || bytes_per_second <= 0.0)
    return -1;
  const double ms = static_cast<double>(remaining) / bytes_per_second * 1000.0;
  // Waits above 1e12 ms count as unknown; ceil makes a wait of less than 1 ms read 1 ms, not 0.
  return ms > 1e12 ? -1 : static_cast<int64_t>(std::ceil(ms));
}

std::string format_percent(double fraction) {
  if (fraction < 0 || !std::isfinite(fraction))
    return " --%";
  // The 1e-9 absorbs floating-point error, such as 0.29 * 100 falling just under 29; fractions
  // above 1 show as 100%.
  const int percent = static_cast<int>(std::floor(std::min(fraction, 1.0) * 100.0 + 1e-9));
  std::string text = std::to_string(percent) + "%";
  return std::string(4 - text.size(), ' ') + text;
}

std::string progress_bar(double fraction, int width) {
  // A width below 3 is treated as 3. For example, fraction 0.5 and width 12 give inner 10 and
  // filled 5: "[=====>    ]".
  const int inner = std::max(width, 3) - 2;
  if (fraction < 0 || !std::isfinite(fraction))
    fraction = 0;
  const int filled = static_cast<int>(std::floor(std::min(fraction, 1.0) * inner + 1e-9));
  std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '=');
  if (filled < inner) {
    bar += filled > 0 ? ">" : " ";
    bar.append(static_cast<std::size_t>(inner - filled - 1), ' ');
  }
  return bar + "]";
}

}  // namespace pelmora
