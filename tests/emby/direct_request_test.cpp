/*
 * Checks the HTTP helpers against servers on the loopback interface: split_request_address on its
 * own, then basic_request and direct_request. The test servers record each request, so a test can
 * compare the exact request line, the header lines in order, and the body. Other tests cover
 * cookies merged from Set-Cookie, redirects and what crosses them, the numbered error texts, and
 * decoding of page text by its declared character set. RefusingPort gives a port that refuses, and
 * SilentServer gives one that accepts and then closes without an answer.
 */
#include "emby/direct_request.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emby/basic_request.h"
#include "emby/request_address.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/refusing_port.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;
using test::RecordedRequest;

// The User-Agent line direct_request sends by default; basic_request's default is a different one,
// spelled out in its own test.
const std::string kDirectAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";

// The servers listen on a port picked at run time, so the expected Host line is built from it.
std::string host_line(const RawHttpServer& server) {
  return "Host: 127.0.0.1:" + std::to_string(server.port());
}

// Accepts one connection, reads the request and closes without answering.
class SilentServer {
 public:
  // The zeroed address leaves the port at 0, so bind takes any free loopback port and getsockname
  // reads back which one. The thread accepts one connection, reads once and closes, giving the
  // client a connection with no reply.
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 1);
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0)
        return;
      char buffer[4096];
      (void)read(client, buffer, sizeof buffer);
      close(client);
    });
  }
  // Joining waits for that thread, which waits in accept, so each SilentServer must be connected
  // to before it is destroyed.
  ~SilentServer() {
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// The host is lowercased but the path keeps its case. The ports 443 and 80 follow from the scheme,
// an empty path becomes "/", and a fragment is dropped while the query stays. A missing scheme
// takes default_scheme and fails when that is empty, and a non-HTTP scheme fails even with a
// default. An empty host, a missing or too large port, a space in the host, and user info all
// fail.
TEST(RequestAddress, SplitsSchemeHostPortAndPath) {
  struct Case {
    std::string url;
    std::string default_scheme;
    std::optional<RequestAddress> expected;
  };
  const std::vector<Case> cases = {
      {"https://Media.Example.COM/Items/1?Q=A", "",
       RequestAddress{"https", "media.example.com", 443, "/Items/1?Q=A"}},
      {"http://media.lan/emby", "", RequestAddress{"http", "media.lan", 80, "/emby"}},
      {"http://192.168.1.5:8096/x", "", RequestAddress{"http", "192.168.1.5", 8096, "/x"}},
      {"HTTPS://media.lan:8920", "", RequestAddress{"https", "media.lan", 8920, "/"}},
      {"http://media.lan?x=1#part", "", RequestAddress{"http", "media.lan", 80, "/?x=1"}},
      {"http://[::1]:8096/a", "", RequestAddress{"http", "[::1]", 8096, "/a"}},
      {"media.lan:8096/Persons", "http", RequestAddress{"http", "media.lan", 8096, "/Persons"}},
      {"media.lan/Persons", "", std::nullopt},
      {"ftp://media.lan/", "http", std::nullopt},
      {"http://", "", std::nullopt},
      {"http://media.lan:99999/", "", std::nullopt},
      {"http://media.lan:/", "", std::nullopt},
      {"http://media lan/", "", std::nullopt},
      {"http://user@media.lan/", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<RequestAddress> got = split_request_address(c.url, c.default_scheme);
    // Checked first because the fields below are read only when both sides have a value.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.url;
    if (!got)
      continue;
    EXPECT_EQ(got->scheme, c.expected->scheme) << c.url;
    EXPECT_EQ(got->host, c.expected->host) << c.url;
    EXPECT_EQ(got->port, c.expected->port) << c.url;
    EXPECT_EQ(got->path, c.expected->path) << c.url;
  }
}

TEST(BasicRequest, GetSendsPathQueryAndDefaultHeadersInOrder) {
  RawHttpServer server;
  server.set_response("/Persons", RawResponse::ok("{\"Items\":[]}"));
  const std::string url = server.url("/Persons?StartIndex=0&Limit=200");

  const BasicResponse response = basic_request({.url = url});

  EXPECT_EQ(response.failure, ExchangeFailure::kNone);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "{\"Items\":[]}");
  EXPECT_TRUE(response.returned_headers.starts_with("HTTP/1.1 200 OK\r\n"));
  const RecordedRequest request = server.last_request();
  EXPECT_EQ(request.request_line, "GET /Persons?StartIndex=0&Limit=200 HTTP/1.1");
  // Default order: Host, Accept, Referer set to the full URL, Accept-Language, then User-Agent.
  const std::vector<std::string> expected = {
      host_line(server), "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
      "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"};
  EXPECT_EQ(request.header_lines, expected);
}

TEST(BasicRequest, PostWithCallersHeadersAndCookies) {
  RawHttpServer server;
  RawResponse answer = RawResponse::ok("done");
  answer.headers = {"Set-Cookie: b=3; Path=/; HttpOnly", "set-cookie: c=4"};
  server.set_response("/form", answer);
  const std::string url = server.url("/form");
  // A method of 1 sends POST, as the request line shows.
  BasicRequestOptions options{.url = url, .method = 1, .post_text = "k=v1"};
  options.cookies = "a=1; b=2";
  // Caller header names are matched without regard to case; they replace the defaults of the same
  // name, come first, and are written as User-Agent and Accept. The POST then adds the form
  // Content-Type, Cookie, and Content-Length 4 for k=v1.
  options.headers = "user-agent: Pelmora\r\naccept: text/plain";

  const BasicResponse response = basic_request(options);

  const RecordedRequest request = server.last_request();
  EXPECT_EQ(request.request_line, "POST /form HTTP/1.1");
  const std::vector<std::string> expected = {
      host_line(server),        "User-Agent: Pelmora",
      "Accept: text/plain",     "Referer: " + url,
      "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
      "Cookie: a=1; b=2",       "Content-Length: 4"};
  EXPECT_EQ(request.header_lines, expected);
  EXPECT_EQ(request.body, "k=v1");
  // Set-Cookie is read whatever the case of its name, and only name=value is kept: b=3 and c=4
  // come first in answer order, b=3 replaces the sent b=2, and the sent a=1 follows.
  EXPECT_EQ(response.returned_cookies, "b=3; c=4; a=1");
  EXPECT_EQ(response.cookies, "b=3; c=4; a=1");
}

TEST(BasicRequest, RefusedConnectionGivesEmptyBody) {
  const test::RefusingPort closed;
  // The URL has no scheme, yet the failure comes at connect, so basic_request still takes it as an
  // address; the body stays empty and the status is 0.
  const BasicResponse response =
      basic_request({.url = "127.0.0.1:" + std::to_string(closed.port()) + "/Persons"});
  EXPECT_EQ(response.failure, ExchangeFailure::kConnect);
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(response.status, 0);
}

TEST(DirectRequest, PostWithOwnContentTypeKeepsTheOtherDefaults) {
  RawHttpServer server;
  server.set_response("/Items/42/Images/Primary", RawResponse::ok("stored"));
  DirectRequestOptions options{.url = server.url("/Items/42/Images/Primary"), .method = 1};
  options.post_text = "/9j/4AAQSkZJRg==";
  // Given a Content-Type, no other is added; the caller's line follows Host and the defaults come
  // after it. Content-Length 16 is the length of the posted text.
  options.headers = "Content-Type: image/jpg";

  const DirectResponse response = direct_request(options);

  EXPECT_EQ(response.error_number, 0);
  EXPECT_EQ(response.status_text, "200 OK");
  EXPECT_EQ(response.text, "stored");
  const RecordedRequest request = server.last_request();
  EXPECT_EQ(request.request_line, "POST /Items/42/Images/Primary HTTP/1.1");
  const std::vector<std::string> expected = {host_line(server),
                                             "Content-Type: image/jpg",
                                             kDirectAgent,
                                             "Accept: text/html, application/xhtml+xml, */*",
                                             "Accept-Encoding: identity",
                                             "Accept-Language: zh-cn",
                                             "Cache-Control: no-cache",
                                             "Content-Length: 16"};
  EXPECT_EQ(request.header_lines, expected);
  EXPECT_EQ(request.body, "/9j/4AAQSkZJRg==");
}

TEST(DirectRequest, HeaderRulesCookiesAndRedirectLocation) {
  RawHttpServer server;
  RawResponse moved = RawResponse::redirect("http://elsewhere.invalid/next", 302);
  moved.headers.push_back("Set-Cookie: session=new; Path=/");
  server.set_response("/old", moved);
  DirectRequestOptions options{.url = server.url("/old"), .cookies = "id=7; session=old"};
  // With defaults off, only Host, the caller's headers and Cookie are sent: the connection header
  // is left out and x-trace is written as X-Trace. no_redirect makes the 302 itself the answer, in
  // one request, with its Location exposed. The new session cookie replaces the sent one, and id=7
  // follows.
  options.headers = "connection: keep-alive\r\nx-trace: 1";
  options.no_redirect = true;
  options.add_default_headers = false;

  const DirectResponse response = direct_request(options);

  const std::vector<std::string> expected = {host_line(server), "X-Trace: 1",
                                             "Cookie: id=7; session=old"};
  EXPECT_EQ(server.last_request().header_lines, expected);
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_EQ(response.status_text, "302 Found");
  EXPECT_EQ(response.redirect_location, "http://elsewhere.invalid/next");
  EXPECT_EQ(response.returned_cookies, "session=new; id=7");
  EXPECT_EQ(response.cookies, "session=new; id=7");
}

TEST(DirectRequest, ErrorStatusesAreAnswersNotFailures) {
  struct Case {
    int status;
    std::string reason;
    std::string expected;
  };
  const std::vector<Case> cases = {{201, "Created", "201 Created"},
                                   {204, "No Content", "204 No Content"},
                                   {401, "Unauthorized", "401 Unauthorized"},
                                   {500, "Server Melted", "500 Server Melted"}};
  RawHttpServer server;
  for (const Case& c : cases) {
    // Any status the server sends is an answer: error_number stays 0, and status_text joins the
    // code with the server's own reason phrase; the 204 has no body.
    RawResponse answer = RawResponse::with_status(c.status, c.status == 204 ? "" : "body");
    answer.reason = c.reason;
    server.set_response("/s", answer);
    const DirectResponse response = direct_request({.url = server.url("/s")});
    EXPECT_EQ(response.error_number, 0) << c.status;
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.status_text, c.expected);
    EXPECT_EQ(response.text, c.status == 204 ? "" : "body");
  }
}

