/*
 * Builds and runs one HTTP exchange from BasicRequestOptions. basic_request_header_lines assembles
 * the header lines: the caller's text (normalised when asked), then the missing defaults, the
 * cookies and a User-Agent. basic_request splits the URL, puts those lines, the body, the redirect
 * setting, the proxies and the time limit into an HttpExchange, and runs it. It copies the status,
 * body, response head and cookies into a BasicResponse. Failures come back in `failure`, and any
 * exception becomes kSend.
 */
#include "emby/basic_request.h"

#include <algorithm>

#include "web/cookies.h"
#include "web/http_headers.h"
#include "web/http_text.h"
#include "web/web_request.h"

namespace pelmora {

namespace {

// Per-phase limit in seconds, used when timeout_seconds is 0 or less.
constexpr int kDefaultPhaseSeconds = 30;

// Matches on the header name only, ignoring case.
bool holds_header(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return equals_ignore_case(header_name(line), name);
  });
}

// The value of the first User-Agent line, else kBasicDefaultAgent.
std::string agent_of(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (equals_ignore_case(header_name(line), "User-Agent"))
      return header_value(line);
  }
  return std::string(kBasicDefaultAgent);
}

}  // namespace

std::vector<std::string> basic_request_header_lines(const BasicRequestOptions& options) {
  const std::string header_text =
      options.normalise_header_names ? normalise_headers(options.headers) : options.headers;
  std::vector<std::string> lines = split_header_lines(header_text);
  const std::string agent = agent_of(lines);
  const HttpMethod method = http_method_from_number(options.method);
  if (options.add_default_headers) {
    if (!holds_header(lines, "Accept"))
      lines.emplace_back("Accept: */*");
    if (!holds_header(lines, "Referer"))
      lines.push_back("Referer: " + options.url);
    if (!holds_header(lines, "Accept-Language"))
      lines.emplace_back("Accept-Language: zh-cn");
    // Only POST gets a default form Content-Type.
    if (method == HttpMethod::Post && !holds_header(lines, "Content-Type"))
      lines.emplace_back("Content-Type: application/x-www-form-urlencoded");
  }
  if (options.cookies && !options.cookies->empty()) {
    const std::string& cookies = *options.cookies;
    // Text that already holds "Cookie:" is split as header lines; otherwise "a=1; b=2" becomes the
    // single line "Cookie: a=1; b=2".
    const bool whole_line = cookies.find("Cookie:") != std::string::npos;
    for (std::string& line : split_header_lines(whole_line ? cookies : "Cookie: " + cookies))
      lines.push_back(std::move(line));
  }
  // The User-Agent goes last, after the cookie lines, and only when no line so far names one.
  if (!holds_header(lines, "User-Agent"))
    lines.push_back("User-Agent: " + agent);
  return lines;
}

BasicResponse basic_request(const BasicRequestOptions& options) {
  BasicResponse response;
  response.cookies = options.cookies;
  try {
    std::optional<RequestAddress> address = split_request_address(options.url, "http");
    if (!address) {
      response.failure = ExchangeFailure::kRequest;
      return response;
    }
    const HttpMethod method = http_method_from_number(options.method);
    HttpExchange exchange;
    exchange.address = std::move(*address);
    exchange.method = http_method_name(method);
    exchange.header_lines = basic_request_header_lines(options);
    // A non-empty post_bytes wins over post_text. A POST always sends a body, even an empty one;
    // other methods send one only when it is non-empty.
    if (method != HttpMethod::Get) {
      exchange.body = options.post_bytes.empty() ? options.post_text : options.post_bytes;
      exchange.send_body = method == HttpMethod::Post || !exchange.body.empty();
    }
    exchange.follow_redirects = !options.no_redirect;
    exchange.proxy = options.proxy;
    exchange.socks_proxy = options.socks_proxy;
    // A timeout of 0 gives 30000 ms per phase.
    exchange.phase_limit_ms =
        1000L * (options.timeout_seconds > 0 ? options.timeout_seconds : kDefaultPhaseSeconds);

    ExchangeResult result = run_http_exchange(exchange);
    response.failure = result.failure;
    // A kRead failure still falls through, so the status, headers and the part of the body that
    // arrived reach the caller.
    if (result.failure != ExchangeFailure::kNone && result.failure != ExchangeFailure::kRead)
      return response;
    response.status = result.status;
    response.body = std::move(result.body);
    response.returned_headers = response_head_text(result);
    response.returned_cookies = response_cookies(response.returned_headers);
    // Merges only when asked to and when cookies were sent.
    if (options.merge_cookies && response.cookies && !response.cookies->empty())
      response.returned_cookies = merge_cookies(*response.cookies, response.returned_cookies);
  } catch (...) {
    // The status and headers may already be partly set; only the body is cleared.
    response.body.clear();
    response.failure = ExchangeFailure::kSend;
  }
  return response;
}

}  // namespace pelmora
