#include "service/link_classifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

struct LinkCase {
  std::string text;
  LinkKind kind;
  std::string payload;
};

const std::string kSpace = "https://space.bilibili.com/";
const std::string kPageTail = "/video?tid=0&keyword=&order=pubdate";

void expect_cases(const std::vector<LinkCase>& cases, const ServiceHosts& hosts) {
  for (const LinkCase& c : cases) {
    const LinkClassification result = classify_link(c.text, hosts);
    EXPECT_EQ(result.kind, c.kind) << c.text;
    EXPECT_EQ(result.payload, c.payload) << c.text;
    const bool uploader = c.kind == LinkKind::UploaderPage || c.kind == LinkKind::UploaderSpace;
    EXPECT_EQ(result.link, uploader ? c.payload : c.text) << c.text;
  }
}

TEST(LinkClassifier, Shapes) {
  const std::string video = "https://www.bilibili.com/video/BV1Tr5y347Ub";
  expect_cases(
      {
          {"BV1Tr5y347Ub", LinkKind::SingleVideo, "BV1Tr5y347Ub"},
          {video, LinkKind::SingleVideo, "BV1Tr5y347Ub"},
          {video + "?spm_id_from=333.999.0.0", LinkKind::SingleVideo, "BV1Tr5y347Ub"},
          {"https://www.bilibili.com/video/bv1Tr5y347Ub/", LinkKind::SingleVideo, "bv1Tr5y347Ub"},
          {"BV1ty4y1g7KG and BV1Tr5y347Ub", LinkKind::SingleVideo, "BV1ty4y1g7KG"},
          // An id anywhere wins over the link around it.
          {kSpace + "208259/favlist?fid=5&bvid=BV1ty4y1g7KG", LinkKind::SingleVideo,
           "BV1ty4y1g7KG"},
          {kSpace + "208259/video?tid=0&page=2&keyword=&order=pubdate", LinkKind::UploaderPage,
           kSpace + "208259/video?tid=0&page=2&keyword=&order=pubdate"},
          {kSpace + "208259/VIDEO", LinkKind::UploaderPage,
           kSpace + "208259/VIDEO?tid=0&keyword=&order=pubdate"},
          {kSpace + "208259/favlist?fid=1348655661&ftype=create", LinkKind::Favourites,
           "1348655661"},
          {"see " + kSpace + "208259/favlist?fid=77", LinkKind::Favourites, "77"},
          // Found ignoring case, so the id is read ignoring case as well.
          {kSpace + "208259/favlist?FID=1348655661", LinkKind::Favourites, "1348655661"},
          {kSpace + "208259", LinkKind::UploaderSpace, kSpace + "208259" + kPageTail},
          {"HTTPS://Space.Bilibili.com/208259", LinkKind::UploaderSpace,
           kSpace + "208259" + kPageTail},
          {kSpace + "208259?spm_id_from=333.788.b_765f7570696e666f.2", LinkKind::UploaderSpace,
           kSpace + "208259" + kPageTail},
          {kSpace + "208259/", LinkKind::Unrecognised, ""},
          {kSpace + "208259/dynamic", LinkKind::Unrecognised, ""},
          {kSpace + "1234567890123456", LinkKind::Unrecognised, ""},
          {"see " + kSpace + "208259", LinkKind::Unrecognised, ""},
          {"BV1Tr5y347U", LinkKind::Unrecognised, ""},
          {"", LinkKind::Unrecognised, ""},
          {"你好", LinkKind::Unrecognised, ""},
      },
      ServiceHosts{});
}

TEST(LinkClassifier, LocalStandInHost) {
  ServiceHosts hosts;
  hosts.space_host = "http://127.0.0.1:8123";
  expect_cases(
      {
          {"http://127.0.0.1:8123/42", LinkKind::UploaderSpace,
           "http://127.0.0.1:8123/42" + kPageTail},
          {"http://127.0.0.1:8123/42/favlist?fid=9", LinkKind::Favourites, "9"},
          {kSpace + "42", LinkKind::Unrecognised, ""},
      },
      hosts);
  hosts.space_host = "http://[::1]:8123";
  expect_cases(
      {{"http://[::1]:8123/42", LinkKind::UploaderSpace, "http://[::1]:8123/42" + kPageTail}},
      hosts);
}

}  // namespace
}  // namespace pelmora