// Credentials must not follow a redirect to another origin; the same origin keeps them.
TEST(DirectRequest, RedirectsDropCredentialsAtAnotherOrigin) {
  // The two servers share a host but differ by port, so a redirect from first to second changes
  // origin.
  RawHttpServer first;
  RawHttpServer second;
  first.set_response("/away", RawResponse::redirect(second.url("/end"), 307));
  first.set_response("/here", RawResponse::redirect("/end", 307));
  first.set_response("/end", RawResponse::ok("first"));
  second.set_response("/end", RawResponse::ok("second"));
  DirectRequestOptions options{.method = 1, .post_text = "image"};
  options.headers = "Authorization: MediaBrowser Token=\"K1\"\r\nX-Emby-Token: K1";

  options.url = first.url("/away");
  // A 307 keeps the method and the body, but at the other origin both Authorization and
  // X-Emby-Token are dropped.
  EXPECT_EQ(direct_request(options).text, "second");
  const RecordedRequest moved = second.last_request();
  EXPECT_EQ(moved.method, "POST");
  EXPECT_EQ(moved.body, "image");
  EXPECT_FALSE(moved.has_header("Authorization"));
  EXPECT_FALSE(moved.has_header("X-Emby-Token"));

  first.clear_requests();
  options.url = first.url("/here");
  // A relative Location stays on the first server, so the credentials go along.
  EXPECT_EQ(direct_request(options).text, "first");
  EXPECT_EQ(first.last_request().header("X-Emby-Token"), "K1");
  EXPECT_EQ(first.last_request().header("Authorization"), "MediaBrowser Token=\"K1\"");

  // A 302 after a POST goes on with a GET without the body.
  first.set_response("/found", RawResponse::redirect("/end", 302));
  options.url = first.url("/found");
  EXPECT_EQ(direct_request(options).text, "first");
  EXPECT_EQ(first.last_request().method, "GET");
  EXPECT_TRUE(first.last_request().body.empty());
}

