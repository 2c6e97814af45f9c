// Which avatar and cover addresses count as the service's own pictures.
#include "service/picture_hosts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

TEST(PictureHosts, PictureHostsAndConfiguredOriginsOnly) {
  ServiceHosts stand_in;
  stand_in.api_host = "http://127.0.0.1:8123";
  struct Case {
    std::string address;
    bool ours;
  };
  const std::vector<Case> cases = {
      {"https://i0.hdslb.com/bfs/face/a.jpg", true},
      {"http://i2.hdslb.com/bfs/face/b.jpg", true},
      {"https://I1.HDSLB.COM/bfs/face/c.jpg", true},
      {"https://hdslb.com/x.jpg", true},
      {"https://archive.biliimg.com/bfs/face/d.jpg", true},
      {"http://127.0.0.1:8123/bfs/face/up10001.jpg", true},
      {"https://i0.hdslb.com:8443/x.jpg", true},
      // Other hosts, however alike they look.
      {"http://127.0.0.1:8124/bfs/face/up10001.jpg", false},
      {"https://127.0.0.1:8123/bfs/face/up10001.jpg", false},
      {"https://i0.hdslb.com.example.org/a.jpg", false},
      {"https://evilhdslb.com/a.jpg", false},
      {"https://i0.hdslb.com@example.org/a.jpg", false},
      {"https://example.org/i0.hdslb.com/a.jpg", false},
      // No http or https address at all.
      {"//i0.hdslb.com/bfs/face/a.jpg", false},
      {"ftp://i0.hdslb.com/a.jpg", false},
      {"file:///home/user/a.jpg", false},
      {"i0.hdslb.com/bfs/face/a.jpg", false},
      {"https://i0.hdslb.com/a b.jpg", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_service_picture_address(c.address, stand_in), c.ours) << c.address;

  // The configured hosts count in their default form too.
  EXPECT_TRUE(is_service_picture_address("https://www.bilibili.com/x.jpg", ServiceHosts{}));
  EXPECT_FALSE(is_service_picture_address("http://127.0.0.1:8123/x.jpg", ServiceHosts{}));
}

}  // namespace
}  // namespace pelmora
