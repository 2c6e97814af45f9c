/*
 * Translates a libcurl result code into the program's TransportFailure kind, one branch per group
 * of codes. Where one code covers several causes, the CurlEndFacts gathered during the transfer
 * tell them apart.
 */
#include "web/curl_failure.h"

#include <cerrno>

namespace pelmora {

TransportFailure transport_failure_of(CURLcode code, const CurlEndFacts& facts) {
  using F = TransportFailure;
  switch (code) {
    case CURLE_OK:
      return F::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
      return F::kNameNotResolved;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return F::kProxyNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      // The saved system errno separates a refused connection, such as nothing listening on the
      // port, from other connect failures.
      return facts.os_errno == ECONNREFUSED ? F::kConnectionRefused : F::kCouldNotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      // A timeout before the connection was made counts as a connect timeout; after it, as a
      // general timeout.
      return facts.connected ? F::kTimedOut : F::kConnectTimedOut;
    case CURLE_PROXY:
      return F::kProxyFailed;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CERTPROBLEM:  // the client's own certificate
    case CURLE_SSL_CLIENTCERT:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CACERT_BADFILE:  // the trusted certificates could not be read
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return F::kTlsFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return F::kTlsCertificate;
    case CURLE_SEND_ERROR:
    case CURLE_SEND_FAIL_REWIND:
      return F::kSendFailed;
    case CURLE_GOT_NOTHING:
      return F::kNoAnswer;
    case CURLE_RECV_ERROR:
      // A receive error after the head arrived means the body was cut off; before it, nothing
      // usable was received.
      return facts.head_arrived ? F::kCutMidBody : F::kReceiveFailed;
    case CURLE_PARTIAL_FILE:
      return F::kCutMidBody;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_BAD_CONTENT_ENCODING:
      return F::kBadAnswer;
    case CURLE_TOO_MANY_REDIRECTS:
      return F::kTooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return F::kUnsupportedScheme;
    case CURLE_URL_MALFORMAT:
      return F::kMalformedAddress;
    case CURLE_FILESIZE_EXCEEDED:
      return F::kTooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
      return F::kAborted;
    case CURLE_WRITE_ERROR:
      return F::kReceiverRefused;
    case CURLE_OUT_OF_MEMORY:
      return F::kOutOfMemory;
    // Codes raised while setting up the handle rather than on the network map to kClientSetup;
    // anything not listed maps to kOther.
    case CURLE_FAILED_INIT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_UNKNOWN_OPTION:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_SETOPT_OPTION_SYNTAX:
      return F::kClientSetup;
    default:
      return F::kOther;
  }
}

}  // namespace pelmora
