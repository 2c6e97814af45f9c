/*
 * Drives web_request against RawHttpServer, a local server that records each request and answers
 * with canned RawResponse values. The tests check the exact bytes sent and the WebResponse
 * returned: default header order, caller header normalisation, method numbers, bodies, response
 * headers and cookies, redirects, failure codes, protocol and redirect limits, the body cap and
 * proxies. Other tests cover the pure helpers the request builds on: request_header_text,
 * phase_limit_ms, normalise_headers, header parsing, text_before, cookie merging, base64 and UTF-8
 * body decoding. A final test runs calls from several threads at once. Fixture tests call
 * global_http_init once per suite before any request.
 */
#include "web/web_request.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/raw_http_server.h"
#include "web/base64.h"
#include "web/cookies.h"
#include "web/http_headers.h"
#include "web/text_helpers.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;
using test::RecordedRequest;
using Lines = std::vector<std::string>;

// The User-Agent line that ends the default headers.
constexpr const char* kUserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Options with only the URL set, so every other field keeps its default.
WebRequestOptions request_to(const std::string& url) {
  WebRequestOptions options;
  options.url = url;
  return options;
}

// Header lines of a recorded request without the ones curl owns.
Lines lines_without_host_and_length(const RecordedRequest& request) {
  Lines lines;
  for (const std::string& line : request.header_lines) {
    // Host carries the server's port and Content-Length follows the body, so comparisons of header
    // order leave both out.
    if (line.starts_with("Host:") || line.starts_with("Content-Length:"))
      continue;
    lines.push_back(line);
  }
  return lines;
}

class WebRequestTest : public ::testing::Test {
 protected:
  // gtest runs this once before the suite's first test; each test gets its own server_.
  static void SetUpTestSuite() { global_http_init(); }
  RawHttpServer server_;
};

TEST_F(WebRequestTest, GetSendsExactlyTheFourDefaultHeadersInTableOrder) {
  server_.set_response("/v", RawResponse::ok("body"));
  std::string url = server_.url("/v?x=1");
  WebResponse response = web_request(request_to(url));

  EXPECT_EQ(response.body, "body");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.curl_code, 0);
  EXPECT_EQ(response.error, "");
  RecordedRequest sent = server_.last_request();
  EXPECT_EQ(sent.request_line, "GET /v?x=1 HTTP/1.1");
  // After curl's Host come exactly Accept, a Referer equal to the requested URL, Accept-Language
  // and User-Agent, in that order.
  EXPECT_EQ(sent.header_lines,
            (Lines{"Host: 127.0.0.1:" + std::to_string(server_.port()), "Accept: */*",
                   "Referer: " + url, "Accept-Language: zh-cn", kUserAgent}));
  EXPECT_EQ(sent.body, "");
}

