// How far a download row has come, read back from its 大小 and 下载 cells
// ("12.50MB" each, see download/progress_cells.h), for the list's progress
// bar. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace pelmora {

// downloaded / size within 0..1; none when either cell holds no size in MB
// or the size is zero (not known yet).
std::optional<double> download_fraction(std::string_view downloaded_cell,
                                        std::string_view size_cell);

}  // namespace pelmora
