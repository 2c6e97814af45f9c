// Fetching the comment XML of one video part from the comment host.
#pragma once

#include <string_view>

#include "service/service_hosts.h"
#include "service/service_session.h"
#include "web/http_get.h"

namespace pelmora {

// GET of the comment host's "/" + cid + ".xml", with the session's browser
// identity and cookie when one is given, at most kHttpGetDefaultMaxBytes
// decoded. Callers keep the body only when the result is ok: an error answer
// is not comment data.
HttpGetResult fetch_comment_xml(std::string_view cid, const ServiceHosts& hosts,
                                ServiceSession* session = nullptr);

}  // namespace pelmora
