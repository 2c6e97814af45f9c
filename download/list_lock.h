// The process-wide lock that keeps a list row together with its queued task
// and guards every row write and the count of running downloads. It is the
// outermost lock: taken before the active-task lock, never while another lock
// is held, and no caller takes it twice, so a plain mutex serves.
#pragma once

#include <mutex>

namespace pelmora {

using ListLock = std::mutex;

}  // namespace pelmora
