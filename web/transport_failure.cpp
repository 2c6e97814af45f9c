/*
 * Maps each TransportFailure to a fixed lower-case name through one switch, so logs and the
 * command line print a readable word instead of the enum's number. Every name is a string literal,
 * so the returned pointer stays valid for the whole run and the caller never frees it.
 */
#include "web/transport_failure.h"

namespace pelmora {

// Each listed enumerator returns inside the switch. Adding an enumerator without a case here sends
// it to the "unknown" fallback instead of a name of its own.
const char* transport_failure_name(TransportFailure failure) {
  switch (failure) {
    case TransportFailure::kNone:
      return "none";
    case TransportFailure::kNameNotResolved:
      return "name_not_resolved";
    case TransportFailure::kProxyNameNotResolved:
      return "proxy_name_not_resolved";
    case TransportFailure::kConnectionRefused:
      return "connection_refused";
    case TransportFailure::kCouldNotConnect:
      return "could_not_connect";
    case TransportFailure::kConnectTimedOut:
      return "connect_timed_out";
    case TransportFailure::kProxyFailed:
      return "proxy_failed";
    case TransportFailure::kTlsFailed:
      return "tls_failed";
    case TransportFailure::kTlsCertificate:
      return "tls_certificate";
    case TransportFailure::kSendFailed:
      return "send_failed";
    case TransportFailure::kNoAnswer:
      return "no_answer";
    case TransportFailure::kReceiveFailed:
      return "receive_failed";
    case TransportFailure::kTimedOut:
      return "timed_out";
    case TransportFailure::kCutMidBody:
      return "cut_mid_body";
    case TransportFailure::kBadAnswer:
      return "bad_answer";
    case TransportFailure::kTooManyRedirects:
      return "too_many_redirects";
    case TransportFailure::kUnsupportedScheme:
      return "unsupported_scheme";
    case TransportFailure::kMalformedAddress:
      return "malformed_address";
    case TransportFailure::kTooLarge:
      return "too_large";
    case TransportFailure::kAborted:
      return "aborted";
    case TransportFailure::kReceiverRefused:
      return "receiver_refused";
    case TransportFailure::kOutOfMemory:
      return "out_of_memory";
    case TransportFailure::kClientSetup:
      return "client_setup";
    case TransportFailure::kOther:
      return "other";
  }
  // Reached only by a value outside the listed enumerators, such as
  // static_cast<TransportFailure>(99).
  return "unknown";
}

}  // namespace pelmora
