/*
 * Turns a TransferResult into text for logs. transfer_error_name maps each TransferError to a
 * fixed lowercase word. describe starts from that word, the HTTP status and the byte counts, then
 * appends the transport failure, errno and message only when they are set.
 */
#include "download/transfer_result.h"

namespace pelmora {

const char* transfer_error_name(TransferError error) {
  switch (error) {
    case TransferError::kNone:
      return "none";
    case TransferError::kPending:
      return "pending";
    case TransferError::kRefused:
      return "refused";
    case TransferError::kTransport:
      return "transport";
    case TransferError::kHttpStatus:
      return "http_status";
    case TransferError::kEmptyBody:
      return "empty_body";
    case TransferError::kFileOpen:
      return "file_open";
    case TransferError::kWrite:
      return "write";
    case TransferError::kShortBody:
      return "short_body";
    case TransferError::kStopped:
      return "stopped";
    case TransferError::kBusy:
      return "busy";
    case TransferError::kUnverified:
      return "unverified";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an integer.
  return "unknown";
}

std::string describe(const TransferResult& result) {
  std::string text = transfer_error_name(result.error);
  // The status and counts are always written, so a request with no answer shows "HTTP 0", and an
  // unknown length shows "/0".
  text += ": HTTP " + std::to_string(result.http_status);
  text += ", " + std::to_string(result.downloaded) + "/" + std::to_string(result.total) + " bytes";
  if (result.transport != TransportFailure::kNone)
    text += ", " + std::string(transport_failure_name(result.transport));
  if (result.write_errno != 0)
    text += ", errno " + std::to_string(result.write_errno);
  if (!result.message.empty())
    text += ", " + result.message;
  return text;
}

}  // namespace pelmora
