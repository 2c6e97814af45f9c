// The play address against the sample service: the signed call first, the
// unsigned one when the signed call gives no address.
#include "service/play_address.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/quick_session.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

constexpr char kSignedPath[] = "/x/player/wbi/playurl";
constexpr char kUnsignedPath[] = "/x/player/playurl";

// The "name=value" pieces of a request target's query.
std::set<std::string> query_pieces(const std::string& target) {
  std::set<std::string> pieces;
  const std::size_t query = target.find('?');
  if (query == std::string::npos)
    return pieces;
  std::size_t start = query + 1;
  while (start <= target.size()) {
    std::size_t end = target.find('&', start);
    if (end == std::string::npos)
      end = target.size();
    pieces.insert(target.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

class PlayAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    ServiceSessionOptions options = test::quick_session_options();
    options.hosts = service_.hosts();
    // Refusals of the play calls are waited out twice, so a call that is not
    // waited out shows in the counts.
    options.play_retry_delays_ms = {1, 2};
    session_ = std::make_unique<ServiceSession>(options);
  }

  std::string fetch(std::string_view aid = sample::kOnePartAid,
                    std::string_view cid = sample::kOnePartCid) {
    return fetch_play_address(*session_, service_.hosts(), aid, cid);
  }
  std::string file_address(std::string_view aid, std::string_view cid) const {
    return service_.origin() + "/video-files/" + std::string(aid) + "-" + std::string(cid) +
           ".mp4?platform=html5&trid=pelmora";
  }

  SampleService service_;
  std::unique_ptr<ServiceSession> session_;
};

TEST_F(PlayAddressTest, SignedCallCarriesTheParametersAndTheSignature) {
  EXPECT_EQ(fetch(sample::kThreePartAid, sample::kThreePartCids[1]),
            file_address(sample::kThreePartAid, sample::kThreePartCids[1]));
  const std::vector<ReceivedRequest> play = service_.requests_to(kSignedPath);
  ASSERT_EQ(play.size(), 1u);
  const std::set<std::string> pieces = query_pieces(play[0].target);
  for (const char* piece : {"avid=170001002", "cid=25800000012", "qn=1", "type=", "otype=json",
                            "platform=html5", "high_quality=1"}) {
    EXPECT_EQ(pieces.count(piece), 1u) << piece;
  }
  // The service checked w_rid; it comes last, after wts.
  const std::string& target = play[0].target;
  const std::size_t rid = target.find("&w_rid=");
  ASSERT_NE(rid, std::string::npos);
  EXPECT_EQ(target.size() - rid, 7u + 32u);
  EXPECT_NE(target.find("&wts="), std::string::npos);
  EXPECT_EQ(service_.count_requests(kUnsignedPath), 0u);
  EXPECT_FALSE(play[0].header("Cookie").empty());
}

TEST_F(PlayAddressTest, SignedCallWithoutAnAddressFallsBackToTheUnsignedCall) {
  struct Case {
    const char* name;
    std::string path;  // where the fault sits
    Fault fault;
  };
  const std::vector<Case> cases = {
      // No keys from the navigation call: the service refuses the signature.
      {"no keys", "/x/web-interface/nav", {.kind = FaultKind::kServiceError, .code = -101}},
      {"signature refused", kSignedPath, {.kind = FaultKind::kServiceError, .code = -352}},
      {"intercepted", kSignedPath, {.kind = FaultKind::kRefuse}},
      {"service error", kSignedPath, {.kind = FaultKind::kServiceError, .code = -404}},
      {"server error", kSignedPath, {.kind = FaultKind::kHttpStatus, .http_status = 500}},
      {"empty answer", kSignedPath, {.kind = FaultKind::kEmptyBody}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.clear_requests();
    service_.set_fault(c.path, c.fault);
    EXPECT_EQ(fetch(), file_address(sample::kOnePartAid, sample::kOnePartCid));
    service_.clear_faults();
    // The signed call is asked once: a refusal there is not waited out.
    EXPECT_EQ(service_.count_requests(kSignedPath), 1u);
    const std::vector<ReceivedRequest> unsigned_calls = service_.requests_to(kUnsignedPath);
    ASSERT_EQ(unsigned_calls.size(), 1u);
    EXPECT_EQ(unsigned_calls[0].target,
              play_address_path(sample::kOnePartAid, sample::kOnePartCid));
  }
}

TEST_F(PlayAddressTest, EmptyWhenNeitherCallGivesAnAddress) {
  // Both refused: the unsigned call waits out the refusal like any other call.
  service_.set_fault("/x/player/", {.kind = FaultKind::kRefuse});
  EXPECT_EQ(fetch(), "");
  EXPECT_EQ(service_.count_requests(kSignedPath), 1u);
  EXPECT_EQ(service_.count_requests(kUnsignedPath), 3u);
  service_.clear_faults();

  service_.clear_requests();
  EXPECT_EQ(fetch(sample::kOnePartAid, "1"), "");  // no such part: -404 from both
  EXPECT_EQ(service_.count_requests(kSignedPath), 1u);
  EXPECT_EQ(service_.count_requests(kUnsignedPath), 1u);

  const ServiceHosts hosts = service_.hosts();
  service_.stop();
  EXPECT_EQ(fetch_play_address(*session_, hosts, sample::kOnePartAid, sample::kOnePartCid), "");
}

TEST(PlayAddressPath, TheUnsignedCallsText) {
  EXPECT_EQ(play_address_path("1", "2"),
            "/x/player/playurl?avid=1&cid=2&qn=1&type=&otype=json&platform=html5&high_quality=1");
}

}  // namespace
}  // namespace pelmora
