#include "danmaku/comment_fetch.h"

#include <string>

namespace pelmora {

HttpGetResult fetch_comment_xml(std::string_view cid, const ServiceHosts& hosts,
                                ServiceSession* session) {
  std::string path = "/";
  path += cid;
  path += ".xml";
  HttpGetOptions options;
  if (session != nullptr) {
    const WebRequestOptions identity = session->request_for({});
    std::string_view lines = identity.headers;
    while (!lines.empty()) {
      const std::size_t end = lines.find("\r\n");
      if (end != 0)
        options.headers.emplace_back(lines.substr(0, end));
      lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 2);
    }
    options.cookies = identity.cookies.value_or(std::string());
  }
  return http_get(service_address(hosts.comment_host, path), options);
}

}  // namespace pelmora
