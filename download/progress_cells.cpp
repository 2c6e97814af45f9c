/*
 * Formats progress report numbers into row cell texts, with format_fixed doing the rounding for
 * the size and speed cells.
 */
#include "download/progress_cells.h"

#include <cmath>
#include <cstdlib>

namespace pelmora {

std::string format_fixed(double value, int decimals) {
  if (!std::isfinite(value))
    value = 0.0;
  if (decimals < 0)
    decimals = 0;
  int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // The tiny addend makes 0.145 (stored as 0.14499...) round to 0.15.
  const double scaled = std::floor(std::fabs(value) * static_cast<double>(scale) + 1e-12 + 0.5);
  // For 3.05 with two decimals, scale is 100 and units 305, giving 3 and remainder 5; -0.004
  // rounds to 0 units and so loses its sign.
  const auto units = static_cast<int64_t>(scaled);
  std::string text = (value < 0 && units != 0) ? "-" : "";
  text += std::to_string(units / scale);
  if (decimals > 0) {
    std::string fraction = std::to_string(units % scale);
    text += '.';
    // Zero padding keeps place value: remainder 5 with two decimals becomes .05.
    text.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    text += fraction;
  }
  return text;
}

std::string megabytes_cell(int64_t bytes) {
  return format_fixed(static_cast<double>(bytes) / 1048576.0, 2) + "MB";
}

std::string seconds_cell(int32_t elapsed_ms) {
  return std::to_string(elapsed_ms / 1000) + "秒";
}

std::string speed_cell(float speed) {
  // Dividing KiB per second by 1024 gives MiB per second.
  return format_fixed(static_cast<double>(speed) / 1024.0, 1) + " MB/S";
}

std::string status_cell(const ProgressReport& report) {
  if (!report.status.empty())
    return report.status;
  switch (report.kind) {
    case ReportKind::started:
      return kStatusStarted;
    case ReportKind::progress:
      return kStatusRunning;
    case ReportKind::finished:
      return report.succeeded ? kStatusDone : kStatusFailed;
    default:
      return {};
  }
}

}  // namespace pelmora
