/*
 * Runs HttpClient against local raw HTTP servers that record every request they receive, so each
 * test checks both what went out on the wire and what the sink was handed. RecordingSink keeps
 * every response head and the body bytes and can refuse either through its hooks, which lets a
 * test end a transfer from the receiving side. The tests cover the header lines sent, which lines
 * are dropped when a redirect leaves the origin, the three redirect modes, the method change on
 * redirect, the length reported in the head, the abort flag, and the step a failure is charged to.
 */
#include "web/http_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/raw_http_server.h"
#include "tests/support/refusing_port.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;
using test::RecordedRequest;
using Lines = std::vector<std::string>;

// Keeps what the transfer hands over; may refuse the head or a piece.
struct RecordingSink : BodySink {
  // One entry for each head passed to on_head; the redirect tests expect just one per transfer,
  // that of the response treated as the answer.
  std::vector<ResponseHead> heads;
  std::string body;
  // When unset, each hook accepts; returning false from either one asks the client to end the
  // transfer.
  std::function<bool(const ResponseHead&)> head_answer;
  std::function<bool()> data_answer;

  bool on_head(const ResponseHead& head) override {
    heads.push_back(head);
    return head_answer ? head_answer(head) : true;
  }
  bool on_data(const char* data, std::size_t size) override {
    body.append(data, size);
    return data_answer ? data_answer() : true;
  }
};

// Only the URL is set; every other field keeps HttpRequest's default.
HttpRequest get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  return request;
}

// Drops the Host line, whose port differs per server, so the remaining lines can be compared in
// exact order.
Lines lines_after_host(const RecordedRequest& request) {
  Lines lines;
  for (const std::string& line : request.header_lines) {
    if (!line.starts_with("Host:"))
      lines.push_back(line);
  }
  return lines;
}

