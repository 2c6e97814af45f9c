/*
 * Tests http_get, http_get_bytes and fetch_comment_xml against local servers. A cpp-httplib
 * FakeHost serves canned bodies in the zlib, raw deflate and gzip codings, plus broken ones. A raw
 * server drives redirects, body caps and cookies, and the sample service checks the headers sent
 * with a session. The tests show that failed fetches give an empty body with an error, except for
 * HTTP error statuses, whose body is kept. They also check that only http and https are followed,
 * that redirect chains end after ten, and that the comment file comes from "/<cid>.xml" and
 * converts.
 */
#include "web/http_get.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "danmaku/comment_fetch.h"
#include "danmaku/danmaku_converter.h"
#include "tests/support/quick_session.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/refusing_port.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

// zlib-wrapped (15), raw (-15) or gzip (31) deflate of `data`.
std::string deflated(const std::string& data, int window_bits) {
  // Sizes the output with deflateBound so a single Z_FINISH call must complete the stream, then
  // trims it to total_out.
  z_stream stream{};
  EXPECT_EQ(
      deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Two comments: a scrolling "hello", and a top one with colour 255 whose text holds an &amp;
// entity.
const std::string kComments =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatid>77</chatid>"
    "<d p=\"5.12300,1,25,16777215,1600000000,0,2c6abba1,13866368281083904,10\">hello</d>"
    "<d p=\"6.00000,5,25,255,1600000000,0,2c6abba1,13866368281083905,10\">顶部&amp;弹幕</d></i>";

// Canned answers on 127.0.0.1, and the headers of the last request.
class FakeHost {
 public:
  // /77.xml serves the comment file for cid 77. /broken, /cut (the first 20 bytes of the stream)
  // and /unknown (a "br" coding) exist to fail decoding.
  FakeHost() {
    answer("/plain", "plain body", "");
    answer("/zlib", deflated(kComments, 15), "deflate");
    answer("/raw", deflated(kComments, -15), "deflate");
    answer("/gzip", deflated(kComments, 31), "gzip");
    answer("/77.xml", deflated(kComments, -15), "deflate");
    answer("/broken", "this is not deflate data", "deflate");
    answer("/cut", deflated(kComments, -15).substr(0, 20), "deflate");
    answer("/unknown", "zzz", "br");
    server_.Get("/missing", [this](const httplib::Request& request, httplib::Response& response) {
      remember(request);
      response.status = 404;
      response.set_content("<html>not here</html>", "text/html");
    });
    server_.Get("/moved", [this](const httplib::Request& request, httplib::Response& response) {
      remember(request);
      response.set_redirect("/raw");
    });
    // Binding before the thread starts gives a free port that origin() can use at once.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() must come before join(), or listen_after_bind never returns.
  ~FakeHost() {
    server_.stop();
    thread_.join();
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string address(const std::string& path) const { return origin() + path; }
  // Handlers run on server threads, so both readers copy under the mutex.
  httplib::Headers last_headers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_headers_;
  }
  std::string last_path() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_path_;
  }

 private:
  // body and coding are captured by value, so each route keeps its own copy after answer returns.
  // An empty coding sends no Content-Encoding header.
  void answer(const std::string& path, const std::string& body, const std::string& coding) {
    server_.Get(path,
                [this, body, coding](const httplib::Request& request, httplib::Response& response) {
                  remember(request);
                  if (!coding.empty())
                    response.set_header("Content-Encoding", coding);
                  response.set_content(body, "text/xml");
                });
  }
  void remember(const httplib::Request& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_headers_ = request.headers;
    last_path_ = request.path;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  httplib::Headers last_headers_;
  std::string last_path_;
};

TEST(HttpGet, UndoesEveryContentEncoding) {
  FakeHost host;
  struct Case {
    std::string path;
    std::string body;
  };
  for (const Case& c :
       {Case{"/plain", "plain body"}, Case{"/zlib", kComments}, Case{"/raw", kComments},
        Case{"/gzip", kComments}, Case{"/moved", kComments}}) {
    const HttpGetResult result = http_get(host.address(c.path));
    EXPECT_TRUE(result.ok) << c.path << ": " << result.error;
    EXPECT_EQ(result.status, 200) << c.path;
    EXPECT_EQ(result.body, c.body) << c.path;
    EXPECT_EQ(http_get_bytes(host.address(c.path)), c.body) << c.path;
  }
  // A plain GET: nothing asked for that we would then have to undo.
  const httplib::Headers headers = host.last_headers();
  EXPECT_EQ(headers.count("Accept-Encoding"), 0u);
  EXPECT_EQ(headers.count("Cookie"), 0u);
}

TEST(HttpGet, FailuresAreNotData) {
  FakeHost host;
  const HttpGetResult missing = http_get(host.address("/missing"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.status, 404);
  // An HTTP error status is a failure, but its body is still returned.
  EXPECT_EQ(missing.body, "<html>not here</html>");  // as received, whatever the status
  EXPECT_EQ(http_get_bytes(host.address("/missing")), "<html>not here</html>");

  // Decoding failures keep the 200 status but give no body and a non-empty error.
  for (const std::string path : {"/broken", "/cut", "/unknown"}) {
    const HttpGetResult result = http_get(host.address(path));
    EXPECT_FALSE(result.ok) << path;
    EXPECT_EQ(result.status, 200) << path;
    EXPECT_TRUE(result.body.empty()) << path;
    EXPECT_FALSE(result.error.empty()) << path;
  }
}

TEST(HttpGet, RefusedConnectionGivesNothing) {
  const test::RefusingPort closed;
  const std::string address = closed.url("/x.xml");
  const HttpGetResult result = http_get(address);
  EXPECT_FALSE(result.ok);
  // Status 0 with a non-zero curl_code marks a transport failure, with no HTTP answer.
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.curl_code, 0);
  EXPECT_TRUE(result.body.empty());
  EXPECT_TRUE(http_get_bytes(address).empty());
  EXPECT_TRUE(http_get_bytes("").empty());
  // Port 99999 is outside the valid port range, so no connection is made.
  EXPECT_TRUE(http_get_bytes("http://127.0.0.1:99999/x.xml").empty());
}

TEST(HttpGet, CommentFileOfOnePart) {
  FakeHost host;
  ServiceHosts hosts;
  hosts.comment_host = host.origin();
  const HttpGetResult result = fetch_comment_xml("77", hosts);
  ASSERT_TRUE(result.ok) << result.error;
  // fetch_comment_xml asks for "/<cid>.xml" on comment_host, and its body comes back inflated.
  EXPECT_EQ(host.last_path(), "/77.xml");
  EXPECT_EQ(result.body, kComments);
  const std::string ass = danmaku_to_ass(result.body, "77", "BV1xx", DanmakuSettings{});
  EXPECT_NE(ass.find("\r\nDialogue: 0,0:00:05.12,0:00:21.12,R2L,,20,20,2,,"
                     "{\\move(610,52,-50,52)}hello\r\n"),
            std::string::npos);
  EXPECT_NE(ass.find("{\\pos(280,19)\\c&HFF0000}顶部&弹幕"), std::string::npos);

  // cpp-httplib answers 404 for a path without a handler, so an unknown cid is a failed fetch.
  EXPECT_FALSE(fetch_comment_xml("78", hosts).ok);
}

// With a session the comment host sees the same browser as the API does.
TEST(HttpGet, CommentFileWithTheSessionsIdentity) {
  SampleService service;
  ASSERT_TRUE(service.start()) << service.error();
  ServiceSessionOptions manners = test::quick_session_options();
  manners.hosts = service.hosts();
  ServiceSession session(manners);
  const std::string cid(sample::kOnePartCid);

  ASSERT_TRUE(fetch_comment_xml(cid, service.hosts(), &session).ok);
  std::vector<ReceivedRequest> sent = service.requests_to("/" + cid + ".xml");
  ASSERT_EQ(sent.size(), 1u);
  // With a session the request carries the browser User-Agent, the service origin as Referer, and
  // the buvid3 cookie.
  EXPECT_EQ(sent[0].header("User-Agent"), kBrowserUserAgent);
  EXPECT_EQ(sent[0].header("Referer"), service.origin() + "/");
  EXPECT_EQ(sent[0].header("Cookie"), "buvid3=" + std::string(sample::kBuvid3));

  service.clear_requests();
  ASSERT_TRUE(fetch_comment_xml(cid, service.hosts()).ok);
  sent = service.requests_to("/" + cid + ".xml");
  ASSERT_EQ(sent.size(), 1u);
  // Without a session, no cookie or referer is sent.
  EXPECT_EQ(sent[0].header("Cookie"), "");
  EXPECT_EQ(sent[0].header("Referer"), "");
}

using test::RawHttpServer;
using test::RawResponse;

// Whatever the address or a redirect names, only http and https are spoken,
// and a chain of redirects ends after ten.
TEST(HttpGet, SpeaksOnlyHttpAndHttpsAndStopsLongRedirectChains) {
  RawHttpServer server;
  test::TempDir dir;
  const std::string local = dir / "secret.txt";
  test::write_file(local, "local file");
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x.xml";
  // Each redirect target is refused by protocol, whether the address names it or a redirect does.
  server.set_response("/to-ftp", RawResponse::redirect(ftp));
  server.set_response("/to-file", RawResponse::redirect("file://" + local));
  server.set_response("/loop", RawResponse::redirect("/loop"));
  struct Case {
    std::string address;
    CURLcode code;
  };
  const std::vector<Case> cases = {
      {"file://" + local, CURLE_UNSUPPORTED_PROTOCOL},
      {ftp, CURLE_UNSUPPORTED_PROTOCOL},
      {server.url("/to-ftp"), CURLE_UNSUPPORTED_PROTOCOL},
      {server.url("/to-file"), CURLE_UNSUPPORTED_PROTOCOL},
      {server.url("/loop"), CURLE_TOO_MANY_REDIRECTS},
  };
  for (const Case& c : cases) {
    // The count is cleared at each case, so the final count below covers only the /loop case.
    server.clear_requests();
    const HttpGetResult result = http_get(c.address);
    EXPECT_FALSE(result.ok) << c.address;
    EXPECT_EQ(result.curl_code, c.code) << c.address << ": " << result.error;
    EXPECT_TRUE(result.body.empty()) << c.address;
  }
  // /loop is requested once, then once for each of the ten redirects, before
  // CURLE_TOO_MANY_REDIRECTS.
  EXPECT_EQ(server.request_count(), 11u);  // the first request and ten redirects
}

// A body above the cap fails the fetch, however it comes: announced, sent
// without a length, or packed small by a content coding.
TEST(HttpGet, BodiesAboveTheCapAreFailedFetches) {
  RawHttpServer server;
  constexpr std::size_t kCap = 1000;
  // A body of exactly kCap bytes must pass, so the cap is inclusive.
  server.set_response("/at-cap", RawResponse::ok(std::string(kCap, 'a')));
  server.set_response("/over-cap", RawResponse::ok(std::string(kCap + 1, 'a')));
  RawResponse unannounced = RawResponse::ok(std::string(kCap + 1, 'a'));
  // Without Content-Length the size is known only while receiving, so the cap must apply during
  // the transfer.
  unannounced.omit_content_length = true;
  server.set_response("/unannounced", unannounced);
  // Announces a GiB, sends a little and hangs up: only an early check tells
  // "too large" from a broken transfer.
  RawResponse announced = RawResponse::ok("small");
  announced.content_length = 1LL << 30;
  server.set_response("/announced", announced);
  // The coded body is small, but it decodes to 1001 bytes, so the cap must apply to the decoded
  // size.
  RawResponse packed = RawResponse::ok(deflated(std::string(kCap + 1, 'a'), -15));
  packed.headers.push_back("Content-Encoding: deflate");
  server.set_response("/packed", packed);

  HttpGetOptions capped;
  capped.max_body_bytes = kCap;
  const HttpGetResult fits = http_get(server.url("/at-cap"), capped);
  EXPECT_TRUE(fits.ok) << fits.error;
  EXPECT_EQ(fits.body.size(), kCap);
  for (const std::string path : {"/over-cap", "/unannounced", "/announced", "/packed"}) {
    const HttpGetResult result = http_get(server.url(path), capped);
    EXPECT_FALSE(result.ok) << path;
    EXPECT_TRUE(result.body.empty()) << path;
    EXPECT_NE(result.error.find("larger than 1000 bytes"), std::string::npos)
        << path << ": " << result.error;
  }
}

// A few KiB of deflate that would inflate past the comment cap.
TEST(HttpGet, DeflateBombStopsAtTheDefaultCap) {
  RawHttpServer server;
  // kHttpGetDefaultMaxBytes + 1 zero bytes compress to under 1 MiB (asserted). The default cap
  // must stop the inflation.
  RawResponse bomb = RawResponse::ok(deflated(std::string(kHttpGetDefaultMaxBytes + 1, '\0'), -15));
  bomb.headers.push_back("Content-Encoding: deflate");
  ASSERT_LT(bomb.body.size(), std::size_t{1} << 20);
  server.set_response("/77.xml", bomb);
  ServiceHosts hosts;
  // url("") gives the bare origin, which fetch_comment_xml uses as the comment host.
  hosts.comment_host = server.url("");
  const HttpGetResult result = fetch_comment_xml("77", hosts);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.body.empty());
  EXPECT_NE(result.error.find("decoded body larger"), std::string::npos) << result.error;
}

// The cookie is for the host it was given for: a redirect to another host
// (here another port) goes on without it, one on the same host keeps it.
TEST(HttpGet, CookieStaysWithItsHostAcrossRedirects) {
  RawHttpServer first;
  RawHttpServer second;
  first.set_response("/away", RawResponse::redirect(second.url("/end")));
  first.set_response("/here", RawResponse::redirect("/end"));
  first.set_response("/end", RawResponse::ok("first"));
  second.set_response("/end", RawResponse::ok("second"));
  HttpGetOptions options;
  options.cookies = "buvid3=B3";
  // The Referer is sent to both hosts, while only the Cookie is bound to the first host.
  options.headers = {"Referer: https://www.bilibili.com/"};

  EXPECT_EQ(http_get(first.url("/away"), options).body, "second");
  EXPECT_EQ(first.last_request().header("Cookie"), "buvid3=B3");
  EXPECT_FALSE(second.last_request().has_header("Cookie"));
  EXPECT_EQ(second.last_request().header("Referer"), "https://www.bilibili.com/");

  first.clear_requests();
  EXPECT_EQ(http_get(first.url("/here"), options).body, "first");
  // /here and /end both hit the first server, so the same-host redirect kept the cookie on its
  // second request.
  ASSERT_EQ(first.request_count(), 2u);
  EXPECT_EQ(first.last_request().header("Cookie"), "buvid3=B3");
}

}  // namespace
}  // namespace pelmora