TEST_F(WebRequestTest, PostAddsContentTypeUnlessTheCallerNamesItInAnyCase) {
  struct Case {
    std::string headers;
    Lines expected;
  };
  std::string url = server_.url("/p");
  const std::string form_type = "Content-Type: application/x-www-form-urlencoded";
  // A default POST appends the form Content-Type last. A caller's Content-Type in any letter case
  // suppresses it and leads the list; a lowercase name is capitalised, an all-caps name stays.
  const std::vector<Case> cases = {
      {"", {"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kUserAgent, form_type}},
      {"content-type: text/plain",
       {"Content-Type: text/plain", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
        kUserAgent}},
      {"CONTENT-TYPE: text/plain",
       {"CONTENT-TYPE: text/plain", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
        kUserAgent}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    WebRequestOptions options = request_to(url);
    // Method 1 is POST; /p has no canned answer, so the server replies 404.
    options.method = 1;
    options.post_text = "a=1&b=2";
    options.headers = c.headers;
    WebResponse response = web_request(options);
    EXPECT_EQ(response.status, 404);
    RecordedRequest sent = server_.last_request();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, "a=1&b=2");
    EXPECT_EQ(sent.header("Content-Length"), "7");
    EXPECT_EQ(lines_without_host_and_length(sent), c.expected);
  }
}

TEST_F(WebRequestTest, CallerHeadersWinAndAreNormalised) {
  struct Case {
    std::string headers;
    Lines expected;
  };
  std::string url = server_.url("/h");
  // Caller lines come first and replace a default of the same name. Connection: keep-alive is
  // dropped outright while Connection: close is kept, and lines without a colon and empty lines
  // are dropped.
  const std::vector<Case> cases = {
      {"accept-language: en",
       {"Accept-Language: en", "Accept: */*", "Referer: " + url, kUserAgent}},
      {"Connection: keep-alive",
       {"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kUserAgent}},
      {"Connection: close\r\nx-token: 7",
       {"Connection: close", "X-Token: 7", "Accept: */*", "Referer: " + url,
        "Accept-Language: zh-cn", kUserAgent}},
      {"referer: http://elsewhere/\r\nno colon here\r\n\r\nuser-agent: t",
       {"Referer: http://elsewhere/", "User-Agent: t", "Accept: */*", "Accept-Language: zh-cn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    WebRequestOptions options = request_to(url);
    options.headers = c.headers;
    web_request(options);
    EXPECT_EQ(lines_without_host_and_length(server_.last_request()), c.expected);
  }
}

TEST_F(WebRequestTest, WithoutDefaultsCurlAddsNothingOfItsOwn) {
  WebRequestOptions options = request_to(server_.url("/bare"));
  options.method = 1;
  options.post_text = std::string(2000, 'x');  // big enough for curl's "Expect: 100-continue"
  options.add_default_headers = false;
  options.normalise_header_names = false;
  options.headers = "x-lower: kept as written";
  web_request(options);
  RecordedRequest sent = server_.last_request();
  // Only curl's Host, the caller's line as written and Content-Length remain: no Expect, Accept or
  // Content-Type.
  EXPECT_EQ(sent.header_lines, (Lines{"Host: 127.0.0.1:" + std::to_string(server_.port()),
                                      "x-lower: kept as written", "Content-Length: 2000"}));
  EXPECT_EQ(sent.body.size(), 2000u);
}

TEST_F(WebRequestTest, MethodNumbersMapToNamesAndUnknownOnesToGet) {
  struct Case {
    int number;
    std::string expected_line;
  };
  // 3, 4 and 5 name PUT, OPTIONS and DELETE; 9 and -1 fall back to GET.
  const std::vector<Case> cases = {{9, "GET /m HTTP/1.1"},
                                   {-1, "GET /m HTTP/1.1"},
                                   {3, "PUT /m HTTP/1.1"},
                                   {4, "OPTIONS /m HTTP/1.1"},
                                   {5, "DELETE /m HTTP/1.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    WebRequestOptions options = request_to(server_.url("/m"));
    options.method = c.number;
    web_request(options);
    EXPECT_EQ(server_.last_request().request_line, c.expected_line);
    // None of these methods gets the form Content-Type that POST gets.
    EXPECT_FALSE(server_.last_request().has_header("Content-Type"));
  }
  // 8 falls back to GET, while 7 names CONNECT.
  EXPECT_STREQ(http_method_name(http_method_from_number(8)), "GET");
  EXPECT_STREQ(http_method_name(http_method_from_number(7)), "CONNECT");
}

TEST_F(WebRequestTest, PostBytesReplacePostTextAndMayHoldZeroBytes) {
  WebRequestOptions options = request_to(server_.url("/b"));
  options.method = 3;
  options.post_text = "ignored";
  // The body holds a zero byte and 0xff and is sent at its full length of three; post_text is not
  // sent.
  options.post_bytes = std::string("\x00\x01\xff", 3);
  web_request(options);
  EXPECT_EQ(server_.last_request().body, std::string("\x00\x01\xff", 3));
}

TEST_F(WebRequestTest, ResponseHeadersAreTheLinesWithoutStatusLine) {
  RawResponse answer = RawResponse::with_status(500, "oops");
  answer.headers = {"X-One: 1", "X-Two: 2"};
  server_.set_response("/e", answer);
  WebResponse response = web_request(request_to(server_.url("/e")));
  // An error status is an answer, not a transport failure.
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "oops");
  EXPECT_EQ(response.curl_code, 0);
  // Lines are joined by CRLF without a trailing one, without the status line, and with the
  // Content-Length the server added.
  EXPECT_EQ(response.returned_headers, "X-One: 1\r\nX-Two: 2\r\nContent-Length: 4");
}

TEST_F(WebRequestTest, SetCookieLinesGiveTheNameValuePairs) {
  RawResponse answer = RawResponse::ok("c");
  // Set-Cookie matches in any letter case, X-Set-Cookie does not, and attributes after the first
  // semicolon are dropped.
  answer.headers = {"Set-Cookie: a=1; path=/", "Set-Cookie: b=2", "set-cookie: c=3; HttpOnly",
                    "X-Set-Cookie: no=1"};
  server_.set_response("/c", answer);

  WebResponse plain = web_request(request_to(server_.url("/c")));
  EXPECT_EQ(plain.returned_cookies, "a=1; b=2; c=3");
  // With no cookies given, the merged field stays unset.
  EXPECT_FALSE(plain.cookies.has_value());
  EXPECT_FALSE(server_.last_request().has_header("Cookie"));

  WebRequestOptions with_cookies = request_to(server_.url("/c"));
  with_cookies.cookies = "Cookie: x=9; a=0";
  WebResponse merged = web_request(with_cookies);
  EXPECT_EQ(server_.last_request().header("Cookie"), "x=9; a=0");
  // Returned cookies come first and win: a=0 becomes a=1, and x=9 is kept after them.
  EXPECT_EQ(merged.returned_cookies, "a=1; b=2; c=3; x=9");
  EXPECT_EQ(merged.cookies, "a=1; b=2; c=3; x=9");

  with_cookies.auto_merge_cookies = false;
  WebResponse unmerged = web_request(with_cookies);
  EXPECT_EQ(unmerged.returned_cookies, "a=1; b=2; c=3");
  // Without merging, the caller's cookies come back with only the prefix removed, its leading
  // space included.
  EXPECT_EQ(unmerged.cookies, " x=9; a=0");  // only "Cookie:" taken out

  with_cookies.cookies = "";
  web_request(with_cookies);
  // An empty cookie string sends no Cookie header.
  EXPECT_FALSE(server_.last_request().has_header("Cookie"));
}

TEST_F(WebRequestTest, HeadSendsHeadAndReadsNoBody) {
  server_.set_response("/file", RawResponse::ok("12345"));
  WebRequestOptions options = request_to(server_.url("/file"));
  options.method = 2;
  WebResponse response = web_request(options);
  EXPECT_EQ(server_.last_request().request_line, "HEAD /file HTTP/1.1");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "");
  // No body is read, but the Content-Length of the would-be body is reported.
  EXPECT_EQ(response.returned_headers, "Content-Length: 5");
}

TEST_F(WebRequestTest, RedirectsAreFollowedUnlessSwitchedOff) {
  server_.set_response("/from", RawResponse::redirect("/to"));
  RawResponse target = RawResponse::ok("final");
  target.headers = {"X-Final: yes"};
  server_.set_response("/to", target);
  std::string url = server_.url("/from");

  WebResponse followed = web_request(request_to(url));
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "final");
  // Only the final response's headers, not those of the 302.
  EXPECT_EQ(followed.returned_headers, "X-Final: yes\r\nContent-Length: 5");
  std::vector<RecordedRequest> seen = server_.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].path(), "/to");
  // The follow-up request carries the original URL as its Referer.
  EXPECT_EQ(seen[1].header("Referer"), url);

  server_.clear_requests();
  WebRequestOptions options = request_to(url);
  options.no_redirect = true;
  WebResponse kept = web_request(options);
  EXPECT_EQ(kept.status, 302);
  EXPECT_EQ(kept.body, "moved");
  // With redirects off, the 302 itself is the result, with its body and Location.
  EXPECT_EQ(kept.returned_headers, "Location: /to\r\nContent-Length: 5");
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(WebRequestTest, BrokenTransfersGiveEmptyResults) {
  struct Case {
    std::string name;
    RawResponse answer;
    CURLcode code;
  };
  RawResponse stall = RawResponse::ok("late body");
  // stall sends the head and then waits; silent waits before sending anything.
  stall.stall_after_head_ms = 30000;
  RawResponse silent = RawResponse::ok("never");
  silent.delay_ms = 30000;
  RawResponse cut = RawResponse::ok(std::string(5000, 'x'));
  // cut closes after 100 of 5000 body bytes; short announces 100 bytes but sends 10.
  cut.close_after_body_bytes = 100;
  RawResponse short_body = RawResponse::ok("0123456789");
  short_body.content_length = 100;
  const std::vector<Case> cases = {{"stall", stall, CURLE_OPERATION_TIMEDOUT},
                                   {"silent", silent, CURLE_OPERATION_TIMEDOUT},
                                   {"cut", cut, CURLE_PARTIAL_FILE},
                                   {"short", short_body, CURLE_PARTIAL_FILE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set_response("/" + c.name, c.answer);
    WebRequestOptions options = request_to(server_.url("/" + c.name));
    // 200 ms keeps the two waiting answers from holding the test for their 30 seconds.
    options.timeout_ms_override = 200;
    options.cookies = "k=1";
    WebResponse response = web_request(options);
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.returned_headers, "");
    EXPECT_EQ(response.curl_code, c.code) << response.error;
    EXPECT_NE(response.error, "");
    // On failure the caller's cookies come back unchanged.
    EXPECT_EQ(response.cookies, "k=1");
  }
}

// Neither the address nor a redirect leads to another protocol than http and
// https (a redirect to ftp would otherwise wait for an FTP greeting here),
// and a chain of redirects ends after ten.
TEST_F(WebRequestTest, SpeaksOnlyHttpAndHttpsAndStopsLongRedirectChains) {
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/x";
  server_.set_response("/to-ftp", RawResponse::redirect(ftp));
  server_.set_response("/to-file", RawResponse::redirect("file:///etc/hostname"));
  server_.set_response("/loop", RawResponse::redirect("/loop"));
  struct Case {
    std::string url;
    CURLcode code;
  };
  const std::vector<Case> cases = {
      {"file:///etc/hostname", CURLE_UNSUPPORTED_PROTOCOL},
      {ftp, CURLE_UNSUPPORTED_PROTOCOL},
      {server_.url("/to-ftp"), CURLE_UNSUPPORTED_PROTOCOL},
      {server_.url("/to-file"), CURLE_UNSUPPORTED_PROTOCOL},
      {server_.url("/loop"), CURLE_TOO_MANY_REDIRECTS},
  };
  for (const Case& c : cases) {
    // The log is cleared per case, so the final count covers the /loop case alone.
    server_.clear_requests();
    WebRequestOptions options = request_to(c.url);
    options.timeout_ms_override = 5000;
    const WebResponse response = web_request(options);
    EXPECT_EQ(response.curl_code, c.code) << c.url << ": " << response.error;
    EXPECT_EQ(response.status, 0) << c.url;
    EXPECT_EQ(response.body, "") << c.url;
  }
  EXPECT_EQ(server_.request_count(), 11u);  // the first request and ten redirects
}

// max_body_bytes fails a larger body, an announced one as soon as it starts;
// a cut body (body_limit) and a HEAD answer are not held to it.
TEST_F(WebRequestTest, BodiesAboveTheCapFailTheRequest) {
  constexpr std::size_t kCap = 1000;
  server_.set_response("/at-cap", RawResponse::ok(std::string(kCap, 'a')));
  server_.set_response("/over-cap", RawResponse::ok(std::string(kCap + 1, 'a')));
  RawResponse unannounced = RawResponse::ok(std::string(kCap + 1, 'a'));
  unannounced.omit_content_length = true;
  server_.set_response("/unannounced", unannounced);
  RawResponse announced = RawResponse::ok("small");
  // An announced length of 2^30 bytes fails before its body arrives.
  announced.content_length = 1LL << 30;
  server_.set_response("/announced", announced);
  const auto capped = [&](const std::string& path) {
    WebRequestOptions options = request_to(server_.url(path));
    options.max_body_bytes = kCap;
    return options;
  };

  EXPECT_EQ(web_request(capped("/at-cap")).body.size(), kCap);
  // Exactly at the cap passes; one byte over fails, announced or not.
  for (const std::string path : {"/over-cap", "/unannounced", "/announced"}) {
    const WebResponse response = web_request(capped(path));
    EXPECT_EQ(response.curl_code, CURLE_FILESIZE_EXCEEDED) << path << ": " << response.error;
    EXPECT_EQ(response.status, 0) << path;
    EXPECT_EQ(response.body, "") << path;
  }

  WebRequestOptions cut = capped("/announced");
  // Only the first byte "s" is kept, and the 2^30 announcement is let through with status 200.
  cut.body_limit = 1;
  const WebResponse first_byte = web_request(cut);
  EXPECT_EQ(first_byte.status, 200) << first_byte.error;
  EXPECT_EQ(first_byte.body, "s");
  WebRequestOptions head = capped("/over-cap");
  head.method = static_cast<int>(HttpMethod::Head);
  const WebResponse length_only = web_request(head);
  EXPECT_EQ(length_only.status, 200) << length_only.error;
  // 1001 is over the cap, but HEAD reads no body.
  EXPECT_EQ(length_only.returned_headers, "Content-Length: 1001");
}

TEST_F(WebRequestTest, CloseDelimitedBodyIsComplete) {
  RawResponse answer = RawResponse::ok("until the end");
  answer.omit_content_length = true;
  server_.set_response("/close", answer);
  WebResponse response = web_request(request_to(server_.url("/close")));
  EXPECT_EQ(response.status, 200);
  // Without Content-Length the body runs until the connection closes, and that counts as complete,
  // not partial.
  EXPECT_EQ(response.body, "until the end");
}

TEST_F(WebRequestTest, RefusedConnectionIsAResultNotAnException) {
  // A bound socket that never listens refuses connections on its port.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Port 0 in address lets bind choose a free port; getsockname reads it back.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  WebResponse response =
      web_request(request_to("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
  // The socket is closed only after the request, so the port stays bound and not listening while
  // curl connects.
  close(fd);
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.curl_code, CURLE_COULDNT_CONNECT);
  EXPECT_NE(response.error, "");
}

// Whatever proxy exceptions the environment names: the request goes where
// the options say, through the given proxy.
TEST_F(WebRequestTest, ProxyGetsTheRequestAndItsCredentials) {
  const std::vector<std::pair<const char*, const char*>> environments = {
      {nullptr, nullptr},
      {"NO_PROXY", "127.0.0.1,localhost"},
      {"no_proxy", "*"},
  };
  for (const auto& [name, value] : environments) {
    SCOPED_TRACE(name == nullptr ? "no exception" : name);
    // Each exception list is set only around its own request and removed afterwards.
    if (name != nullptr)
      setenv(name, value, 1);
    RawHttpServer proxy;
    proxy.set_handler([](const RecordedRequest&) { return RawResponse::ok("via proxy"); });
    std::string url = server_.url("/p");
    WebRequestOptions options = request_to(url);
    options.proxy = proxy.url("");
    options.proxy_user = "user";
    options.proxy_password = "pass";
    WebResponse response = web_request(options);
    if (name != nullptr)
      unsetenv(name);
    EXPECT_EQ(response.body, "via proxy");
    EXPECT_EQ(server_.request_count(), 0u);
    RecordedRequest sent = proxy.last_request();
    // The proxy receives the full target URL, not just the path.
    EXPECT_EQ(sent.target, url);
    EXPECT_EQ(sent.header("Proxy-Authorization"), "Basic dXNlcjpwYXNz");
    // Host names the target server, and Proxy-Authorization follows the default headers.
    EXPECT_EQ(sent.header_lines,
              (Lines{"Host: 127.0.0.1:" + std::to_string(server_.port()), "Accept: */*",
                     "Referer: " + url, "Accept-Language: zh-cn", kUserAgent,
                     "Proxy-Authorization: Basic dXNlcjpwYXNz"}));
  }
}

TEST_F(WebRequestTest, EnvironmentProxyIsIgnored) {
  RawHttpServer proxy;
  // Set only around the call; a proxy taken from it would have received the request.
  setenv("http_proxy", proxy.url("").c_str(), 1);
  WebResponse response = web_request(request_to(server_.url("/direct")));
  unsetenv("http_proxy");
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(proxy.request_count(), 0u);
}

TEST(WebRequestHeaders, HeaderTextShowsCookieAndProxyCredentials) {
  WebRequestOptions options = request_to("http://127.0.0.1:1/a");
  options.headers = "x-custom: 1\r\nbroken line";
  options.proxy = "http://127.0.0.1:2";
  options.proxy_user = "u";
  options.proxy_password = "p";
  options.cookies = "cookie: a=1; b=2";
  // The caller's lines come first, normalised, then the defaults, the proxy credentials and the
  // cookie line with its prefix respelled as Cookie:. The line without a colon is dropped.
  EXPECT_EQ(request_header_text(options),
            "X-Custom: 1\r\nAccept: */*\r\nReferer: http://127.0.0.1:1/a\r\n"
            "Accept-Language: zh-cn\r\n" +
                std::string(kUserAgent) +
                "\r\nProxy-Authorization: Basic dTpw\r\nCookie: a=1; b=2");

  options.proxy_credential_flag = 0;  // server credentials: no proxy header
  options.add_default_headers = false;
  options.normalise_header_names = false;
  options.cookies.reset();
  // Only the caller's line remains, spelled as written.
  EXPECT_EQ(request_header_text(options), "x-custom: 1");
}

TEST(WebRequestHeaders, PhaseLimits) {
  struct Case {
    int seconds;
    int override_ms;
    long expected;
  };
  const std::vector<Case> cases = {
      {0, 0, 15000}, {-5, 0, 15000}, {3, 0, 3000}, {-1, 0, -1}, {-1, 250, 250}};
  for (const Case& c : cases) {
    WebRequestOptions options;
    options.timeout_seconds = c.seconds;
    options.timeout_ms_override = c.override_ms;
    EXPECT_EQ(phase_limit_ms(options), c.expected) << c.seconds << " " << c.override_ms;
  }
}

TEST(WebRequestHeaders, NormaliseHeaders) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Only the first letter of each hyphen-separated part is raised, so ACCEPT stays and mY becomes
  // MY. Text after the colon is untouched, and colonless or empty lines disappear.
  const std::vector<Case> cases = {
      {"ACCEPT: x", "ACCEPT: x"},
      {"accept-language: en", "Accept-Language: en"},
      {"x-mY-hEADER:v", "X-MY-HEADER:v"},
      {"a: 1\r\nno colon\r\n\r\nb-c: http://x:80/", "A: 1\r\nB-C: http://x:80/"},
      {"a--b: 1", "A--B: 1"},
      {"\r\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalise_headers(c.input), c.expected) << c.input;
}

TEST(WebRequestHeaders, HeaderNameAndValue) {
  struct Case {
    std::string line, name, value;
  };
  // Spaces around name and value are trimmed and the value keeps later colons. A line without a
  // colon yields nothing, and an empty name still gives its value.
  const std::vector<Case> cases = {
      {"  Name : value  ", "Name", "value"},
      {"Location: http://x:8/y", "Location", "http://x:8/y"},
      {"no colon", "", ""},
      {":only", "", "only"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(header_name(c.line), c.name) << c.line;
    EXPECT_EQ(header_value(c.line), c.value) << c.line;
  }
}

TEST(WebRequestHelpers, TextBefore) {
  struct Case {
    std::string text, marker;
    int start;
    bool ignore_case;
    std::string expected;
  };
  // A positive start searches forward from that position, and 0 acts as 1; a negative start
  // searches backward from length+1+start. In "a|b|c" the bars sit at 2 and 4: -2 starts at 4 and
  // gives "a|b", -3 starts at 3 and finds 2, giving "a", and -6 starts before the text and gives
  // empty.
  const std::vector<Case> cases = {
      {"abc]def]g", "]", 0, false, "abc"},
      {"abc]def]g", "]", 1, false, "abc"},
      {"abc]def]g", "]", 5, false, "abc]def"},
      {"abc]def]g", "]", 9, false, ""},
      {"abc]def]g", "]", 20, false, ""},
      {"abc]def]g", "]", -1, false, "abc]def"},
      {"a|b|c", "|", -3, false, "a"},
      {"a|b|c", "|", -2, false, "a|b"},
      {"a|b|c", "|", -6, false, ""},
      {"xxAByy", "ab", 0, false, ""},
      {"xxAByy", "ab", 0, true, "xx"},
      {"xxAByyab", "AB", -1, true, "xxAByy"},
      {"", "]", 0, false, ""},
      {"abc", "", 0, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_before(c.text, c.marker, c.start, c.ignore_case), c.expected)
        << c.text << " " << c.marker << " " << c.start;
  }
}

TEST(WebRequestHelpers, MergeCookies) {
  struct Case {
    std::string old_cookies, new_cookies, expected;
  };
  // New pairs come first in their own order, and old ones follow unless the name repeats. A value
  // of deleted removes the name, and of duplicate names the first is kept. Stray semicolons and
  // spaces go.
  const std::vector<Case> cases = {
      {"a=0; c=3", "a=1; b=2", "a=1; b=2; c=3"},
      {"a=0; c=3", "c=deleted", "a=0"},
      {"", "a=1", "a=1"},
      {"a=1;", "", "a=1"},
      {"  a=1  ", "b=2;", "b=2; a=1"},
      {"a=1; a=2", "", "a=1"},
      {"x; y=1", "x=2", "x=2; y=1"},
      {"", "b=2; b=2", "b=2"},
  };
  for (const Case& c : cases) {
    std::string old_cookies = c.old_cookies;
    EXPECT_EQ(merge_cookies(old_cookies, c.new_cookies), c.expected)
        << c.old_cookies << " + " << c.new_cookies;
    // merge_cookies also writes the merged result into its first argument.
    EXPECT_EQ(old_cookies, c.expected);
  }
}

TEST(WebRequestHelpers, ResponseCookies) {
  EXPECT_EQ(response_cookies("Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2"), "a=1; b=2");
  // No space is needed after the colon. An empty entry gives nothing, and Set-Cookie2 lines are
  // not read.
  EXPECT_EQ(response_cookies("Set-Cookie:a=1;path=/\r\nSet-Cookie: ; x=1\r\nSet-Cookie2: z=1"),
            "a=1");
  EXPECT_EQ(response_cookies(""), "");
}

TEST(WebRequestHelpers, Base64) {
  struct Case {
    std::string input, expected;
  };
  // One, two and three input bytes show the padding of two, one and no = signs; the last rows
  // reach the + and / symbols and zero bytes.
  const std::vector<Case> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff", "/w=="},
      {"\xfb\xff", "+/8="},
      {std::string("\0\0\0", 3), "AAAA"},
  };
  for (const Case& c : cases) EXPECT_EQ(base64_encode(c.input), c.expected) << c.input;
}

TEST(WebRequestHelpers, DecodeUtf8Body) {
  EXPECT_EQ(decode_utf8_body(""), "");
  EXPECT_EQ(decode_utf8_body("{\"title\":\"中文\"}"), "{\"title\":\"中文\"}");
  // An invalid byte becomes U+FFFD, encoded as EF BF BD; valid UTF-8 passes unchanged.
  EXPECT_EQ(decode_utf8_body("a\xff"), "a\xEF\xBF\xBD");
}

TEST(WebRequestConcurrency, ParallelCallsShareNothing) {
  // Called directly, since this test has no fixture.
  global_http_init();
  RawHttpServer server;
  // Each answer echoes the request path and sets a cookie named after it, so a response that went
  // to the wrong thread would show.
  server.set_handler([](const RecordedRequest& request) {
    RawResponse answer = RawResponse::ok(request.path());
    answer.headers = {"Set-Cookie: p=" + request.path().substr(1)};
    return answer;
  });
  constexpr int kThreads = 6;
  constexpr int kCalls = 5;
  std::vector<int> good(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value so each thread keeps its own index; good is shared, but each thread
    // writes only its own slot.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        std::string path = "/t" + std::to_string(t) + "-" + std::to_string(i);
        WebResponse response = web_request(request_to(server.url(path)));
        if (response.body == path && response.returned_cookies == "p=" + path.substr(1)) {
          ++good[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[t], kCalls) << t;
  // One request per call reached the server: 30 in all.
  EXPECT_EQ(server.request_count(), static_cast<std::size_t>(kThreads * kCalls));
}

}  // namespace
}  // namespace pelmora
