/*
 * Checks transport_failure_of, which turns a libcurl result code and the facts known at the end of
 * a transfer into a TransportFailure reason. It also checks transport_failure_name, which gives
 * each reason a distinct name. The same code can map to different reasons depending on how far the
 * transfer got and on the OS error.
 */
#include "web/curl_failure.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace pelmora {
namespace {

using F = TransportFailure;

TEST(CurlFailure, EveryCodeHasItsReason) {
  // The facts are the OS errno left by the transfer, whether a connection was made, and whether
  // the response head arrived.
  const CurlEndFacts none;
  const CurlEndFacts refused{.os_errno = ECONNREFUSED};
  const CurlEndFacts unreachable{.os_errno = EHOSTUNREACH};
  const CurlEndFacts connected{.connected = true};
  const CurlEndFacts in_body{.connected = true, .head_arrived = true};
  struct Case {
    CURLcode code;
    CurlEndFacts facts;
    TransportFailure failure;
  };
  // A code splits by the facts: COULDNT_CONNECT with ECONNREFUSED means refused, and with any
  // other errno it means could not connect. A timeout before connecting is a connect timeout, and
  // after connecting it is a timeout. RECV_ERROR before the head is a failed receive, and after
  // the head it is a body cut midway.
  const std::vector<Case> cases = {
      {CURLE_OK, none, F::kNone},
      {CURLE_OK, in_body, F::kNone},
      {CURLE_COULDNT_RESOLVE_HOST, none, F::kNameNotResolved},
      {CURLE_COULDNT_RESOLVE_PROXY, none, F::kProxyNameNotResolved},
      {CURLE_COULDNT_CONNECT, refused, F::kConnectionRefused},
      {CURLE_COULDNT_CONNECT, unreachable, F::kCouldNotConnect},
      {CURLE_COULDNT_CONNECT, none, F::kCouldNotConnect},
      {CURLE_OPERATION_TIMEDOUT, none, F::kConnectTimedOut},
      {CURLE_OPERATION_TIMEDOUT, connected, F::kTimedOut},
      {CURLE_OPERATION_TIMEDOUT, in_body, F::kTimedOut},
      {CURLE_PROXY, none, F::kProxyFailed},
      {CURLE_SSL_CONNECT_ERROR, connected, F::kTlsFailed},
      {CURLE_SSL_CIPHER, connected, F::kTlsFailed},
      {CURLE_SSL_CERTPROBLEM, connected, F::kTlsFailed},
      {CURLE_SSL_CACERT_BADFILE, connected, F::kTlsFailed},
      {CURLE_USE_SSL_FAILED, connected, F::kTlsFailed},
      {CURLE_PEER_FAILED_VERIFICATION, connected, F::kTlsCertificate},
      {CURLE_SSL_ISSUER_ERROR, connected, F::kTlsCertificate},
      {CURLE_SSL_PINNEDPUBKEYNOTMATCH, connected, F::kTlsCertificate},
      {CURLE_SSL_INVALIDCERTSTATUS, connected, F::kTlsCertificate},
      {CURLE_SEND_ERROR, connected, F::kSendFailed},
      {CURLE_GOT_NOTHING, connected, F::kNoAnswer},
      {CURLE_RECV_ERROR, connected, F::kReceiveFailed},
      {CURLE_RECV_ERROR, in_body, F::kCutMidBody},
      {CURLE_PARTIAL_FILE, in_body, F::kCutMidBody},
      {CURLE_WEIRD_SERVER_REPLY, connected, F::kBadAnswer},
      {CURLE_BAD_CONTENT_ENCODING, in_body, F::kBadAnswer},
      {CURLE_HTTP2, connected, F::kBadAnswer},
      {CURLE_TOO_MANY_REDIRECTS, connected, F::kTooManyRedirects},
      {CURLE_UNSUPPORTED_PROTOCOL, none, F::kUnsupportedScheme},
      {CURLE_URL_MALFORMAT, none, F::kMalformedAddress},
      {CURLE_FILESIZE_EXCEEDED, in_body, F::kTooLarge},
      {CURLE_ABORTED_BY_CALLBACK, in_body, F::kAborted},
      {CURLE_WRITE_ERROR, in_body, F::kReceiverRefused},
      {CURLE_OUT_OF_MEMORY, none, F::kOutOfMemory},
      {CURLE_FAILED_INIT, none, F::kClientSetup},
      {CURLE_UNKNOWN_OPTION, none, F::kClientSetup},
      {CURLE_NOT_BUILT_IN, none, F::kClientSetup},
      {CURLE_LOGIN_DENIED, connected, F::kOther},
      {CURLE_REMOTE_FILE_NOT_FOUND, connected, F::kOther},
  };
  for (const Case& c : cases) {
    // On failure, the message gives libcurl's own text for the code and its number.
    EXPECT_EQ(transport_failure_of(c.code, c.facts), c.failure)
        << curl_easy_strerror(c.code) << " (" << static_cast<int>(c.code) << ")";
  }
}

TEST(CurlFailure, EveryReasonHasANameOfItsOwn) {
  std::set<std::string> names;
  // This walks every enum value from kNone to kOther, so it covers every reason as long as kOther
  // is the last one.
  for (int value = static_cast<int>(F::kNone); value <= static_cast<int>(F::kOther); ++value) {
    const std::string name = transport_failure_name(static_cast<F>(value));
    // No reason may fall back to the name "unknown", and insert fails on a name that is already
    // taken.
    EXPECT_NE(name, "unknown") << value;
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  EXPECT_STREQ(transport_failure_name(F::kCutMidBody), "cut_mid_body");
  EXPECT_STREQ(transport_failure_name(F::kConnectionRefused), "connection_refused");
}

}  // namespace
}  // namespace pelmora