// A redirect to another protocol is not followed (the redirect itself is the
// answer), and a chain of redirects ends after ten.
TEST(DirectRequest, RedirectsStayOnHttpAndEndAfterTen) {
  RawHttpServer server;
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x";
  server.set_response("/to-ftp", RawResponse::redirect(ftp));
  server.set_response("/to-file", RawResponse::redirect("file:///etc/hostname"));
  server.set_response("/loop", RawResponse::redirect("/loop"));
  struct Case {
    std::string path;
    std::size_t requests;
  };
  // Redirects to ftp or file end after one request, with the 302 as the answer. The loop is
  // followed ten times, eleven requests in all, and its last 302 is returned with error_number 0.
  for (const Case& c : {Case{"/to-ftp", 1}, Case{"/to-file", 1}, Case{"/loop", 11}}) {
    server.clear_requests();
    const DirectResponse response = direct_request({.url = server.url(c.path)});
    EXPECT_EQ(response.error_number, 0) << c.path << ": " << response.status_text;
    EXPECT_EQ(response.status, 302) << c.path;
    EXPECT_EQ(server.request_count(), c.requests) << c.path;
  }
}

TEST(DirectRequest, NumberedErrorTexts) {
  const test::RefusingPort closed;
  const std::string refused_url = closed.url("/x");
  const DirectResponse refused = direct_request({.url = refused_url});
  // A refused connection gives 703 with empty text.
  EXPECT_EQ(refused.error_number, 703);
  EXPECT_EQ(refused.status_text, "703 创建WinHttp连接失败!");
  EXPECT_TRUE(refused.text.empty());

  // Unlike basic_request, direct_request rejects a URL without a scheme with 701 at parsing. The
  // same happens for a non-HTTP scheme, an empty host, an out-of-range port and a space in the
  // host.
  for (const char* url : {"127.0.0.1/x", "ftp://127.0.0.1/x", "http://", "http://127.0.0.1:70000/",
                          "http://bad host/"}) {
    const DirectResponse bad = direct_request({.url = url});
    EXPECT_EQ(bad.status_text, "701 解析URL地址失败!") << url;
    EXPECT_TRUE(bad.text.empty()) << url;
  }

  // The silent server closes after reading, so the missing answer gives 712.
  SilentServer silent;
  const DirectResponse unanswered =
      direct_request({.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/x"});
  EXPECT_EQ(unanswered.status_text, "712 服务器未响应!");

  RawHttpServer server;
  RawResponse cut = RawResponse::ok("0123456789abcdef");
  // The server closes after six body bytes: the read fails with 713, but what arrived, 012345, is
  // kept in both body and text.
  cut.close_after_body_bytes = 6;
  server.set_response("/cut", cut);
  const DirectResponse broken = direct_request({.url = server.url("/cut")});
  EXPECT_EQ(broken.status_text, "713 读取数据失败!");
  EXPECT_EQ(broken.body, "012345");
  EXPECT_EQ(broken.text, "012345");
}

// text is decoded by a charset declared within the first 1024 bytes. UTF-8 has invalid bytes
// replaced by U+FFFD, and ISO-8859-1 is converted to UTF-8. GBK, GB2312, unknown sets, no
// declaration, and a declaration placed after 1100 spaces all leave the bytes as they are. body
// always stays as received.
TEST(DirectRequest, PageTextFollowsTheDeclaredCharacterSet) {
  struct Case {
    const char* label;
    std::string body;
    std::string expected;
  };
  const std::string gbk_chinese = "\xD6\xD0\xCE\xC4";  // 中文 in GBK
  const std::vector<Case> cases = {
      {"utf-8 decoded", "<meta charset=\"utf-8\"><p>中文\xFF</p>",
       "<meta charset=\"utf-8\"><p>中文\xEF\xBF\xBD</p>"},
      {"http-equiv form",
       "<META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">caf\xE9",
       "<META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">café"},
      {"gbk passes through", "<meta charset=gbk>" + gbk_chinese,
       "<meta charset=gbk>" + gbk_chinese},
      {"gb2312 passes through", "<meta charset='gb2312'>" + gbk_chinese,
       "<meta charset='gb2312'>" + gbk_chinese},
      {"no declaration", "plain \xFE bytes", "plain \xFE bytes"},
      {"unknown set", "<meta charset=x-unheard-of>\xFE", "<meta charset=x-unheard-of>\xFE"},
      {"declared after 1024 bytes", std::string(1100, ' ') + "<meta charset=iso-8859-1>\xE9",
       std::string(1100, ' ') + "<meta charset=iso-8859-1>\xE9"},
  };
  RawHttpServer server;
  for (const Case& c : cases) {
    server.set_response("/page", RawResponse::ok(c.body));
    const DirectResponse response = direct_request({.url = server.url("/page")});
    EXPECT_EQ(response.text, c.expected) << c.label;
    EXPECT_EQ(response.body, c.body) << c.label;
  }
}

}  // namespace
}  // namespace pelmora
