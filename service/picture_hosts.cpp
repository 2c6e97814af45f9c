/*
 * Decides whether an address is a service picture by reducing it to its origin with url_origin.
 * The origin's host is then matched against the fixed picture domains, and the whole origin
 * against each configured host's origin.
 */
#include "service/picture_hosts.h"

#include <array>
#include <string>

#include "web/url_origin.h"

namespace pelmora {

namespace {

constexpr std::array<std::string_view, 2> kPictureDomains = {"hdslb.com", "biliimg.com"};

// The host of a url_origin text: between the scheme and the port.
std::string_view host_of(std::string_view origin) {
  const std::size_t start = origin.find("://");
  const std::size_t end = origin.rfind(':');
  if (start == std::string_view::npos || end == std::string_view::npos || end <= start + 3)
    return {};
  return origin.substr(start + 3, end - start - 3);
}

bool in_domain(std::string_view host, std::string_view domain) {
  if (host == domain)
    return true;
  // "i0.hdslb.com" matches "hdslb.com" because the character before the suffix is '.';
  // "xhdslb.com" does not.
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

bool is_service_picture_address(std::string_view address, const ServiceHosts& hosts) {
  const std::string origin = url_origin(address);
  if (origin.empty())
    return false;
  const std::string_view host = host_of(origin);
  for (std::string_view domain : kPictureDomains) {
    if (in_domain(host, domain))
      return true;
  }
  for (const std::string* configured :
       {&hosts.api_host, &hosts.space_host, &hosts.video_page_host, &hosts.comment_host}) {
    if (origin == url_origin(service_origin(*configured)))
      return true;
  }
  return false;
}

}  // namespace pelmora
