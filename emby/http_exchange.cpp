#include "emby/http_exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "web/curl_handles.h"
#include "web/http_text.h"
#include "web/web_request.h"

namespace pelmora {

namespace {

constexpr int kMaxRedirects = 10;

using EasyHandle = CurlEasyHandle;
using HeaderList = CurlHeaderList;

struct Received {
  std::string status_line;
  std::vector<std::string> header_lines;
  bool in_head = false;
  bool head_done = false;
  Bytes body;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  try {
    static_cast<Received*>(user)->body.append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;
  }
}

// Every status line (an interim 1xx too) starts the record afresh.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  try {
    if (line.starts_with("HTTP/")) {
      received->status_line = line;
      received->header_lines.clear();
      received->in_head = true;
      received->head_done = false;
    } else if (line.empty()) {
      received->in_head = false;
      received->head_done = true;
    } else if (received->in_head) {
      received->header_lines.emplace_back(line);
    }
    return size * count;
  } catch (...) {
    return 0;
  }
}

bool has_line_named(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return equals_ignore_case(header_name(line), name);
  });
}

// The lines as given; libcurl's own Accept, Expect and form Content-Type are
// switched off so that nothing but Host and Content-Length joins them.
bool build_header_list(const std::vector<std::string>& lines, HeaderList& list) {
  for (const std::string& line : lines) {
    if (!append_header_line(list, line))
      return false;
  }
  for (const char* name : {"Accept", "Expect", "Content-Type"}) {
    if (!has_line_named(lines, name) && !append_header_line(list, std::string(name) + ":"))
      return false;
  }
  return true;
}

bool http_available() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || info->protocols == nullptr)
    return false;
  for (const char* const* protocol = info->protocols; *protocol != nullptr; ++protocol) {
    if (std::string_view(*protocol) == "http")
      return true;
  }
  return false;
}

ExchangeFailure failure_of(CURLcode code, CURL* curl, const Received& received) {
  if (received.head_done)
    return ExchangeFailure::kRead;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return ExchangeFailure::kConnect;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ExchangeFailure::kRequest;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
      return connected == 0 ? ExchangeFailure::kConnect : ExchangeFailure::kReceive;
    }
    case CURLE_SEND_ERROR:
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_OUT_OF_MEMORY:
      return ExchangeFailure::kSend;
    default:
      return ExchangeFailure::kReceive;
  }
}

bool set_method_and_body(CURL* curl, const HttpExchange& exchange) {
  bool ok = true;
  if (exchange.method == "HEAD") {
    ok = curl_easy_setopt(curl, CURLOPT_NOBODY, 1L) == CURLE_OK;
  } else if (exchange.send_body) {
    ok = curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(exchange.body.size())) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_POSTFIELDS, exchange.body.data()) == CURLE_OK;
    if (exchange.method != "POST")
      ok = ok && curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, exchange.method.c_str()) == CURLE_OK;
  } else if (exchange.method != "GET") {
    ok = curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, exchange.method.c_str()) == CURLE_OK;
  }
  return ok;
}

ExchangeFailure set_up(CURL* curl, const HttpExchange& exchange, const HeaderList& headers,
                       const std::string& url, Received& received) {
  std::string proxy = exchange.proxy;
  if (exchange.socks_proxy && !proxy.empty() && proxy.find("://") == std::string::npos)
    proxy = "socks5h://" + proxy;
  if (curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str()) != CURLE_OK)
    return ExchangeFailure::kSession;
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received);

  // Redirects are followed above, each hop through split_request_address,
  // which takes http and https only; libcurl is held to the same.
  if (curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK ||
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) != CURLE_OK ||
      !set_method_and_body(curl, exchange)) {
    return ExchangeFailure::kRequest;
  }
  const long limit_ms = std::max(1L, exchange.phase_limit_ms);
  if (curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limit_ms) != CURLE_OK ||
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) != CURLE_OK ||
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (limit_ms + 999) / 1000) != CURLE_OK) {
    return ExchangeFailure::kTimeouts;
  }
  if (!exchange.user.empty() && !exchange.password.empty()) {
    if (curl_easy_setopt(curl, CURLOPT_USERNAME, exchange.user.c_str()) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_PASSWORD, exchange.password.c_str()) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) != CURLE_OK) {
      return ExchangeFailure::kCredentials;
    }
  }
  if (!proxy.empty() && !exchange.proxy_user.empty() && !exchange.proxy_password.empty()) {
    if (curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, exchange.proxy_user.c_str()) != CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, exchange.proxy_password.c_str()) !=
            CURLE_OK ||
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) != CURLE_OK) {
      return ExchangeFailure::kCredentials;
    }
  }
  if (curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK)
    return ExchangeFailure::kRedirects;
  if (curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()) != CURLE_OK)
    return ExchangeFailure::kHeaders;
  return ExchangeFailure::kNone;
}

