// Splitting an address into the parts the media-server clients connect with.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

struct RequestAddress {
  std::string scheme;  // "http" or "https", small letters
  std::string host;    // small letters; an IPv6 literal keeps its brackets
  int port = 0;        // the named port, else 443 for https and 80 for http
  std::string path;    // path and query, "/" when the address names none

  // scheme://host:port/path, the form handed to the HTTP client.
  std::string url() const;
  bool same_origin(const RequestAddress& other) const;
};

// With `default_scheme` empty an address without "scheme://" cannot be split;
// otherwise that scheme is put in front. Nothing for another scheme, an empty
// host, a port outside 1..65535, or spaces and control characters in the host.
std::optional<RequestAddress> split_request_address(std::string_view url,
                                                    std::string_view default_scheme = {});

}  // namespace pelmora
