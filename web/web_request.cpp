// WebRequest on a libcurl easy handle of its own per call.
#include "web/web_request.h"

#include <curl/curl.h>

#include <array>
#include <charconv>
#include <memory>
#include <vector>

#include "web/curl_handles.h"
#include "web/http_text.h"
#include "web/request_headers.h"

namespace pelmora {

namespace {

constexpr long kDefaultPhaseLimitMs = 15000;
constexpr long kMaxRedirects = 10;

constexpr std::array<const char*, 8> kMethodNames = {"GET",     "POST",   "HEAD",  "PUT",
                                                     "OPTIONS", "DELETE", "TRACE", "CONNECT"};

using EasyHandle = CurlEasyHandle;
using HeaderList = CurlHeaderList;

// What the callbacks collect during one transfer.
struct Received {
  Bytes body;
  std::vector<std::string> header_lines;
  bool in_head = false;
  std::size_t body_limit = 0;  // 0: none
  bool limit_reached = false;
  std::size_t max_body_bytes = 0;  // 0: none
  bool too_large = false;
};

// Whether the answer under way announced or brought more than the cap.
bool over_cap(const Received& received, std::size_t more) {
  if (received.max_body_bytes == 0)
    return false;
  if (more > received.max_body_bytes - received.body.size())
    return true;
  if (!received.body.empty())
    return false;  // the announced length was checked with the first piece
  for (const std::string& line : received.header_lines) {
    if (!equals_ignore_case(header_name(line), "Content-Length"))
      continue;
    const std::string digits = header_value(line);
    unsigned long long length = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    return error == std::errc::result_out_of_range ||
           (error == std::errc() && length > received.max_body_bytes);
  }
  return false;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  const std::size_t length = size * count;
  if (over_cap(*received, length)) {
    received->too_large = true;
    return 0;  // ends the transfer before more arrives
  }
  try {
    if (received->body_limit > 0 && received->body.size() + length >= received->body_limit) {
      received->body.append(data, received->body_limit - received->body.size());
      received->limit_reached = true;
      return 0;  // ends the transfer; the caller keeps what arrived
    }
    received->body.append(data, length);
    return length;
  } catch (...) {
    return 0;  // aborts the transfer
  }
}

// Keeps the header lines of the last response only: every status line
// (redirect, 100 Continue) starts the record afresh; trailers are ignored.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  try {
    if (line.starts_with("HTTP/")) {
      received->header_lines.clear();
      received->in_head = true;
    } else if (line.empty()) {
      received->in_head = false;
    } else if (received->in_head) {
      received->header_lines.emplace_back(line);
    }
    return size * count;
  } catch (...) {
    return 0;
  }
}

// curl's wording for "no value": the field is left out, and so is curl's own.
std::string curl_header_line(const HeaderField& field) {
  return field.value.empty() ? field.name + ":" : field.name + ": " + field.value;
}

struct CurlHeaders {
  HeaderList server;
  HeaderList proxy;
  bool ok = true;
};

CurlHeaders curl_headers(const std::vector<HeaderField>& fields) {
  CurlHeaders headers;
  for (const HeaderField& field : fields) {
    HeaderList& list =
        equals_ignore_case(field.name, "Proxy-Authorization") ? headers.proxy : headers.server;
    headers.ok = headers.ok && append_header_line(list, curl_header_line(field));
  }
  // Headers curl would add on its own; the wire carries only ours (and Host).
  headers.ok = headers.ok && append_header_line(headers.proxy, "Proxy-Connection:");
  for (const char* name : {"Accept", "Expect", "Content-Type"}) {
    if (!has_field(fields, name))
      headers.ok = headers.ok && append_header_line(headers.server, std::string(name) + ":");
  }
  return headers;
}

void set_limits(CURL* curl, long limit_ms) {
  if (limit_ms < 0)
    return;
  // Name resolution and connect fall under the connect limit; sending and
  // receiving end when no byte moved for the limit.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limit_ms);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (limit_ms + 999) / 1000);
}

void set_method_and_body(CURL* curl, const WebRequestOptions& options) {
  HttpMethod method = http_method_from_number(options.method);
  const Bytes& body = options.post_bytes.empty() ? options.post_text : options.post_bytes;
  const char* name = http_method_name(method);
  if (method == HttpMethod::Head) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method == HttpMethod::Post || method == HttpMethod::Put || !body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    if (method != HttpMethod::Post)
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, name);
  } else if (method != HttpMethod::Get) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, name);
  }
}

