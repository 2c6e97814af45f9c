#include "web/http_global.h"

#include <curl/curl.h>

#include <mutex>
#include <string_view>

namespace pelmora {

void global_http_init() {
  static std::once_flag once;
  // Never cleaned up: worker threads may still be inside a transfer at exit.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool http_client_available() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || info->protocols == nullptr)
    return false;
  for (const char* const* protocol = info->protocols; *protocol != nullptr; ++protocol) {
    if (std::string_view(*protocol) == "http")
      return true;
  }
  return false;
}

}  // namespace pelmora
