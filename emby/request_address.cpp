/*
 * Splits a URL into a lower-cased scheme and host, a port and a path for the exchange, refusing
 * any scheme but http and https, bad ports, and hosts with spaces, control bytes, "@" or
 * backslashes; url() rebuilds the address with the port always written out.
 */
#include "emby/request_address.h"

#include <algorithm>
#include <charconv>

#include "web/http_text.h"

namespace pelmora {

namespace {

std::optional<int> port_number(std::string_view digits) {
  int port = 0;
  // At most five ASCII digits pass, so from_chars cannot overflow an int; 0 and 70000 are then
  // refused by the range check.
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (port < 1 || port > 65535)
    return std::nullopt;
  return port;
}

bool usable_host(std::string_view host) {
  return !host.empty() && std::none_of(host.begin(), host.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || c == '@' || c == '\\';
  });
}

}  // namespace

std::string RequestAddress::url() const {
  return scheme + "://" + host + ":" + std::to_string(port) + path;
}

bool RequestAddress::same_origin(const RequestAddress& other) const {
  return scheme == other.scheme && host == other.host && port == other.port;
}

std::optional<RequestAddress> split_request_address(std::string_view url,
                                                    std::string_view default_scheme) {
  std::string full(url);
  std::size_t scheme_end = full.find("://");
  if (scheme_end == std::string::npos) {
    if (default_scheme.empty())
      return std::nullopt;
    full = std::string(default_scheme) + "://" + full;
    // With the scheme added, scheme_end points at the inserted "://", e.g. "host:8096/x" with
    // "http" gives 4.
    scheme_end = default_scheme.size();
  }
  RequestAddress address;
  address.scheme = ascii_lower(full.substr(0, scheme_end));
  if (address.scheme != "http" && address.scheme != "https")
    return std::nullopt;
  const std::size_t host_start = scheme_end + 3;
  const std::size_t path_start = full.find_first_of("/?#", host_start);
  std::string host_part = full.substr(host_start, path_start - host_start);
  // A query, or nothing, after the host gets a leading "/", so "h?a=1" gives path "/?a=1" and "h"
  // gives "/".
  if (path_start == std::string::npos || full[path_start] != '/')
    address.path = "/" + (path_start == std::string::npos ? "" : full.substr(path_start));
  else
    address.path = full.substr(path_start);
  // Only a fragment stays on this side of the wire.
  address.path = address.path.substr(0, address.path.find('#'));

  // The port follows the last ":" that is not inside an IPv6 literal.
  const std::size_t bracket = host_part.rfind(']');
  const std::size_t colon = host_part.rfind(':');
  // A colon before a "]" belongs to an IPv6 literal, so "[::1]" keeps port 80 while "[::1]:8096"
  // gives 8096.
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    std::optional<int> port = port_number(std::string_view(host_part).substr(colon + 1));
    if (!port)
      return std::nullopt;
    address.port = *port;
    host_part.resize(colon);
  } else {
    address.port = address.scheme == "https" ? 443 : 80;
  }
  // The host is lower-cased before the check, so same_origin treats "Example" and "example" as one
  // host.
  address.host = ascii_lower(host_part);
  if (!usable_host(address.host))
    return std::nullopt;
  return address;
}

}  // namespace pelmora
