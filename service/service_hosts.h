// Where the video service lives. Each host is a bare host name (then https
// is used) or a full origin such as "http://127.0.0.1:8123" for a local
// stand-in. Every address of the program is built through service_address.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

struct ServiceHosts {
  std::string api_host = "api.bilibili.com";
  std::string space_host = "space.bilibili.com";
  std::string video_page_host = "www.bilibili.com";
  std::string comment_host = "comment.bilibili.com";
  std::string login_host = "passport.bilibili.com";
};

// "https://" + host, or the host itself when it already names a scheme.
std::string service_origin(std::string_view host);
// service_origin(host) + path; path starts with "/".
std::string service_address(std::string_view host, std::string_view path);

// Overrides from PELMORA_API_HOST, PELMORA_SPACE_HOST, PELMORA_VIDEO_PAGE_HOST,
// PELMORA_COMMENT_HOST and PELMORA_LOGIN_HOST where set and not empty.
void apply_host_environment(ServiceHosts& hosts);

}  // namespace pelmora
