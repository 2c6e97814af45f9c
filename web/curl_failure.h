// The one mapping of libcurl's result codes onto TransportFailure.
//
// For use inside web/: it shows libcurl's types.
#pragma once

#include <curl/curl.h>

#include "web/transport_failure.h"

namespace pelmora {

// What else the transfer knew when it ended, where a code alone cannot tell.
struct CurlEndFacts {
  bool connected = false;     // a connection was made (CURLINFO_CONNECT_TIME_T above 0)
  bool head_arrived = false;  // the final answer's head arrived
  int os_errno = 0;           // the system's errno of a failed connect (CURLINFO_OS_ERRNO)
};

// kNone for CURLE_OK; kOther for a code no other reason fits.
TransportFailure transport_failure_of(CURLcode code, const CurlEndFacts& facts = {});

}  // namespace pelmora
