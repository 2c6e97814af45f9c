/*
 * Sends one request through run_http_exchange and turns its outcome into a DirectResponse whose
 * status_text is either the status part of the status line or a numbered error text.
 * direct_request_header_lines builds the wire header list first; the response head, cookies,
 * Location and page text are then taken from the result. Failures before a response map through
 * error_number_of to numbers that direct_error_text looks up, and a body that broke off still
 * fills the response before error 713 is set.
 */
#include "emby/direct_request.h"

#include <algorithm>
#include <array>
#include <utility>

#include "emby/http_exchange.h"
#include "emby/request_address.h"
#include "web/cookies.h"
#include "web/http_headers.h"
#include "web/http_text.h"
#include "web/pattern_matcher.h"
#include "web/web_request.h"

namespace pelmora {

namespace {

constexpr int kDefaultPhaseSeconds = 30;
constexpr std::size_t kCharsetWindow = 1024;

// Looked up by number in direct_error_text; 701 is set by direct_request itself when the address
// cannot be split, not by error_number_of.
constexpr std::array<std::pair<int, std::string_view>, 13> kErrorTexts = {{
    {700, "700 当前系统不支持WinHttp服务!"},
    {701, "701 解析URL地址失败!"},
    {702, "702 创建WinHttp会话失败!"},
    {703, "703 创建WinHttp连接失败!"},
    {704, "704 创建WinHttp请求失败!"},
    {705, "705 设置超时时间失败!"},
    {707, "707 设置代理凭证失败!"},
    {708, "708 禁止自动设置Cookies失败!"},
    {709, "709 重定向设置失败!"},
    {710, "710 设置协议头失败!"},
    {711, "711 发送请求失败!"},
    {712, "712 服务器未响应!"},
    {713, "713 读取数据失败!"},
}};

int error_number_of(ExchangeFailure failure) {
  switch (failure) {
    case ExchangeFailure::kNone:
      return 0;
    case ExchangeFailure::kNoClient:
      return 700;
    case ExchangeFailure::kSession:
      return 702;
    case ExchangeFailure::kConnect:
      return 703;
    case ExchangeFailure::kRequest:
      return 704;
    case ExchangeFailure::kTimeouts:
      return 705;
    case ExchangeFailure::kCredentials:
      return 707;
    case ExchangeFailure::kRedirects:
      return 709;
    case ExchangeFailure::kHeaders:
      return 710;
    case ExchangeFailure::kSend:
      return 711;
    case ExchangeFailure::kReceive:
      return 712;
    case ExchangeFailure::kRead:
      return 713;
  }
  return 712;
}

// Names compare without letter case, so a caller's "user-agent: x" keeps the default User-Agent
// out.
bool holds_header(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return equals_ignore_case(header_name(line), name);
  });
}

// "200 OK" out of "HTTP/1.1 200 OK".
std::string status_of(std::string_view status_line) {
  const std::size_t space = status_line.find(' ');
  return space == std::string_view::npos ? std::string()
                                         : std::string(status_line.substr(space + 1));
}

// When several Location lines came, the last one wins; empty when none did.
std::string location_of(const std::vector<std::string>& lines) {
  std::string location;
  for (const std::string& line : lines) {
    if (equals_ignore_case(header_name(line), "Location"))
      location = header_value(line);
  }
  return location;
}

}  // namespace

std::string direct_error_text(int error_number) {
  for (const auto& [number, text] : kErrorTexts) {
    if (number == error_number)
      return std::string(text);
  }
  return {};
}

