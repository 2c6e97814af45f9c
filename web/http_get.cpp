#include "web/http_get.h"

#include <curl/curl.h>

#include <charconv>
#include <limits>
#include <memory>
#include <string_view>

#include "web/content_decoding.h"
#include "web/curl_handles.h"
#include "web/http_text.h"
#include "web/web_request.h"

namespace pelmora {
namespace {

constexpr long kMaxRedirects = 10;

struct Received {
  Bytes body;
  std::string content_encoding;
  std::size_t max_body_bytes = 0;
  // Content-Length of the answer whose head is being read; -1 when not given.
  long long announced_length = -1;
  bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const std::size_t length = size * count;
  const bool announced_too_large =
      received->announced_length >= 0 &&
      static_cast<unsigned long long>(received->announced_length) > received->max_body_bytes;
  if (announced_too_large || length > received->max_body_bytes - received->body.size()) {
    received->too_large = true;
    return 0;  // ends the transfer before more arrives
  }
  try {
    received->body.append(data, length);
    return length;
  } catch (...) {
    return 0;
  }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  try {
    const std::string name = header_name(line);
    if (line.size() >= 5 && equals_ignore_case(line.substr(0, 5), "HTTP/")) {
      // A new answer (after a redirect or a 100 Continue) replaces the last one.
      received->body.clear();
      received->content_encoding.clear();
      received->announced_length = -1;
    } else if (equals_ignore_case(name, "Content-Encoding")) {
      if (!received->content_encoding.empty())
        received->content_encoding += ',';
      received->content_encoding += header_value(line);
    } else if (equals_ignore_case(name, "Content-Length")) {
      const std::string digits = header_value(line);
      long long value = -1;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // A length too big to read is certainly above any cap.
      if (error == std::errc::result_out_of_range)
        value = std::numeric_limits<long long>::max();
      received->announced_length = value;
    }
    return size * count;
  } catch (...) {
    return 0;
  }
}

std::string too_large_error(std::size_t max_body_bytes) {
  return "body larger than " + std::to_string(max_body_bytes) + " bytes";
}

}  // namespace

HttpGetResult http_get(std::string_view address, const HttpGetOptions& options) {
  HttpGetResult result;
  global_http_init();  // curl's own lazy set-up is not safe on several threads at once
  CurlEasyHandle curl(curl_easy_init());
  if (!curl) {
    result.curl_code = CURLE_FAILED_INIT;
    result.error = "curl_easy_init failed";
    return result;
  }
  Received received;
  received.max_body_bytes = options.max_body_bytes;
  const std::string url(address);
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                   static_cast<long>(options.connect_timeout_seconds));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(options.stall_timeout_seconds));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &received);
  CurlHeaderList header_list;
  bool headers_ok = true;
  for (const std::string& line : options.headers)
    headers_ok = headers_ok && append_header_line(header_list, line);
  // As a header line rather than CURLOPT_COOKIE: libcurl keeps such a line
  // from the hosts a redirect leads to.
  if (!options.cookies.empty())
    headers_ok = headers_ok && append_header_line(header_list, "Cookie: " + options.cookies);
  if (!headers_ok) {
    result.curl_code = CURLE_OUT_OF_MEMORY;
    result.error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    return result;
  }
  if (header_list)
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());

  const CURLcode code = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  result.status = static_cast<int>(status);
  result.curl_code = static_cast<int>(code);
  if (code != CURLE_OK) {
    result.error = received.too_large ? too_large_error(options.max_body_bytes)
                                      : std::string(curl_easy_strerror(code));
    return result;
  }
  DecodedContent decoded =
      decode_content(received.body, received.content_encoding, options.max_body_bytes);
  if (decoded.outcome == DecodeOutcome::kTooLarge) {
    result.error = "decoded " + too_large_error(options.max_body_bytes);
    return result;
  }
  if (decoded.outcome != DecodeOutcome::kDecoded) {
    result.error = "cannot decode content encoding \"" + received.content_encoding + "\"";
    return result;
  }
  result.body = std::move(decoded.bytes);
  if (result.status < 200 || result.status > 299) {
    result.error = "HTTP status " + std::to_string(result.status);
    return result;
  }
  result.ok = true;
  return result;
}

Bytes http_get_bytes(std::string_view address) {
  return http_get(address).body;
}

}  // namespace pelmora
