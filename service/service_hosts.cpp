/*
 * Turns configured host strings into origins and full addresses, and lets environment variables
 * replace the configured hosts.
 */
#include "service/service_hosts.h"

#include <cstdlib>

namespace pelmora {

std::string service_origin(std::string_view host) {
  std::string origin(host);
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  if (origin.find("://") == std::string::npos)
    origin.insert(0, "https://");
  return origin;
}

std::string service_address(std::string_view host, std::string_view path) {
  return service_origin(host) + std::string(path);
}

void apply_host_environment(ServiceHosts& hosts) {
  const auto take = [](const char* name, std::string& value) {
    const char* set = std::getenv(name);
    // An empty variable counts as unset and keeps the configured host.
    if (set != nullptr && *set != '\0')
      value = set;
  };
  take("PELMORA_API_HOST", hosts.api_host);
  take("PELMORA_SPACE_HOST", hosts.space_host);
  take("PELMORA_VIDEO_PAGE_HOST", hosts.video_page_host);
  take("PELMORA_COMMENT_HOST", hosts.comment_host);
  take("PELMORA_LOGIN_HOST", hosts.login_host);
}

}  // namespace pelmora
