// The texts of a download row's progress cells (size, downloaded, time,
// speed, status), so every front end shows the same numbers. Pure functions.
#pragma once

#include <cstdint>
#include <string>

#include "download/progress_callback.h"

namespace pelmora {

inline constexpr const char* kStatusStarted = "开始下载";
inline constexpr const char* kStatusRunning = "正在下载";
inline constexpr const char* kStatusDone = "完成";
inline constexpr const char* kStatusFailed = "失败";
inline constexpr const char* kStatusExists = "已存在";
inline constexpr const char* kStatusRequeued = "重新下载";

// `value` with exactly `decimals` decimals, halves away from zero; a value a
// hair below a half (binary rounding) still rounds up. No thousands
// separators; a minus sign when the rounded value is negative.
std::string format_fixed(double value, int decimals);

// "1.00MB": bytes / 1048576 with two decimals.
std::string megabytes_cell(int64_t bytes);
// "1秒": whole seconds, cut towards zero.
std::string seconds_cell(int32_t elapsed_ms);
// "1.5 MB/S" from a speed in units of 1024 bytes per second.
std::string speed_cell(float speed);
// The status cell for a report: "开始下载", "正在下载", "完成" only for a
// finished report of a complete transfer, "失败" for any other finished
// report, and "" for a read failure.
std::string status_cell(const ProgressReport& report);

}  // namespace pelmora
