/*
 * Checks download_fraction on the cells megabytes_cell writes. The result is the downloaded size
 * over the total size, capped at 1. It is nullopt when either cell is empty, lacks the MB unit or
 * a number, is negative or NaN, or when the size is zero.
 */
#include "app/download_fraction.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "download/progress_cells.h"

namespace pelmora {
namespace {

TEST(DownloadFraction, ReadsTheCellsTheDownloadWrites) {
  const struct {
    std::string downloaded;
    std::string size;
    std::optional<double> fraction;
  } cases[] = {
      {megabytes_cell(0), megabytes_cell(4 << 20), 0.0},
      {megabytes_cell(1 << 20), megabytes_cell(4 << 20), 0.25},
      {megabytes_cell(4 << 20), megabytes_cell(4 << 20), 1.0},
      {"12.50MB", "10.00MB", 1.0},  // a length that grew: the bar is full, no more
      {"1.00MB", "", std::nullopt},
      {"", "1.00MB", std::nullopt},
      {"1.00MB", "0.00MB", std::nullopt},
      {"1.00", "2.00MB", std::nullopt},
      {"MB", "2.00MB", std::nullopt},
      {"-1.00MB", "2.00MB", std::nullopt},
      {"nanMB", "2.00MB", std::nullopt},
      {"1.00MB", "正在下载", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.downloaded + " / " + c.size);
    EXPECT_EQ(download_fraction(c.downloaded, c.size), c.fraction);
  }
}

}  // namespace
}  // namespace pelmora
