#include "danmaku/comment_fetch.h"

#include <string>

namespace pelmora {

HttpGetResult fetch_comment_xml(std::string_view cid, const ServiceHosts& hosts) {
  std::string path = "/";
  path += cid;
  path += ".xml";
  return http_get(service_address(hosts.comment_host, path));
}

}  // namespace pelmora
