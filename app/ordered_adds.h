// Adds listed videos several at a time: `workers` of them are looked up and
// laid out in the library at once (the service's rate limit still spaces
// their calls), while their rows go into the download list in the order
// given, a video's rows after those of every video before it. Runs on the
// calling thread with worker threads of its own, which have ended when it
// returns. When the program ends (the job runner is asked to stop), no
// further video is started. Never throws.
#pragma once

#include <string>
#include <vector>

#include "app/app_context.h"
#include "library/add_video.h"

namespace pelmora {

inline constexpr int kLookupWorkers = 4;

// One result per id, in the order given; a video never started (the
// program ended) has the result of nothing added and no error.
std::vector<AddVideoResult> add_videos_in_order(AppContext& ctx,
                                                const std::vector<std::string>& bvids,
                                                int workers = kLookupWorkers);

}  // namespace pelmora
