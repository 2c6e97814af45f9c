// One session shared by several threads: the buvid3 cookie and the day's keys
// are fetched once, refusals paused for all, every call keeps its identity.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "service/service_call.h"
#include "service/service_session.h"
#include "service/wbi_signer.h"
#include "tests/support/raw_http_server.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;
using test::RecordedRequest;

constexpr int kThreads = 6;
constexpr int kCallsPerThread = 4;
constexpr char kOkAnswer[] = R"({"code":0,"message":"0","data":{}})";
constexpr char kNavAnswer[] =
    R"({"code":-101,"data":{"wbi_img":{)"
    R"("img_url":"https://i0.hdslb.com/bfs/wbi/7cd084941338484aae1ad9425b84077c.png",)"
    R"("sub_url":"https://i0.hdslb.com/bfs/wbi/4932caff0ff746eab6f01bf08b70ac45.png"}}})";

class ServiceSessionConcurrency : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { global_http_init(); }

  void SetUp() override {
    RawResponse page = RawResponse::ok("<html></html>");
    page.headers.push_back("Set-Cookie: buvid3=SHARED-1infoc; path=/");
    page.delay_ms = 30;  // first callers meet while the cookie is on its way
    server_.set_response("/", page);
    RawResponse nav = RawResponse::ok(kNavAnswer);
    nav.delay_ms = 30;
    server_.set_response("/x/web-interface/nav", nav);
  }

  ServiceSessionOptions options() {
    ServiceSessionOptions options;
    const std::string origin = server_.url("");
    options.hosts = {origin, origin, origin, origin};
    options.timeout_ms_override = 10000;
    options.call_spacing_ms = 1;
    options.retry_delays_ms = {1, 2, 4, 8, 16};
    options.show_status = [this](std::string_view) { ++statuses_; };
    return options;
  }

  std::size_t count_path(std::string_view path) const {
    std::size_t n = 0;
    for (const RecordedRequest& request : server_.requests()) n += request.path() == path;
    return n;
  }

  template <typename Call>
  void run_threads(Call call) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&call, t] {
        for (int i = 0; i < kCallsPerThread; ++i) call(t, i);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }

  RawHttpServer server_;
  std::atomic<int> statuses_{0};
};

TEST_F(ServiceSessionConcurrency, CookieFetchedOnceAndSentByEveryThread) {
  server_.set_response("/x/api", RawResponse::ok(kOkAnswer));
  ServiceSession session(options());
  std::atomic<int> good{0};
  run_threads([&](int t, int i) {
    const CallKind kind = (t + i) % 2 == 0 ? CallKind::kList : CallKind::kInfo;
    good += service_get_json(session, server_.url("/x/api"), kind).ok();
  });
  EXPECT_EQ(good.load(), kThreads * kCallsPerThread);
  EXPECT_EQ(count_path("/"), 1u);
  for (const RecordedRequest& request : server_.requests()) {
    if (request.path() != "/x/api")
      continue;
    EXPECT_EQ(request.header("Cookie"), "buvid3=SHARED-1infoc");
    EXPECT_EQ(request.header("User-Agent"), kBrowserUserAgent);
  }
}

TEST_F(ServiceSessionConcurrency, KeysFetchedOnceAndRefusalBurstWaitedOut) {
  // The first few signed calls of all threads together are refused as too many.
  std::atomic<int> refusals_left{3};
  server_.set_handler([&](const RecordedRequest& request) {
    if (request.path() != "/x/wbi/list")
      return RawResponse::with_status(404);
    if (refusals_left.fetch_sub(1) > 0)
      return RawResponse::ok(R"({"code":-799,"message":"请求过于频繁，请稍后再试"})");
    return RawResponse::ok(kOkAnswer);
  });
  ServiceSession session(options());
  std::atomic<int> good{0};
  run_threads([&](int t, int i) {
    const QueryParams params = {{"mid", std::to_string(t)}, {"pn", std::to_string(i + 1)}};
    good +=
        service_get_signed_json(session, server_.url("/x/wbi/list"), params, CallKind::kList).ok();
  });
  EXPECT_EQ(good.load(), kThreads * kCallsPerThread);
  EXPECT_EQ(count_path("/x/web-interface/nav"), 1u);
  EXPECT_EQ(count_path("/"), 1u);
  EXPECT_EQ(statuses_.load(), 3);

  const std::string mixin =
      wbi_mixin_key("7cd084941338484aae1ad9425b84077c", "4932caff0ff746eab6f01bf08b70ac45");
  for (const RecordedRequest& request : server_.requests()) {
    if (request.path() != "/x/wbi/list")
      continue;
    const std::string query = request.target.substr(request.target.find('?') + 1);
    const std::size_t rid = query.find("&w_rid=");
    ASSERT_NE(rid, std::string::npos) << query;
    EXPECT_EQ(query.substr(rid + 7), md5_hex(query.substr(0, rid) + mixin)) << query;
  }
}

}  // namespace
}  // namespace pelmora
