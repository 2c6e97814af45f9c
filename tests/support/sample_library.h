// Shared set-up of the tests that add and download from the sample service.
#pragma once

#include <string>

#include "app/app_context.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora::test {

// Single files instead of DASH tracks: for cases of the transfers and what is
// shown of them; the tracks and their join have tests of their own.
void serve_single_files(SampleService& service);

// Points `ctx` at the started `service` with quick manners, and lays the
// library out flat in `library` (no partition or uploader folders).
void use_flat_library(AppContext& ctx, const SampleService& service, const std::string& library);

// The one-part sample video's file made 4 MiB, with its transfer stalled after
// the first half for two minutes; returns the file's path on the service (for
// clear_fault).
std::string stall_one_part_video_at_half(SampleService& service);
// Whether a .part file below `root` holds that half now; the wait is for it, up
// to a hang's bound.
bool holds_half_written_part(const std::string& root);
bool wait_for_half_written_part(const std::string& root);

}  // namespace pelmora::test
