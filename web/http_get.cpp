/*
 * Builds an HttpRequest from HttpGetOptions, runs it on a one-off client into a MemorySink, then
 * undoes the Content-Encoding the response head names, capped at the same byte limit. Failures are
 * checked in order: transport, decoded size, undecodable coding, then a non-2xx status. A non-2xx
 * answer still keeps its decoded body.
 */
#include "web/http_get.h"

#include <algorithm>

#include "web/content_decoding.h"
#include "web/http_client.h"
#include "web/http_headers.h"
#include "web/http_text.h"
#include "web/memory_sink.h"

namespace pelmora {

namespace {

// The most redirect hops one fetch follows.
constexpr int kMaxRedirects = 10;

// Every coding the answer names, in the order applied.
std::string content_encoding_of(const ResponseHead& head) {
  // Repeated Content-Encoding headers are joined with commas in arrival order: "gzip" then "br"
  // gives "gzip,br".
  std::string codings;
  for (const std::string& line : head.header_lines) {
    if (!equals_ignore_case(header_name(line), "Content-Encoding"))
      continue;
    if (!codings.empty())
      codings += ',';
    codings += header_value(line);
  }
  return codings;
}

std::string too_large_error(std::size_t max_body_bytes) {
  return "body larger than " + std::to_string(max_body_bytes) + " bytes";
}

}  // namespace

HttpGetResult http_get(std::string_view address, const HttpGetOptions& options) {
  HttpGetResult result;
  HttpRequest request;
  request.url = address;
  request.header_lines = options.headers;
  // The header name is compared ignoring case, so "accept: text/html" also suppresses the default.
  const bool names_accept = std::any_of(
      options.headers.begin(), options.headers.end(),
      [](const std::string& line) { return equals_ignore_case(header_name(line), "Accept"); });
  // What this fetch has always sent: libcurl's default, in libcurl's place.
  if (!names_accept)
    request.header_lines.insert(request.header_lines.begin(), "Accept: */*");
  request.cookies = options.cookies;
  // Seconds to milliseconds: 15 gives 15000.
  request.limits.connect_ms = 1000L * options.connect_timeout_seconds;
  request.limits.stall_seconds = options.stall_timeout_seconds;
  request.redirects = RedirectMode::kFollowOrFail;
  request.max_redirects = kMaxRedirects;
  request.max_body_bytes = options.max_body_bytes;
  MemorySink sink;
  const HttpResult transfer = http_perform(request, sink);
  result.status = transfer.status;
  result.transport = transfer.transport;
  result.curl_code = transfer.curl_code;
  // A transport failure leaves the body empty, but the status and codes are already copied.
  if (!transfer.ok()) {
    result.error = transfer.message;
    return result;
  }
  const std::string content_encoding = content_encoding_of(sink.head());
  // The decoded body is held to the same max_body_bytes as the received one, which bounds the
  // growth of compressed content.
  DecodedContent decoded = decode_content(sink.body(), content_encoding, options.max_body_bytes);
  if (decoded.outcome == DecodeOutcome::kTooLarge) {
    result.error = "decoded " + too_large_error(options.max_body_bytes);
    return result;
  }
  if (decoded.outcome != DecodeOutcome::kDecoded) {
    result.error = "cannot decode content encoding \"" + content_encoding + "\"";
    return result;
  }
  result.body = std::move(decoded.bytes);
  // The body is already set here, so a non-2xx answer fails yet keeps its body for http_get_bytes.
  if (result.status < 200 || result.status > 299) {
    result.error = "HTTP status " + std::to_string(result.status);
    return result;
  }
  result.ok = true;
  return result;
}

// Default options. The error and status are dropped, and only the body is kept.
Bytes http_get_bytes(std::string_view address) {
  return http_get(address).body;
}

}  // namespace pelmora
