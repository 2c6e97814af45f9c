// A file served the way CDNs serve video: validators (ETag, Last-Modified),
// "Range: bytes=N-" and "bytes=N-M" answered with 206 and Content-Range,
// If-Range honoured, 416 past the end. For RawHttpServer handlers, so a test
// can also cut, stall or shorten the answers.
#pragma once

#include <cstddef>
#include <string>

#include "tests/support/raw_http_server.h"

namespace pelmora::test {

struct RangedFile {
  std::string body;
  std::string etag = "\"v1\"";                                  // not sent when empty
  std::string last_modified = "Mon, 01 Jun 2026 08:00:00 GMT";  // not sent when empty
  // > 0: a range answer carries at most this many bytes (an open range
  // answered with a shorter one, as some servers do).
  std::size_t max_range_bytes = 0;
  bool ranges = true;  // false: every GET gets the whole file with 200
};

// The answer to one request for `file`: 200 with the whole body, 206 with the
// asked range, or 416.
RawResponse ranged_answer(const RecordedRequest& request, const RangedFile& file);

}  // namespace pelmora::test
