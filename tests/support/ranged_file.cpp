/*
 * Answers one request against an in-memory file: the whole body with 200, validators and
 * Accept-Ranges, a 206 slice with Content-Range, or 416 when the start lies past the end.
 */
#include "tests/support/ranged_file.h"

#include <algorithm>
#include <string_view>

namespace pelmora::test {

namespace {

// Accepts decimal digits only; empty text or any other character fails.
bool parse_offset(std::string_view text, std::size_t& value) {
  if (text.empty())
    return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

}  // namespace

RawResponse ranged_answer(const RecordedRequest& request, const RangedFile& file) {
  RawResponse whole = RawResponse::ok(file.body);
  if (!file.etag.empty())
    whole.headers.push_back("ETag: " + file.etag);
  if (!file.last_modified.empty())
    whole.headers.push_back("Last-Modified: " + file.last_modified);
  whole.headers.push_back("Accept-Ranges: bytes");

  const std::string range_header = request.header("Range");
  std::string_view range = range_header;
  // The client writes "bytes=" with or without a space after "Range:".
  if (!file.ranges || !range.starts_with("bytes="))
    return whole;
  // An If-Range matching neither the ETag nor Last-Modified makes the range ignored and the whole
  // file sent.
  const std::string if_range = request.header("If-Range");
  if (!if_range.empty() && if_range != file.etag && if_range != file.last_modified)
    return whole;
  range.remove_prefix(6);
  const std::size_t dash = range.find('-');
  std::size_t first = 0;
  if (dash == std::string_view::npos || !parse_offset(range.substr(0, dash), first))
    return whole;
  // An open range such as "bytes=100-" keeps this end, the last byte; a multi-range value like
  // "bytes=0-1,5-6" fails parse_offset and gets the whole file.
  std::size_t last = file.body.size() - 1;
  if (dash + 1 < range.size() && !parse_offset(range.substr(dash + 1), last))
    return whole;
  if (first >= file.body.size()) {
    RawResponse refused = RawResponse::with_status(416);
    refused.headers.push_back("Content-Range: bytes */" + std::to_string(file.body.size()));
    return refused;
  }
  // With a 1000-byte body, "bytes=100-" and max_range_bytes 300, last becomes min(999, 399) = 399,
  // giving "Content-Range: bytes 100-399/1000" and 300 bytes.
  last = std::min(last, file.body.size() - 1);
  if (file.max_range_bytes > 0)
    last = std::min(last, first + file.max_range_bytes - 1);
  // Copying the whole answer keeps its validators and Accept-Ranges header on the 206.
  RawResponse part = whole;
  part.status = 206;
  part.reason = "Partial Content";
  part.body = file.body.substr(first, last - first + 1);
  part.headers.push_back("Content-Range: bytes " + std::to_string(first) + "-" +
                         std::to_string(last) + "/" + std::to_string(file.body.size()));
  return part;
}

}  // namespace pelmora::test
