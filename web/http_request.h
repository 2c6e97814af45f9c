// What one HTTP request sends and the rules it is held to, for HttpClient and
// HttpTransfer. Plain data; a request is copied into its transfer.
//
// Every request speaks http or https only (also after a redirect) and
// HTTP/1.1, never takes a proxy from the environment, and sends the header
// lines exactly as given, in their order, after Host (libcurl's own Accept,
// Expect and form Content-Type are left out unless a line names them).
// Redirects are followed by the transfer itself, at most max_redirects of
// them: origin-only lines (see is_origin_only_header), the cookies and the
// server credentials are dropped for good once a redirect leaves the origin;
// a 303, and a 301 or 302 after a POST, go on as a GET without the body.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "web/encoding.h"

namespace pelmora {

struct HttpLimits {
  long connect_ms = 0;     // name resolution and connect; 0: libcurl's own (300 s)
  long stall_seconds = 0;  // below one byte per second this long ends the transfer; 0: never
};

struct HttpProxy {
  // "host:port" or with a scheme ("socks5h://host:port"). Empty: no proxy,
  // and none from the *_proxy environment variables either.
  std::string address;
  std::string user;  // Basic credentials for the proxy when not empty
  std::string password;
};

struct HttpCredentials {
  std::string user;  // none when empty; sent to the first origin only
  std::string password;
  bool any_scheme = false;  // false: Basic only; true: whichever scheme the server asks for
};

enum class RedirectMode {
  kAnswer,          // a redirect is the answer
  kFollowOrFail,    // followed; one that may not be followed fails (HttpStep::kRedirect)
  kFollowOrAnswer,  // followed; one that may not be followed is the answer
};

struct HttpRequest {
  std::string url;
  std::string method = "GET";  // HEAD reads no body; any other than GET and POST is sent as named
  Bytes body;
  bool send_body = false;  // body sent, also an empty one (Content-Length: 0)

  // Identity and cookies: "User-Agent" and "Referer" lines in front of the
  // header lines, "Cookie" after them, each unless a header line names it.
  std::string user_agent;
  std::string referer;
  std::string cookies;  // "name=value; ..."
  // "Name: value" lines, CR LF free; "Name:" keeps libcurl's own of that name off the wire.
  std::vector<std::string> header_lines;
  std::vector<std::string> proxy_header_lines;  // sent to the proxy only

  HttpCredentials credentials;
  HttpProxy proxy;
  HttpLimits limits;
  RedirectMode redirects = RedirectMode::kFollowOrFail;
  int max_redirects = 10;
  // > 0: a body above this many bytes fails the transfer (HttpStep::kBodyCap),
  // an announced Content-Length above it as soon as the body starts.
  std::size_t max_body_bytes = 0;
  long receive_buffer_bytes = 0;  // libcurl's receive buffer; 0: its default
  // Set from any thread, it ends the transfer (HttpStep::kAborted) within
  // about a second even when nothing arrives.
  const std::atomic<bool>* abort = nullptr;
};

}  // namespace pelmora
