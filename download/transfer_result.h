// How one transfer ended, with the detail a caller needs to tell a refused
// address from an HTTP error, a broken connection or a full disk.
#pragma once

#include <cstdint>
#include <string>

#include "web/transport_failure.h"

namespace pelmora {

enum class TransferError {
  kNone,        // the video file is complete and in place
  kPending,     // the transfer has not ended yet
  kRefused,     // empty address or path: nothing was started
  kTransport,   // the connection failed: none made, cut body, stall (see `transport`)
  kHttpStatus,  // the server answered with a status other than 200 or 206
  kEmptyBody,   // a success status with no body at all
  kFileOpen,    // the temporary file could not be created (write_errno)
  kWrite,       // writing, closing or renaming the file failed (write_errno)
  kShortBody,   // fewer bytes than announced without a transport error
  kStopped,     // stop() ended the transfer
  kBusy,        // another download (of this or another process) writes the same file
  kUnverified,  // a body without a length whose end nobody can confirm; an existing file was kept
};

struct TransferResult {
  TransferError error = TransferError::kPending;
  int http_status = 0;  // final response status; 0 when none arrived
  // Why the transport failed, with kTransport; kNone otherwise, and when
  // the transfer failed inside the program (the message says how).
  TransportFailure transport = TransportFailure::kNone;
  int write_errno = 0;     // errno of a failed file operation
  int64_t total = 0;       // the whole file's length; 0 when unknown
  int64_t downloaded = 0;  // bytes of the file in hand, resumed ones included
  std::string message;     // the HTTP transport's detail text or the system's, when there is one

  bool ok() const { return error == TransferError::kNone; }
};

const char* transfer_error_name(TransferError error);
// One line for logs and the command line, e.g. "http_status: HTTP 403", or
// "transport: HTTP 200, 90/100 bytes, cut_mid_body, <the transport's detail>".
std::string describe(const TransferResult& result);

}  // namespace pelmora
