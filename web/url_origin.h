// The origin (scheme, host, port) of an address, read as libcurl reads it, so
// that a check on it sees the host the request will really go to. Pure; any
// thread.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// "scheme://host:port" with small letters and the port always written (80 or
// 443 when the address names none); empty for an address that is not http or
// https or cannot be read.
std::string url_origin(std::string_view address);

}  // namespace pelmora