// One request without following redirects; `next_url` gets the Location target.
ExchangeResult exchange_once(const HttpExchange& exchange, std::string& next_url) {
  ExchangeResult result;
  EasyHandle handle(curl_easy_init());
  if (!handle) {
    result.failure = ExchangeFailure::kSession;
    return result;
  }
  HeaderList headers;
  if (!build_header_list(exchange.header_lines, headers)) {
    result.failure = ExchangeFailure::kHeaders;
    return result;
  }
  Received received;
  const std::string url = exchange.address.url();
  result.failure = set_up(handle.get(), exchange, headers, url, received);
  if (result.failure != ExchangeFailure::kNone)
    return result;

  const CURLcode code = curl_easy_perform(handle.get());
  result.curl_code = static_cast<int>(code);
  if (code != CURLE_OK)
    result.failure = failure_of(code, handle.get(), received);
  long status = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  result.status = static_cast<int>(status);
  result.status_line = std::move(received.status_line);
  result.header_lines = std::move(received.header_lines);
  result.body = std::move(received.body);
  char* location = nullptr;
  if (code == CURLE_OK &&
      curl_easy_getinfo(handle.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
      location != nullptr) {
    next_url = location;
  }
  return result;
}

bool is_followed_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

bool is_credential_header(std::string_view line) {
  const std::string name = header_name(line);
  return equals_ignore_case(name, "Authorization") || equals_ignore_case(name, "X-Emby-Token") ||
         equals_ignore_case(name, "X-Emby-Authorization") || equals_ignore_case(name, "Cookie");
}

std::vector<std::string> split_header_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.find(':') != std::string_view::npos)
      lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::string response_head_text(const ExchangeResult& result) {
  std::string text = result.status_line;
  for (const std::string& line : result.header_lines) {
    if (!text.empty())
      text += "\r\n";
    text += line;
  }
  return text;
}

ExchangeResult run_http_exchange(const HttpExchange& exchange) {
  try {
    global_http_init();
    if (!http_available())
      return {.failure = ExchangeFailure::kNoClient};
    HttpExchange current = exchange;
    for (int hop = 0;; ++hop) {
      std::string next_url;
      ExchangeResult result = exchange_once(current, next_url);
      if (result.failure != ExchangeFailure::kNone || !current.follow_redirects ||
          !is_followed_status(result.status) || next_url.empty() || hop == kMaxRedirects) {
        return result;
      }
      std::optional<RequestAddress> next = split_request_address(next_url);
      if (!next)
        return result;
      if (!next->same_origin(current.address)) {
        std::erase_if(current.header_lines, is_credential_header);
        current.user.clear();
        current.password.clear();
      }
      // As browsers do: 303, and 301/302 after a POST, go on with a GET.
      const bool to_get =
          current.method != "HEAD" &&
          (result.status == 303 ||
           ((result.status == 301 || result.status == 302) && current.method == "POST"));
      if (to_get) {
        current.method = "GET";
        current.send_body = false;
        current.body.clear();
        std::erase_if(current.header_lines, [](const std::string& line) {
          return equals_ignore_case(header_name(line), "Content-Type");
        });
      }
      current.address = std::move(*next);
    }
  } catch (...) {
    return {.failure = ExchangeFailure::kSend};
  }
}

}  // namespace pelmora
