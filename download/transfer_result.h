// How one transfer ended, with the detail a caller needs to tell a refused
// address from an HTTP error, a broken connection or a full disk.
#pragma once

#include <cstdint>
#include <string>

namespace pelmora {

enum class TransferError {
  kNone,        // the video file is complete and in place
  kPending,     // the transfer has not ended yet
  kRefused,     // empty address or path: nothing was started
  kTransport,   // libcurl failed: no connection, cut body, stall (curl_code)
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
  int http_status = 0;     // final response status; 0 when none arrived
  int curl_code = 0;       // CURLcode of the transfer; 0 when it completed
  int write_errno = 0;     // errno of a failed file operation
  int64_t total = 0;       // the whole file's length; 0 when unknown
  int64_t downloaded = 0;  // bytes of the file in hand, resumed ones included
  std::string message;     // libcurl's error text or the system's, when there is one

  bool ok() const { return error == TransferError::kNone; }
};

const char* transfer_error_name(TransferError error);
// One line for logs and the command line, e.g. "http_status: HTTP 403".
std::string describe(const TransferResult& result);

}  // namespace pelmora
