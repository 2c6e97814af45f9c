// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks). Pure; any
// thread.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

std::string base64_encode(std::string_view bytes);

}  // namespace pelmora