TEST(HttpClient, SendsIdentityLinesCookiesAndNothingOfLibcurlsOwn) {
  RawHttpServer server;
  struct Case {
    std::string name;
    HttpRequest request;
    Lines expected;
  };
  HttpRequest identity = get(server.url("/a"));
  identity.user_agent = "UA";
  identity.referer = "https://site/";
  identity.cookies = "a=1; b=2";
  identity.header_lines = {"Range:bytes=0-", "x-lower: as written"};
  // Caller lines naming Cookie or User-Agent, in whatever case, replace the lines the cookies and
  // user_agent fields would give; the referer still comes from its field.
  HttpRequest named = identity;
  named.header_lines = {"Cookie: mine=1", "user-agent: own", "Accept: text/plain"};
  HttpRequest post = get(server.url("/a"));
  post.method = "POST";
  post.body = std::string(2000, 'x');  // big enough for libcurl's "Expect: 100-continue"
  post.send_body = true;
  // The lists are exact, so libcurl adds no lines of its own, such as Accept or Expect; the order
  // is user agent, referer, the caller's lines, then the cookie line, and a POST sends only its
  // Content-Length.
  const std::vector<Case> cases = {
      {"identity",
       identity,
       {"User-Agent: UA", "Referer: https://site/", "Range:bytes=0-", "x-lower: as written",
        "Cookie: a=1; b=2"}},
      {"named by the caller",
       named,
       {"Referer: https://site/", "Cookie: mine=1", "user-agent: own", "Accept: text/plain"}},
      {"post", post, {"Content-Length: 2000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    EXPECT_TRUE(HttpClient().perform(c.request, sink).ok());
    EXPECT_EQ(lines_after_host(server.last_request()), c.expected);
  }
}

// Lines meant for one origin, the cookies and the server credentials stay
// behind once a redirect leaves the origin, also when a later one comes back;
// identity lines go on.
TEST(HttpClient, RedirectsLeavingTheOriginDropItsLinesForGood) {
  RawHttpServer first;
  RawHttpServer second;
  // /away goes to the second server and then back to the first, so the last request returns to the
  // starting origin; /here stays on one origin throughout.
  first.set_response("/away", RawResponse::redirect(second.url("/back"), 307));
  second.set_response("/back", RawResponse::redirect(first.url("/end"), 307));
  first.set_response("/here", RawResponse::redirect("/end", 307));
  first.set_response("/end", RawResponse::ok("end"));
  HttpRequest request = get(first.url("/away"));
  request.referer = "https://site/";
  request.cookies = "a=1";
  request.credentials = {"user", "secret", false};
  request.header_lines = {"X-Emby-Token: K1", "X-Keep: 1"};
  // Names that must reach only the starting origin: the Authorization line the credentials give,
  // the cookie line and the caller's token line.
  const std::vector<std::string> origin_only = {"Authorization", "Cookie", "X-Emby-Token"};

  RecordingSink sink;
  const HttpResult away = HttpClient().perform(request, sink);
  ASSERT_TRUE(away.ok()) << away.message;
  EXPECT_EQ(sink.body, "end");
  // Each name is on the first request, absent at the second server, and still absent on the return
  // to the first server: once dropped, it stays dropped for the rest of the chain.
  for (const std::string& name : origin_only) {
    EXPECT_TRUE(first.requests().front().has_header(name)) << name;
    EXPECT_FALSE(second.last_request().has_header(name)) << name;
    EXPECT_FALSE(first.last_request().has_header(name)) << name;
  }
  EXPECT_EQ(first.last_request().path(), "/end");
  // The referer and a caller line not bound to the origin go on through both hops.
  EXPECT_EQ(first.last_request().header("Referer"), "https://site/");
  EXPECT_EQ(first.last_request().header("X-Keep"), "1");

  // A redirect that never leaves the origin keeps every origin-bound line on the followed request.
  first.clear_requests();
  request.url = first.url("/here");
  ASSERT_TRUE(HttpClient().perform(request, sink).ok());
  ASSERT_EQ(first.request_count(), 2u);
  for (const std::string& name : origin_only)
    EXPECT_TRUE(first.last_request().has_header(name)) << name;
}

TEST(HttpClient, RedirectModesDecideWhatARedirectIs) {
  RawHttpServer server;
  // An ftp URL on the server's own port gives a redirect target whose scheme the client will not
  // follow.
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x";
  server.set_response("/to-ftp", RawResponse::redirect(ftp));
  server.set_response("/loop", RawResponse::redirect("/loop"));
  server.set_response("/moved", RawResponse::redirect("/end"));
  server.set_response("/end", RawResponse::ok("end"));
  struct Case {
    RedirectMode mode;
    std::string path;
    HttpStep step;
    int curl_code;
    int status;  // also of the one head the sink got; 0: none
    std::string body;
    std::size_t requests;
  };
  const RedirectMode kAnswer = RedirectMode::kAnswer;
  const RedirectMode kFail = RedirectMode::kFollowOrFail;
  const RedirectMode kOrAnswer = RedirectMode::kFollowOrAnswer;
  // kAnswer hands the 302 to the sink as the answer; kFollowOrFail follows but turns an
  // unfollowable target or an exceeded limit into a kRedirect failure with no head;
  // kFollowOrAnswer follows when it can and otherwise delivers the last redirect. With
  // max_redirects at 3 the loop makes four requests, the first plus three follows.
  const std::vector<Case> cases = {
      {kAnswer, "/moved", HttpStep::kNone, 0, 302, "moved", 1},
      {kFail, "/moved", HttpStep::kNone, 0, 200, "end", 2},
      {kOrAnswer, "/moved", HttpStep::kNone, 0, 200, "end", 2},
      {kFail, "/to-ftp", HttpStep::kRedirect, CURLE_UNSUPPORTED_PROTOCOL, 0, "", 1},
      {kOrAnswer, "/to-ftp", HttpStep::kNone, 0, 302, "moved", 1},
      {kFail, "/loop", HttpStep::kRedirect, CURLE_TOO_MANY_REDIRECTS, 0, "", 4},
      {kOrAnswer, "/loop", HttpStep::kNone, 0, 302, "moved", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " in mode " + std::to_string(static_cast<int>(c.mode)));
    server.clear_requests();
    HttpRequest request = get(server.url(c.path));
    request.redirects = c.mode;
    request.max_redirects = 3;
    RecordingSink sink;
    const HttpResult result = HttpClient().perform(request, sink);
    EXPECT_EQ(result.step, c.step) << result.message;
    EXPECT_EQ(result.curl_code, c.curl_code);
    EXPECT_EQ(result.status, c.status);
    // Only the head of the answer reaches the sink; heads of followed redirects never do, and a
    // redirect failure delivers none.
    ASSERT_EQ(sink.heads.size(), c.status == 0 ? 0u : 1u);
    if (c.status != 0) {
      EXPECT_EQ(sink.heads[0].status, c.status);
    }
    EXPECT_EQ(sink.body, c.body);
    EXPECT_EQ(server.request_count(), c.requests);
  }
}

TEST(HttpClient, RedirectsGoOnWithAGetAsBrowsersDo) {
  RawHttpServer server;
  server.set_response("/end", RawResponse::ok("end"));
  struct Case {
    int status;
    std::string method;
    std::string method_after;
  };
  // 301, 302 and 303 turn a POST into a GET and 303 does so for any method but HEAD; 307 and 308
  // keep method and body, and a 302 after PUT keeps PUT.
  const std::vector<Case> cases = {
      {301, "POST", "GET"},  {302, "POST", "GET"}, {303, "POST", "GET"}, {303, "PUT", "GET"},
      {307, "POST", "POST"}, {308, "PUT", "PUT"},  {302, "PUT", "PUT"},  {303, "HEAD", "HEAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " after " + c.method);
    server.set_response("/from", RawResponse::redirect("/end", c.status));
    server.clear_requests();
    HttpRequest request = get(server.url("/from"));
    request.method = c.method;
    // HEAD carries no body; each other method sends the text form.
    request.send_body = c.method != "HEAD";
    request.body = request.send_body ? "form" : "";
    request.header_lines = {"Content-Type: text/plain"};
    RecordingSink sink;
    ASSERT_TRUE(HttpClient().perform(request, sink).ok());
    const RecordedRequest after = server.last_request();
    EXPECT_EQ(after.method, c.method_after);
    // When the method changes, the body and its Content-Type line are dropped; when it stays, both
    // are sent again.
    const bool same = c.method_after == c.method;
    EXPECT_EQ(after.body, same ? request.body : "");
    EXPECT_EQ(after.has_header("Content-Type"), same);
  }
}

TEST(HttpClient, ContentLengthOfTheHead) {
  RawHttpServer server;
  RawResponse chunked = RawResponse::ok("5\r\nhello\r\n0\r\n\r\n");
  chunked.omit_content_length = true;
  // The chunked response also claims a length of 99, which must be ignored because chunked coding
  // decides where the body ends.
  chunked.headers = {"Transfer-Encoding: chunked", "Content-Length: 99"};
  server.set_response("/chunked", chunked);
  RawResponse unsized = RawResponse::ok("until the end");
  unsized.omit_content_length = true;
  server.set_response("/unsized", unsized);
  server.set_response("/sized", RawResponse::ok("12345"));
  struct Case {
    std::string path;
    int64_t length;
    std::string body;
  };
  // -1 means the length is unknown, both without a Content-Length line and with chunked coding.
  for (const Case& c : {Case{"/sized", 5, "12345"}, Case{"/unsized", -1, "until the end"},
                        Case{"/chunked", -1, "hello"}}) {
    RecordingSink sink;
    const HttpResult result = HttpClient().perform(get(server.url(c.path)), sink);
    ASSERT_TRUE(result.ok()) << c.path << ": " << result.message;
    ASSERT_EQ(sink.heads.size(), 1u) << c.path;
    EXPECT_EQ(sink.heads[0].content_length, c.length) << c.path;
    EXPECT_EQ(sink.body, c.body) << c.path;
  }
}

TEST(HttpClient, TheSinkAndTheAbortFlagEndTheTransfer) {
  RawHttpServer server;
  server.set_response("/big", RawResponse::ok(std::string(1 << 20, 'x')));
  // The head, then nothing for longer than any test may run.
  RawResponse silent = RawResponse::ok("late");
  silent.stall_after_head_ms = 600000;
  server.set_response("/silent", silent);
  server.set_response("/missing", RawResponse::with_status(404, "not here"));

  RecordingSink refuses_head;
  refuses_head.head_answer = [](const ResponseHead&) { return false; };
  // Refusing the head ends the transfer at kWrite before any body byte reaches the sink, yet the
  // result still carries the head's status.
  HttpResult result = HttpClient().perform(get(server.url("/missing")), refuses_head);
  EXPECT_EQ(result.step, HttpStep::kWrite);
  EXPECT_EQ(result.status, 404);
  EXPECT_EQ(refuses_head.body, "");

  RecordingSink refuses_data;
  refuses_data.data_answer = [] { return false; };
  result = HttpClient().perform(get(server.url("/big")), refuses_data);
  EXPECT_EQ(result.step, HttpStep::kWrite);
  EXPECT_EQ(result.curl_code, CURLE_WRITE_ERROR);
  // The transfer stopped early: the sink holds less than the full megabyte.
  EXPECT_LT(refuses_data.body.size(), std::size_t{1} << 20);

  // Raised by the sink, seen before the next piece is handed over.
  std::atomic<bool> abort{false};
  HttpRequest request = get(server.url("/big"));
  request.abort = &abort;
  RecordingSink stops;
  std::size_t pieces = 0;
  // The flag is raised while the first piece is handled and is checked before the next, so exactly
  // one piece arrives and the result is kAborted rather than kWrite.
  stops.data_answer = [&] {
    ++pieces;
    abort = true;
    return true;
  };
  result = HttpClient().perform(request, stops);
  EXPECT_EQ(result.step, HttpStep::kAborted);
  EXPECT_EQ(result.curl_code, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(pieces, 1u);

  // Raised while nothing arrives: the progress check ends the wait.
  abort = false;
  request.url = server.url("/silent");
  RecordingSink waits;
  // Here the flag is raised in the head hook and the server then sends nothing, so only the
  // periodic progress check can notice it; the status of the head stays in the result.
  waits.head_answer = [&](const ResponseHead&) {
    abort = true;
    return true;
  };
  result = HttpClient().perform(request, waits);
  EXPECT_EQ(result.step, HttpStep::kAborted);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(waits.body, "");
}

TEST(HttpClient, TheStepTellsWhereATransferFailed) {
  RawHttpServer server;
  // A port that refuses connections gives the connect failure.
  const test::RefusingPort closed;
  RawResponse cut = RawResponse::ok(std::string(5000, 'x'));
  // The server closes after 100 of the 5000 body bytes, cutting the body in the middle.
  cut.close_after_body_bytes = 100;
  server.set_response("/cut", cut);
  RawResponse late = RawResponse::ok("late");
  late.delay_ms = 600000;
  server.set_response("/late", late);
  // One byte over the 10000-byte cap set below, so the cap rather than the server ends this body.
  server.set_response("/large", RawResponse::ok(std::string(10001, 'x')));
  struct Case {
    std::string url;
    HttpStep step;
    int status;
    TransportFailure transport;
  };
  // Each failure maps to a step and a transport reason, and the status is 200 only where a head
  // arrived first; the file URL fails at kAddress, and the late server sends nothing within
  // stall_seconds, so it times out at kReceive.
  const std::vector<Case> cases = {
      {closed.url("/x"), HttpStep::kConnect, 0, TransportFailure::kConnectionRefused},
      {"file:///etc/hostname", HttpStep::kAddress, 0, TransportFailure::kUnsupportedScheme},
      {server.url("/late"), HttpStep::kReceive, 0, TransportFailure::kTimedOut},
      {server.url("/cut"), HttpStep::kBody, 200, TransportFailure::kCutMidBody},
      {server.url("/large"), HttpStep::kBodyCap, 200, TransportFailure::kTooLarge},
  };
  for (const Case& c : cases) {
    HttpRequest request = get(c.url);
    // One second without data counts as a stall, which keeps the timeout case short.
    request.limits.stall_seconds = 1;
    request.max_body_bytes = 10000;
    RecordingSink sink;
    const HttpResult result = HttpClient().perform(request, sink);
    EXPECT_EQ(result.step, c.step) << c.url << ": " << http_step_name(result.step);
    EXPECT_EQ(result.status, c.status) << c.url;
    EXPECT_NE(result.curl_code, 0) << c.url;
    EXPECT_EQ(result.transport, c.transport)
        << c.url << ": " << transport_failure_name(result.transport);
    EXPECT_FALSE(result.message.empty()) << c.url;
  }
}

}  // namespace
}  // namespace pelmora
