// Cookie texts as the clients keep them: "name=value" items joined by "; ".
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// Merges new cookies into old ones; writes the result into `old_cookies` too.
// New items replace old ones of the same name; "name=deleted" items vanish.
std::string merge_cookies(std::string& old_cookies, std::string_view new_cookies);
// The "name=value" pairs of the Set-Cookie lines of a response, joined by "; ".
std::string response_cookies(std::string_view returned_headers);
// A caller's cookie text with every "Cookie:" taken out (letter case ignored).
std::string cookie_text_to_send(std::string_view cookies);

}  // namespace pelmora
