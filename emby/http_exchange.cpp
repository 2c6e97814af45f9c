/*
 * Maps an HttpExchange onto an HttpRequest for http_perform, collects the response in a MemorySink
 * and translates the transport's failing step into an ExchangeFailure. Head and body are moved out
 * of the sink even when a step failed, so a kRead result still carries the part of the body that
 * came. The two helpers split header text into lines and join a response head back with CR LF.
 */
#include "emby/http_exchange.h"

#include <algorithm>

#include "web/http_client.h"
#include "web/http_global.h"
#include "web/memory_sink.h"

namespace pelmora {

namespace {

constexpr int kMaxRedirects = 10;

// Several transport steps share one failure: handle and proxy give kSession, an abort gives
// kReceive, and the three body steps give kRead.
ExchangeFailure failure_of(HttpStep step) {
  switch (step) {
    case HttpStep::kNone:
      return ExchangeFailure::kNone;
    case HttpStep::kHandle:
    case HttpStep::kProxy:
      return ExchangeFailure::kSession;
    case HttpStep::kAddress:
      return ExchangeFailure::kRequest;
    case HttpStep::kLimits:
      return ExchangeFailure::kTimeouts;
    case HttpStep::kCredentials:
      return ExchangeFailure::kCredentials;
    case HttpStep::kRedirect:
      return ExchangeFailure::kRedirects;
    case HttpStep::kHeaders:
      return ExchangeFailure::kHeaders;
    case HttpStep::kConnect:
      return ExchangeFailure::kConnect;
    case HttpStep::kSend:
      return ExchangeFailure::kSend;
    case HttpStep::kReceive:
    case HttpStep::kAborted:
      return ExchangeFailure::kReceive;
    case HttpStep::kBody:
    case HttpStep::kBodyCap:
    case HttpStep::kWrite:
      return ExchangeFailure::kRead;
  }
  return ExchangeFailure::kReceive;
}

HttpRequest http_request_for(const HttpExchange& exchange) {
  HttpRequest request;
  request.url = exchange.address.url();
  request.method = exchange.method;
  request.body = exchange.body;
  request.send_body = exchange.send_body;
  request.header_lines = exchange.header_lines;
  request.proxy.address = exchange.proxy;
  if (exchange.socks_proxy && !exchange.proxy.empty() &&
      exchange.proxy.find("://") == std::string::npos) {
    request.proxy.address = "socks5h://" + exchange.proxy;
  }
  if (!exchange.proxy_user.empty() && !exchange.proxy_password.empty()) {
    request.proxy.user = exchange.proxy_user;
    request.proxy.password = exchange.proxy_password;
  }
  if (!exchange.user.empty() && !exchange.password.empty())
    request.credentials = {exchange.user, exchange.password, false};
  // The limit is at least 1 ms; the stall limit in whole seconds rounds up, so 1500 ms gives 2 s
  // and 1 ms gives 1 s.
  const long limit_ms = std::max(1L, exchange.phase_limit_ms);
  request.limits.connect_ms = limit_ms;
  request.limits.stall_seconds = (limit_ms + 999) / 1000;
  request.redirects =
      exchange.follow_redirects ? RedirectMode::kFollowOrAnswer : RedirectMode::kAnswer;
  request.max_redirects = kMaxRedirects;
  return request;
}

}  // namespace

std::vector<std::string> split_header_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The loop also runs at start == size, so a text ending in a separator yields one last empty
  // piece; CR LF leaves an empty piece between its two characters; the colon test drops both.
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
    // CR LF goes only between parts, so with no status line the first header line starts the text.
    if (!text.empty())
      text += "\r\n";
    text += line;
  }
  return text;
}

ExchangeResult run_http_exchange(const HttpExchange& exchange) {
  try {
    if (!http_client_available())
      return {.failure = ExchangeFailure::kNoClient};
    MemorySink sink;
    const HttpResult transfer = http_perform(http_request_for(exchange), sink);
    ExchangeResult result;
    result.failure = failure_of(transfer.step);
    result.status = transfer.status;
    result.transport = transfer.transport;
    result.status_line = std::move(sink.head().status_line);
    result.header_lines = std::move(sink.head().header_lines);
    result.body = std::move(sink.body());
    return result;
  } catch (...) {
    return {.failure = ExchangeFailure::kSend};
  }
}

}  // namespace pelmora
