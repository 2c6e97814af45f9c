// Starts a procedure on a thread of its own and returns at once: the add,
// parse and upload commands run this way so the window stays responsive.
// The thread is never joined and its handle is not kept; the procedure owns
// copies of what it captured, so a second command cannot change a running
// one. Any thread may call.
#pragma once

#include <functional>

namespace pelmora {

// False when no thread could be created (nothing runs then). An exception
// leaving the procedure ends it quietly.
bool run_detached(std::function<void()> procedure);

// Procedures started by run_detached that have not ended yet.
int detached_running();
// Waits until every detached procedure has ended; false when some still run
// after `timeout_ms`. For tests and for ends that want no thread left behind.
bool wait_detached_idle(int timeout_ms);

}  // namespace pelmora
