// The service's own tags of a video: from the tag call of the service's API
// (data[i].tag_name), or read from its video page, where each tag stands as a
// "tag_name" member directly followed by a "cover" member.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/service_hosts.h"

namespace pelmora {

class ServiceSession;

// Tag names of a page text joined by "|", in page order; "" when there are
// none. JSON escapes inside a name are decoded ("\u0026" gives "&").
std::string tag_names_from_page(std::string_view page_text);

// Tag names of a tag-call answer joined by "|"; nullopt unless the answer is
// a success with a data array.
std::optional<std::string> tag_names_from_answer(std::string_view answer_text);

// With a session, the tag call through it first; the video page when that
// call fails (or without a session): "" when the page could not be had
// (transport failure or a status other than 2xx) or holds no tags.
// Blocking; any thread may call it.
std::string fetch_tag_names(std::string_view bvid, const ServiceHosts& hosts,
                            ServiceSession* session = nullptr);

}  // namespace pelmora