void set_proxy(CURL* curl, const WebRequestOptions& options) {
  // An empty proxy also keeps curl away from the *_proxy environment variables.
  curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
  if (options.proxy.empty() || options.proxy_user.empty())
    return;
  if (options.proxy_credential_flag == 1) {
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, options.proxy_user.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, options.proxy_password.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  } else {
    // Any other flag: the credentials answer the server's challenge.
    curl_easy_setopt(curl, CURLOPT_USERNAME, options.proxy_user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, options.proxy_password.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
  }
}

void fail(WebResponse& response, CURLcode code, std::string error) {
  response.body.clear();
  response.status = 0;
  response.returned_headers.clear();
  response.curl_code = static_cast<int>(code);
  response.error = error.empty() ? curl_easy_strerror(code) : std::move(error);
}

void transfer(const WebRequestOptions& options, WebResponse& response) {
  global_http_init();
  EasyHandle handle(curl_easy_init());
  if (!handle) {
    // Nothing was sent: the caller's cookies stay as they were.
    response.curl_code = static_cast<int>(CURLE_FAILED_INIT);
    response.error = "could not create a request handle";
    return;
  }
  CURL* curl = handle.get();
  if (response.cookies)
    *response.cookies = cookie_text_to_send(*response.cookies);

  CurlHeaders headers = curl_headers(request_header_fields(options));
  if (!headers.ok) {
    fail(response, CURLE_OUT_OF_MEMORY, {});
    return;
  }
  Received received;
  received.body_limit = options.body_limit;
  if (options.body_limit == 0)
    received.max_body_bytes = options.max_body_bytes;
  std::array<char, CURL_ERROR_SIZE> error{};
  curl_easy_setopt(curl, CURLOPT_URL, options.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Capitalised names and the header order only mean something on HTTP/1.1.
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error.data());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received);
  curl_easy_setopt(curl, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.server.get());
  curl_easy_setopt(curl, CURLOPT_PROXYHEADER, headers.proxy.get());
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.no_redirect ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  set_limits(curl, phase_limit_ms(options));
  set_proxy(curl, options);
  set_method_and_body(curl, options);

  CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_WRITE_ERROR && received.limit_reached)
    code = CURLE_OK;
  if (code == CURLE_WRITE_ERROR && received.too_large) {
    fail(response, CURLE_FILESIZE_EXCEEDED,
         "body larger than " + std::to_string(received.max_body_bytes) + " bytes");
  } else if (code != CURLE_OK) {
    fail(response, code, error.data());
  } else {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    response.body = std::move(received.body);
    for (const std::string& line : received.header_lines) {
      if (!response.returned_headers.empty())
        response.returned_headers += "\r\n";
      response.returned_headers += line;
    }
  }
  response.returned_cookies = response_cookies(response.returned_headers);
  if (options.auto_merge_cookies && response.cookies) {
    response.returned_cookies = merge_cookies(*response.cookies, response.returned_cookies);
  }
}

}  // namespace

HttpMethod http_method_from_number(int number) {
  if (number < 0 || number > static_cast<int>(HttpMethod::Connect))
    return HttpMethod::Get;
  return static_cast<HttpMethod>(number);
}

const char* http_method_name(HttpMethod method) {
  return kMethodNames[static_cast<std::size_t>(method)];
}

long phase_limit_ms(const WebRequestOptions& options) {
  if (options.timeout_ms_override > 0)
    return options.timeout_ms_override;
  if (options.timeout_seconds == -1)
    return -1;
  if (options.timeout_seconds <= 0)
    return kDefaultPhaseLimitMs;
  return static_cast<long>(options.timeout_seconds) * 1000;
}

WebResponse web_request(const WebRequestOptions& options) {
  WebResponse response;
  response.cookies = options.cookies;
  try {
    transfer(options, response);
  } catch (...) {
    fail(response, CURLE_OUT_OF_MEMORY, "request failed inside the client");
  }
  return response;
}

std::string decode_utf8_body(std::string_view bytes) {
  if (bytes.empty())
    return {};
  return text_from_utf8(bytes);
}

}  // namespace pelmora
