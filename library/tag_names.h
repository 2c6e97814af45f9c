// The service's own tags of a video, read from its video page, where each
// tag stands as a "tag_name" member directly followed by a "cover" member.
#pragma once

#include <string>
#include <string_view>

#include "service/service_hosts.h"

namespace pelmora {

// Tag names of a page text joined by "|", in page order; "" when there are
// none. JSON escapes inside a name are decoded ("\u0026" gives "&").
std::string tag_names_from_page(std::string_view page_text);

// GET of the video page of `bvid`; "" when the page could not be had
// (transport failure or a status other than 2xx) or holds no tags.
// Blocking; any thread may call it.
std::string fetch_tag_names(std::string_view bvid, const ServiceHosts& hosts);

}  // namespace pelmora
