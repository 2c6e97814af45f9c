/*
 * Builds the comment host's address for one cid and GETs it, adding the session's identity headers
 * and cookie when a session is given.
 */
#include "danmaku/comment_fetch.h"

#include <string>

#include "web/http_text.h"

namespace pelmora {

HttpGetResult fetch_comment_xml(std::string_view cid, const ServiceHosts& hosts,
                                ServiceSession* session) {
  std::string path = "/";
  path += cid;
  path += ".xml";
  const std::string address = service_address(hosts.comment_host, path);
  HttpGetOptions options;
  if (session != nullptr) {
    const std::string identity = session->identity_headers();
    // The identity text is split at CRLF, and each piece becomes one request header.
    for (std::string_view line : split_text(identity, "\r\n")) options.headers.emplace_back(line);
    options.cookies = session->cookie_for(address);
  }
  return http_get(address, options);
}

}  // namespace pelmora
