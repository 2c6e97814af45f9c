/*
 * Checks classify_link against tables of pasted texts, each with the kind, payload and link it
 * must yield. expect_cases applies one rule to every row: uploader kinds return their normalised
 * video-page link as both payload and link, while every other kind hands the pasted text back as
 * link. The default ServiceHosts cover the public host names. The last test swaps in local space
 * and video-page hosts, including an IPv6 literal, and shows that links on hosts not configured
 * are not recognised.
 */
#include "service/link_classifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmora {
namespace {

// One expected outcome: payload is the video id, the favourites fid, "mid:list id" for collections
// and series, the normalised page link for uploader kinds, and empty for watch later and
// unrecognised text.
struct LinkCase {
  std::string text;
  LinkKind kind;
  std::string payload;
};

const std::string kSpace = "https://space.bilibili.com/";
// This query is appended when a bare space link is normalised: kSpace + "208259" becomes kSpace +
// "208259" + kPageTail.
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
  // An id one character short is not an id, a lower-case bv is kept as typed, and with two ids the
  // first wins. An existing video page query is kept, while an upper-case VIDEO path gets the tail
  // added. A bare space link must be the whole text, with no trailing slash or extra path, and a
  // 16-digit number is rejected there. Favourites links are found inside other text.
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

TEST(LinkClassifier, CollectionsSeriesAndWatchLater) {
  const std::string watch_later = "https://www.bilibili.com/watchlater";
  const std::string player = "https://www.bilibili.com/list/watchlater";
  // Collections come from lists?type=season or channel/collectiondetail?sid=, and series from
  // type=series or seriesdetail, with query order, fragments and letter case ignored. Watch later
  // accepts its page with or without a slash and #/list, and the /list/watchlater player unless it
  // names a bvid. The near misses show that the type value, the sid and the list id must match
  // exactly, that a 16-digit list id is refused, and that watchlater is only taken at its own
  // path.
  expect_cases(
      {
          {kSpace + "208259/lists/4100?type=season", LinkKind::Collection, "208259:4100"},
          {kSpace + "208259/lists/4100?spm_id_from=333.1387&type=season#top", LinkKind::Collection,
           "208259:4100"},
          {kSpace + "208259/channel/collectiondetail?sid=4100", LinkKind::Collection,
           "208259:4100"},
          {kSpace + "208259/channel/collectiondetail?sid=4100&ctype=0", LinkKind::Collection,
           "208259:4100"},
          {"see " + kSpace + "208259/Lists/4100?TYPE=Season", LinkKind::Collection, "208259:4100"},
          {kSpace + "208259/lists/5200?type=series", LinkKind::Series, "208259:5200"},
          {kSpace + "208259/lists/5200?type=series&spm_id_from=333.1387", LinkKind::Series,
           "208259:5200"},
          {kSpace + "208259/channel/seriesdetail?sid=5200", LinkKind::Series, "208259:5200"},
          {kSpace + "208259/channel/seriesdetail?ctype=0&sid=5200", LinkKind::Series,
           "208259:5200"},
          {watch_later, LinkKind::WatchLater, ""},
          {watch_later + "/", LinkKind::WatchLater, ""},
          {watch_later + "/#/list", LinkKind::WatchLater, ""},
          {watch_later + "#/list", LinkKind::WatchLater, ""},
          {player, LinkKind::WatchLater, ""},
          {player + "?oid=1130&spm_id_from=333.881", LinkKind::WatchLater, ""},
          // The player names the video it plays; the id wins as everywhere.
          {player + "?bvid=BV1Tr5y347Ub", LinkKind::SingleVideo, "BV1Tr5y347Ub"},
          // Near misses.
          {kSpace + "208259/lists/4100", LinkKind::Unrecognised, ""},
          {kSpace + "208259/lists/4100?type=seasons", LinkKind::Unrecognised, ""},
          {kSpace + "208259/lists/4100?type=", LinkKind::Unrecognised, ""},
          {kSpace + "208259/lists/x?type=series", LinkKind::Unrecognised, ""},
          {kSpace + "208259/channel/seriesdetail?sid=", LinkKind::Unrecognised, ""},
          {kSpace + "208259/channel/seriesdetail?xsid=5200", LinkKind::Unrecognised, ""},
          {kSpace + "208259/channel/collectiondetail?sid=4100x", LinkKind::Unrecognised, ""},
          {kSpace + "208259/lists/1234567890123456?type=season", LinkKind::Unrecognised, ""},
          {"https://space.bilibili.com/watchlater", LinkKind::Unrecognised, ""},
          {watch_later + "s", LinkKind::Unrecognised, ""},
          {watch_later + "/#/history", LinkKind::Unrecognised, ""},
          {"https://www.bilibili.com/list/watchlaterx", LinkKind::Unrecognised, ""},
          {"https://www.bilibili.com/list/10001?sid=5200", LinkKind::Unrecognised, ""},
      },
      ServiceHosts{});
}

TEST(LinkClassifier, LocalStandInHost) {
  ServiceHosts hosts;
  // Replacing the space host means space links are only recognised there; the default space host
  // no longer matches, and neither does watchlater on the space host.
  hosts.space_host = "http://127.0.0.1:8123";
  expect_cases(
      {
          {"http://127.0.0.1:8123/42", LinkKind::UploaderSpace,
           "http://127.0.0.1:8123/42" + kPageTail},
          {"http://127.0.0.1:8123/42/favlist?fid=9", LinkKind::Favourites, "9"},
          {kSpace + "42", LinkKind::Unrecognised, ""},
          {"http://127.0.0.1:8123/42/lists/7?type=season", LinkKind::Collection, "42:7"},
          {"http://127.0.0.1:8123/42/channel/seriesdetail?sid=8", LinkKind::Series, "42:8"},
          {kSpace + "42/lists/7?type=season", LinkKind::Unrecognised, ""},
          // Watch later lives on the video page host, not on the space host.
          {"http://127.0.0.1:8123/watchlater", LinkKind::Unrecognised, ""},
      },
      hosts);
  // Setting the video page host moves watch later onto it, so the default site's watchlater page
  // stops matching.
  hosts.video_page_host = "http://127.0.0.1:8124";
  expect_cases({{"http://127.0.0.1:8124/watchlater/#/list", LinkKind::WatchLater, ""},
                {"http://127.0.0.1:8124/list/watchlater?oid=1", LinkKind::WatchLater, ""},
                {"https://www.bilibili.com/watchlater", LinkKind::Unrecognised, ""}},
               hosts);
  // A bracketed IPv6 host is matched and kept as written in the normalised link.
  hosts.space_host = "http://[::1]:8123";
  expect_cases(
      {{"http://[::1]:8123/42", LinkKind::UploaderSpace, "http://[::1]:8123/42" + kPageTail}},
      hosts);
}

}  // namespace
}  // namespace pelmora
