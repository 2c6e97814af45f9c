#include "web/http_get.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <optional>

#include "web/content_decoding.h"
#include "web/curl_handles.h"
#include "web/web_request.h"

namespace pelmora {
namespace {

struct Received {
  Bytes body;
  std::string content_encoding;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Received*>(user)->body.append(data, size * count);
  return size * count;
}

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  std::string_view line(data, size * count);
  constexpr std::string_view kName = "content-encoding:";
  if (starts_with_no_case(line, "HTTP/")) {
    // A new answer (after a redirect or a 100 Continue) replaces the last one.
    received->body.clear();
    received->content_encoding.clear();
  } else if (starts_with_no_case(line, kName)) {
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) {
      value.remove_suffix(1);
    }
    if (!received->content_encoding.empty())
      received->content_encoding += ',';
    received->content_encoding += value;
  }
  return size * count;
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
  const std::string url(address);
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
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
  for (const std::string& line : options.headers) {
    if (!append_header_line(header_list, line))
      break;
  }
  if (header_list)
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
  if (!options.cookies.empty())
    curl_easy_setopt(handle, CURLOPT_COOKIE, options.cookies.c_str());

  const CURLcode code = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  result.status = static_cast<int>(status);
  result.curl_code = static_cast<int>(code);
  if (code != CURLE_OK) {
    result.error = curl_easy_strerror(code);
    return result;
  }
  std::optional<Bytes> decoded = decode_content(received.body, received.content_encoding);
  if (!decoded) {
    result.error = "cannot decode content encoding \"" + received.content_encoding + "\"";
    return result;
  }
  result.body = std::move(*decoded);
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
