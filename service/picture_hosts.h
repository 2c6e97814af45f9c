// Which addresses are the service's own pictures: the avatars and covers its
// answers name. The service serves them from its picture hosts (i0.hdslb.com
// and the like, archive.biliimg.com); a local stand-in serves them from one of
// the configured hosts. An address is one of them when it is http or https and
// its host, read as the HTTP transport reads it (so
// "https://i0.hdslb.com@else.example/" is else.example), is a picture host or
// one of its subdomains, or its origin is the origin of a configured host.
// Pure; any thread.
#pragma once

#include <string_view>

#include "service/service_hosts.h"

namespace pelmora {

bool is_service_picture_address(std::string_view address, const ServiceHosts& hosts);

}  // namespace pelmora