std::vector<std::string> direct_request_header_lines(const DirectRequestOptions& options) {
  std::vector<std::string> lines = split_header_lines(options.headers);
  // Defaults are appended after the caller's lines, only for names those lines lack; Content-Type
  // is empty for every method but POST, so it is added only there.
  if (options.add_default_headers) {
    const HttpMethod method = http_method_from_number(options.method);
    const std::pair<std::string_view, std::string_view> defaults[] = {
        {"User-Agent", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
        {"Accept", "text/html, application/xhtml+xml, */*"},
        {"Accept-Encoding", "identity"},
        {"Accept-Language", "zh-cn"},
        {"Content-Type", method == HttpMethod::Post ? "application/x-www-form-urlencoded" : ""},
        {"Cache-Control", "no-cache"},
    };
    for (const auto& [name, value] : defaults) {
      if (!value.empty() && !holds_header(lines, name))
        lines.push_back(std::string(name) + ": " + std::string(value));
    }
  }
  // Normalising works on one CR LF text, so the lines are joined and split again; splitting also
  // drops any line without a colon.
  if (options.normalise_header_names) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    lines = split_header_lines(normalise_headers(text));
  }
  // A keep-alive request is the client's own business.
  const auto first_connection = std::find_if(
      lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Connection"); });
  // Only the first line beginning with "Connection" decides; then every line exactly "Connection:
  // keep-alive" is removed.
  if (first_connection != lines.end() && header_value(*first_connection) == "keep-alive") {
    std::erase_if(lines, [](const std::string& l) { return l == "Connection: keep-alive"; });
  }
  bool has_cookie_line = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return find_ignore_case(line, "Cookie:") != std::string::npos;
  });
  // Cookies are added only when no line holds "Cookie:" (letter case ignored); a cookie text
  // without that marker gets the prefix, so "a=1" becomes "Cookie: a=1".
  if (!has_cookie_line && !options.cookies.empty()) {
    const bool whole_line = options.cookies.find("Cookie:") != std::string::npos;
    for (std::string& line :
         split_header_lines(whole_line ? options.cookies : "Cookie: " + options.cookies)) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

std::string page_text(std::string_view body) {
  PatternMatcher matcher;
  // Only the first kCharsetWindow bytes are searched; one optional non-word character after
  // "charset=" is skipped, so <meta charset="utf-8"> captures utf-8.
  if (!matcher.search(R"(<meta.+?charset=[^\w]?([-\w]+))", body.substr(0, kCharsetWindow)) ||
      matcher.match_count() == 0) {
    return std::string(body);
  }
  const std::string charset = matcher.submatch_text(1, 1);
  // Bodies declared as gbk or gb2312 are returned as they came, without conversion.
  if (charset == "gbk" || charset == "gb2312")
    return std::string(body);
  std::string decoded = text_from_charset(body, charset);
  // An unknown character set leaves the page as it came.
  return decoded.empty() ? std::string(body) : decoded;
}

DirectResponse direct_request(const DirectRequestOptions& options) {
  DirectResponse response;
  // Starts as the given cookies; the merge below writes only returned_cookies, so this field keeps
  // the given text.
  response.cookies = options.cookies;
  // Sets the number and its text and returns a copy of the response, keeping whatever the steps
  // before it filled in.
  auto fail = [&response](int number) {
    response.error_number = number;
    response.status_text = direct_error_text(number);
    return response;
  };
  try {
    std::optional<RequestAddress> address = split_request_address(options.url);
    if (!address)
      return fail(701);
    const HttpMethod method = http_method_from_number(options.method);
    HttpExchange exchange;
    exchange.address = std::move(*address);
    exchange.method = http_method_name(method);
    exchange.header_lines = direct_request_header_lines(options);
    exchange.body = options.post_bytes.empty() ? options.post_text : options.post_bytes;
    // A body goes out whenever there is one; POST sends one even when it is empty, which gives
    // Content-Length: 0.
    exchange.send_body = !exchange.body.empty() || method == HttpMethod::Post;
    exchange.follow_redirects = !options.no_redirect;
    exchange.proxy = options.proxy;
    exchange.user = options.user;
    exchange.password = options.password;
    exchange.proxy_user = options.proxy_user;
    exchange.proxy_password = options.proxy_password;
    // Seconds become milliseconds: 0 or a negative value gives 30000, 45 gives 45000.
    exchange.phase_limit_ms =
        1000L * (options.timeout_seconds > 0 ? options.timeout_seconds : kDefaultPhaseSeconds);

    ExchangeResult result = run_http_exchange(exchange);
    // kRead is let through: the head arrived, so status, headers and the partial body are filled
    // before error 713 is set below.
    if (result.failure != ExchangeFailure::kNone && result.failure != ExchangeFailure::kRead)
      return fail(error_number_of(result.failure));

    response.status = result.status;
    response.returned_headers = response_head_text(result);
    response.status_text = status_of(result.status_line);
    response.redirect_location = location_of(result.header_lines);
    response.returned_cookies = response_cookies(response.returned_headers);
    // Merging needs given cookies; with none, returned_cookies holds only the response's own.
    if (options.merge_cookies && !response.cookies.empty())
      response.returned_cookies = merge_cookies(response.cookies, response.returned_cookies);
    response.body = std::move(result.body);
    response.text = page_text(response.body);
    if (result.failure == ExchangeFailure::kRead)
      return fail(713);
  } catch (...) {
    // Any exception from the steps above is reported as a failed send, 711.
    return fail(711);
  }
  return response;
}

}  // namespace pelmora
