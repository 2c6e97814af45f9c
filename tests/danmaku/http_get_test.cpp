#include "web/http_get.h"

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
#include "tests/support/refusing_port.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

// zlib-wrapped (15), raw (-15) or gzip (31) deflate of `data`.
std::string deflated(const std::string& data, int window_bits) {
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

const std::string kComments =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatid>77</chatid>"
    "<d p=\"5.12300,1,25,16777215,1600000000,0,2c6abba1,13866368281083904,10\">hello</d>"
    "<d p=\"6.00000,5,25,255,1600000000,0,2c6abba1,13866368281083905,10\">顶部&amp;弹幕</d></i>";

// Canned answers on 127.0.0.1, and the headers of the last request.
class FakeHost {
 public:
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
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeHost() {
    server_.stop();
    thread_.join();
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string address(const std::string& path) const { return origin() + path; }
  httplib::Headers last_headers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_headers_;
  }
  std::string last_path() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_path_;
  }

 private:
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
  EXPECT_EQ(missing.body, "<html>not here</html>");  // as received, whatever the status
  EXPECT_EQ(http_get_bytes(host.address("/missing")), "<html>not here</html>");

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
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.curl_code, 0);
  EXPECT_TRUE(result.body.empty());
  EXPECT_TRUE(http_get_bytes(address).empty());
  EXPECT_TRUE(http_get_bytes("").empty());
  EXPECT_TRUE(http_get_bytes("http://127.0.0.1:99999/x.xml").empty());
}

TEST(HttpGet, CommentFileOfOnePart) {
  FakeHost host;
  ServiceHosts hosts;
  hosts.comment_host = host.origin();
  const HttpGetResult result = fetch_comment_xml("77", hosts);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(host.last_path(), "/77.xml");
  EXPECT_EQ(result.body, kComments);
  const std::string ass = danmaku_to_ass(result.body, "77", "BV1xx", DanmakuSettings{});
  EXPECT_NE(ass.find("\r\nDialogue: 0,0:00:05.12,0:00:21.12,R2L,,20,20,2,,"
                     "{\\move(610,52,-50,52)}hello\r\n"),
            std::string::npos);
  EXPECT_NE(ass.find("{\\pos(280,19)\\c&HFF0000}顶部&弹幕"), std::string::npos);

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
  EXPECT_EQ(sent[0].header("User-Agent"), kBrowserUserAgent);
  EXPECT_EQ(sent[0].header("Referer"), service.origin() + "/");
  EXPECT_EQ(sent[0].header("Cookie"), "buvid3=" + std::string(sample::kBuvid3));

  service.clear_requests();
  ASSERT_TRUE(fetch_comment_xml(cid, service.hosts()).ok);
  sent = service.requests_to("/" + cid + ".xml");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Cookie"), "");
  EXPECT_EQ(sent[0].header("Referer"), "");
}

}  // namespace
}  // namespace pelmora
