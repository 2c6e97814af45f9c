// Where a redirect leads: its Location read against the address that gave it,
// as libcurl reads addresses. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

struct RedirectTarget {
  std::string url;              // absolute; empty when the redirect cannot be followed
  bool other_protocol = false;  // readable, but neither http nor https
};

// Statuses whose Location is followed, as browsers do: 301, 302, 303, 307, 308.
bool is_followed_redirect(int status);

RedirectTarget redirect_target(std::string_view base, std::string_view location);

}  // namespace pelmora
