/*
 * Tests links_in_text: links and ids are taken from free text in their order, each once. A video
 * address and its bare id count once, with the address kept. Only addresses on the service's hosts
 * are kept. An id run into Chinese text comes back with that text around it. Empty or blank text
 * gives nothing.
 */
#include "app/links_in_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

TEST(LinksInText, EveryLinkOnceInTheOrderOfTheText) {
  // Default-constructed hosts are used for every case below.
  const ServiceHosts hosts;  // the service's own hosts
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> links;
  } cases[] = {
      {"one id", "BV1ty4y1g7KG", {"BV1ty4y1g7KG"}},
      {"one per line, CR LF",
       "https://www.bilibili.com/video/BV1ty4y1g7KG\r\nhttps://space.bilibili.com/546195\r\n",
       {"https://www.bilibili.com/video/BV1ty4y1g7KG", "https://space.bilibili.com/546195"}},
      {"in a chat message",
       "快看【https://space.bilibili.com/546195/favlist?fid=1348655661&ftype=create】，"
       "还有“BV1Tr5y347Ub”。",
       {"https://space.bilibili.com/546195/favlist?fid=1348655661&ftype=create", "BV1Tr5y347Ub"}},
      {"the same video as address and as id",
       "https://www.bilibili.com/video/BV1ty4y1g7KG?p=2 BV1ty4y1g7KG",
       {"https://www.bilibili.com/video/BV1ty4y1g7KG?p=2"}},
      {"a space link with a tracking query and an uploader page",
       "https://space.bilibili.com/546195?spm_id_from=333.1007\u3000"
       "https://space.bilibili.com/546195/video?tid=0&pn=2",
       {"https://space.bilibili.com/546195?spm_id_from=333.1007",
        "https://space.bilibili.com/546195/video?tid=0&pn=2"}},
      {"an id glued to Chinese text", "视频BV1ty4y1g7KG不错", {"视频BV1ty4y1g7KG不错"}},
      {"no link", "只是一段话 https://example.com/", {}},
      {"nothing", "", {}},
      {"blanks only", " \t\r\n\u3000", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(links_in_text(c.text, hosts), c.links);
  }
}

TEST(LinksInText, SpaceLinksFollowTheConfiguredHost) {
  ServiceHosts hosts;
  // With space_host set, the local address counts as a space link and the default space host no
  // longer does.
  hosts.space_host = "http://127.0.0.1:8123";
  EXPECT_EQ(links_in_text("http://127.0.0.1:8123/10075 https://space.bilibili.com/1", hosts),
            (std::vector<std::string>{"http://127.0.0.1:8123/10075"}));
}

}  // namespace
}  // namespace pelmora
