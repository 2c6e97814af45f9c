// Why an HTTP transfer failed below HTTP, in the program's own terms: what
// the layers above web/ keep and show instead of the HTTP library's codes
// (only web/ knows those, and maps them here: web/curl_failure.h). One reason
// a case the user is told apart, so that a text for each is a table lookup;
// the library's own detail text travels beside it (a message member).
#pragma once

namespace pelmora {

enum class TransportFailure {
  kNone,                  // no transport failure
  kNameNotResolved,       // the server's host name could not be resolved
  kProxyNameNotResolved,  // the proxy's host name could not be resolved
  kConnectionRefused,     // the server's host refused the connection (nothing listens)
  kCouldNotConnect,       // no connection for another reason (host or network unreachable)
  kConnectTimedOut,       // no connection within the connect limit
  kProxyFailed,           // the proxy turned the connection away or broke the handshake
  kTlsFailed,             // the TLS handshake (or the TLS setup) failed
  kTlsCertificate,        // the server's certificate was not accepted
  kSendFailed,            // sending the request failed
  kNoAnswer,              // the server closed the connection without answering
  kReceiveFailed,         // receiving the answer's head failed
  kTimedOut,              // connected, then nothing (or too little) arrived for the stall limit
  kCutMidBody,            // the connection ended inside the body
  kBadAnswer,             // the answer could not be read (not HTTP, a broken coding)
  kTooManyRedirects,      // more redirects than the request allows
  kUnsupportedScheme,     // the address, or a redirect's, is not http or https (ftp://...)
  kMalformedAddress,      // the address, or a redirect's, cannot be read
  kTooLarge,              // the answer is larger than the request allows
  kAborted,               // the caller's stop request ended the transfer
  kReceiverRefused,       // the receiver of the answer refused its head or a piece of it
  kOutOfMemory,           // memory ran out inside the transfer
  kClientSetup,           // the HTTP library could not be set up for the request
  kOther,                 // any other failure of the HTTP library
};

// A stable lower-case name for logs and the command line ("cut_mid_body").
const char* transport_failure_name(TransportFailure failure);

}  // namespace pelmora
