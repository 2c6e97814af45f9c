/*
 * Reads both progress cells as MB figures and divides them; e.g. "5.00MB" of "20.00MB" gives 0.25,
 * with the result clamped into 0..1.
 */
#include "app/download_fraction.h"

#include <algorithm>
#include <charconv>

namespace pelmora {

namespace {

constexpr std::string_view kMegabytes = "MB";

std::optional<double> megabytes(std::string_view cell) {
  if (!cell.ends_with(kMegabytes))
    return std::nullopt;
  cell.remove_suffix(kMegabytes.size());
  double value = 0;
  const char* end = cell.data() + cell.size();
  const auto [stop, error] = std::from_chars(cell.data(), end, value);
  // !(value >= 0) also rejects NaN; a cell that is just "MB" leaves an empty number and fails.
  if (cell.empty() || error != std::errc() || stop != end || !(value >= 0))
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> download_fraction(std::string_view downloaded_cell,
                                        std::string_view size_cell) {
  const std::optional<double> downloaded = megabytes(downloaded_cell);
  const std::optional<double> size = megabytes(size_cell);
  // size <= 0 keeps the division away from a size not known yet.
  if (!downloaded || !size || *size <= 0)
    return std::nullopt;
  return std::clamp(*downloaded / *size, 0.0, 1.0);
}

}  // namespace pelmora
