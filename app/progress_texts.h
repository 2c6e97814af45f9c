// The numbers of the command line's progress as short texts. Pure functions.
#pragma once

#include <cstdint>
#include <string>

namespace pelmora {

// "0 B", "512 B", "12.3 KB", "1.5 MB", "2.0 GB": units of 1024, one decimal.
std::string format_bytes(int64_t bytes);
// format_bytes of a speed in bytes per second, with "/s".
std::string format_speed(double bytes_per_second);
// "0.4s" under ten seconds (tenths cut off), "12s", "1m05s", "1h02m",
// ">99h"; "--" for a negative duration (unknown).
std::string format_duration(int64_t ms);
// Milliseconds until `remaining` bytes arrive at `bytes_per_second`; -1 when
// unknown (nothing known remains or nothing arrives).
int64_t time_left_ms(int64_t remaining, double bytes_per_second);
// "  0%" to "100%", cut down (99.9 % is " 99%"); " --%" for a negative fraction.
std::string format_percent(double fraction);
// "[=====>    ]" `width` columns wide, brackets included; at least 3.
std::string progress_bar(double fraction, int width);

}  // namespace pelmora
