/*
 * Turns each HttpStep into a short fixed lowercase name for messages.
 */
#include "web/http_result.h"

namespace pelmora {

const char* http_step_name(HttpStep step) {
  switch (step) {
    case HttpStep::kNone:
      return "none";
    case HttpStep::kHandle:
      return "handle";
    case HttpStep::kProxy:
      return "proxy";
    case HttpStep::kAddress:
      return "address";
    case HttpStep::kLimits:
      return "limits";
    case HttpStep::kCredentials:
      return "credentials";
    case HttpStep::kHeaders:
      return "headers";
    case HttpStep::kConnect:
      return "connect";
    case HttpStep::kSend:
      return "send";
    case HttpStep::kReceive:
      return "receive";
    case HttpStep::kBody:
      return "body";
    case HttpStep::kRedirect:
      return "redirect";
    case HttpStep::kBodyCap:
      return "body_cap";
    case HttpStep::kWrite:
      return "write";
    case HttpStep::kAborted:
      return "aborted";
  }
  // Reached only by a value outside the named enumerators, such as one cast from an integer, since
  // the switch names every enumerator.
  return "unknown";
}

}  // namespace pelmora
