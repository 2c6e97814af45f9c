// libcurl's process-wide setup. Call global_http_init once before starting
// threads (the programs' mains do); every request handle is made after it
// (HttpClient calls it too), so libcurl's own lazy set-up, which is not safe
// on several threads at once, never runs.
#pragma once

namespace pelmora {

void global_http_init();

// Whether the libcurl in use speaks HTTP at all.
bool http_client_available();

}  // namespace pelmora
