// libcurl's process-wide setup, done once whichever thread asks first.
#include <curl/curl.h>

#include <mutex>

#include "web/web_request.h"

namespace pelmora {

void global_http_init() {
  static std::once_flag once;
  // Never cleaned up: worker threads may still be inside a transfer at exit.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace pelmora
