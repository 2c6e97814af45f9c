// Covers and avatars: the browser identity without the cookie, and the size cap.
#include "service/picture_fetch.h"

#include <gtest/gtest.h>

#include <string>

#include "service/service_session.h"
#include "tests/support/quick_session.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

using test::RawHttpServer;
using test::RawResponse;

// The sample service serves the API and the pictures from one origin, so a cookie held for the API
// would also match a picture address.
TEST(PictureFetch, GoesAsTheBrowserButWithoutTheCookie) {
  SampleService service;
  ASSERT_TRUE(service.start()) << service.error();
  ServiceSessionOptions manners = test::quick_session_options();
  manners.hosts = service.hosts();
  ServiceSession session(manners);
  // The picture path shares the API's origin here, and the session holds a cookie for it.
  const std::string cover = service.origin() + "/bfs/archive/BV1PelOne001.jpg";
  // The session would send a cookie here, which gives meaning to the empty Cookie check below.
  ASSERT_FALSE(session.cookie_for(cover).empty());
  const std::string expected =
      test::read_file(std::string(PELMORA_SAMPLE_DATA_DIR) + "/images/archive/BV1PelOne001.jpg");
  ASSERT_FALSE(expected.empty());

  // Whether built from the session or from the hosts alone, the identity must give the same
  // request: the browser User-Agent, the origin as Referer, and no Cookie.
  for (const std::string& identity :
       {session.identity_headers(), browser_identity_headers(service.hosts())}) {
    service.clear_requests();
    const HttpGetResult picture = fetch_picture(cover, identity);
    EXPECT_TRUE(picture.ok) << picture.error;
    EXPECT_EQ(picture.body, expected);
    const std::vector<ReceivedRequest> sent = service.requests_to("/bfs/");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("User-Agent"), kBrowserUserAgent);
    EXPECT_EQ(sent[0].header("Referer"), service.origin() + "/");
    EXPECT_EQ(sent[0].header("Cookie"), "");
  }

  // Without the identity the picture host refuses, and that is no picture.
  const HttpGetResult refused = fetch_picture(cover, "");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.status, 403);
  // An empty address is a failed fetch.
  EXPECT_FALSE(fetch_picture("", session.identity_headers()).ok);
}

TEST(PictureFetch, PicturesAboveTheCapAreFailedFetches) {
  RawHttpServer server;
  // A body of exactly kPictureMaxBytes passes; one byte more fails.
  server.set_response("/at-cap.jpg", RawResponse::ok(std::string(kPictureMaxBytes, 'p')));
  server.set_response("/over-cap.jpg", RawResponse::ok(std::string(kPictureMaxBytes + 1, 'p')));
  RawResponse announced = RawResponse::ok("\xFF\xD8");
  // The body is only two bytes, but the announced Content-Length above the cap is enough to fail
  // the fetch.
  announced.content_length = static_cast<long long>(kPictureMaxBytes) + 1;
  server.set_response("/announced.jpg", announced);
  const std::string identity = browser_identity_headers(ServiceHosts{});

  const HttpGetResult fits = fetch_picture(server.url("/at-cap.jpg"), identity);
  EXPECT_TRUE(fits.ok) << fits.error;
  EXPECT_EQ(fits.body.size(), kPictureMaxBytes);
  for (const std::string path : {"/over-cap.jpg", "/announced.jpg"}) {
    const HttpGetResult result = fetch_picture(server.url(path), identity);
    EXPECT_FALSE(result.ok) << path;
    // A failed fetch hands back no partial body.
    EXPECT_TRUE(result.body.empty()) << path;
    EXPECT_NE(result.error.find("larger than"), std::string::npos) << path << ": " << result.error;
  }
}

}  // namespace
}  // namespace pelmora
