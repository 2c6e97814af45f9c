// One HTTP exchange on the HTTP transport as the media-server clients need
// it: the header lines go on the wire exactly in the given order (after
// Host), and a failure says at which step it happened. Synchronous; any
// thread may call it (global_http_init first). Never throws.
//
// Redirects are followed as the transport follows them: the headers that
// carry credentials (Authorization, X-Emby-Token, X-Emby-Authorization,
// Cookie) and the server credentials never go to another origin, and a
// redirect that cannot be followed (another protocol, the eleventh) is the
// answer.
#pragma once

#include <string>
#include <vector>

#include "emby/request_address.h"
#include "web/encoding.h"
#include "web/transport_failure.h"

namespace pelmora {

enum class ExchangeFailure {
  kNone,
  kNoClient,     // the HTTP library in use offers no HTTP
  kSession,      // no handle, or the proxy could not be set
  kConnect,      // name resolution or connection refused or timed out
  kRequest,      // the address or method could not be set
  kTimeouts,     // the time limits could not be set
  kCredentials,  // the server or proxy credentials could not be set
  kRedirects,    // redirects could not be switched off
  kHeaders,      // the header lines could not be set
  kSend,         // sending (TLS included) failed
  kReceive,      // no response head arrived
  kRead,         // the head arrived, the body broke off (what came stays)
};

struct HttpExchange {
  RequestAddress address;
  std::string method = "GET";
  std::vector<std::string> header_lines;  // "Name: value", CR LF free
  Bytes body;
  bool send_body = false;  // also an empty body (Content-Length: 0)
  bool follow_redirects = true;
  std::string proxy;  // empty: no proxy, also none from the environment
  bool socks_proxy = false;
  std::string user;  // Basic credentials for the server when both are set
  std::string password;
  std::string proxy_user;  // and for the proxy
  std::string proxy_password;
  long phase_limit_ms = 30000;  // connect, and any stretch without a byte moving
};

struct ExchangeResult {
  ExchangeFailure failure = ExchangeFailure::kNone;
  int status = 0;
  std::string status_line;                // "HTTP/1.1 200 OK" of the last response
  std::vector<std::string> header_lines;  // the last response's, without the status line
  Bytes body;
  TransportFailure transport = TransportFailure::kNone;  // why the transport failed, if it did
};

ExchangeResult run_http_exchange(const HttpExchange& exchange);

// The lines of a header text: split at CR and at LF (so that no line can
// smuggle in another), without empty lines and lines without ":".
std::vector<std::string> split_header_lines(std::string_view text);

// The response head as one text: status line and header lines, CR LF between.
std::string response_head_text(const ExchangeResult& result);

}  // namespace pelmora
