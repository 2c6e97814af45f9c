// How one HTTP transfer ended: the step that failed, the final answer's
// status and why the transport failed (libcurl's code too, for web/ itself),
// so that a caller can tell a refused connection from a timeout, a 404 or a
// body that broke off.
#pragma once

#include <string>

#include "web/transport_failure.h"

namespace pelmora {

enum class HttpStep {
  kNone,         // the final answer arrived whole
  kHandle,       // no request handle could be made
  kProxy,        // the proxy could not be set
  kAddress,      // the address or method could not be set, or names another protocol
  kLimits,       // the time limits could not be set
  kCredentials,  // the server or proxy credentials could not be set
  kHeaders,      // the header lines could not be set
  kConnect,      // name resolution or the connection failed or timed out
  kSend,         // sending the request (TLS included) failed
  kReceive,      // no head of a final answer arrived
  kBody,         // the final answer's head arrived, its body broke off
  kRedirect,     // a redirect that may not be followed, or one too many
  kBodyCap,      // the body is larger than max_body_bytes
  kWrite,        // the sink refused the head or a piece of the body
  kAborted,      // the request's abort flag ended the transfer
};

struct HttpResult {
  HttpStep step = HttpStep::kNone;
  int status = 0;  // status of the final answer; 0 before its head arrived
  // Why, in the program's terms: the one to keep and show above web/.
  TransportFailure transport = TransportFailure::kNone;
  int curl_code = 0;    // CURLcode, for web/ only; 0 when step is kNone
  std::string message;  // why, when step is not kNone

  bool ok() const { return step == HttpStep::kNone; }
};

const char* http_step_name(HttpStep step);

}  // namespace pelmora
