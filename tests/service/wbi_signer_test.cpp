// WBI signing: the published test vector, the encoding rules, the keys of the
// navigation answer and the day's key cache.
#include "service/wbi_signer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelmora {
namespace {

constexpr std::string_view kImgKey = "7cd084941338484aae1ad9425b84077c";
constexpr std::string_view kSubKey = "4932caff0ff746eab6f01bf08b70ac45";
constexpr std::string_view kMixinKey = "ea1db124af3c7062474693fa704f4ff8";

// Builds a navigation answer in which each key is the file stem of an image URL, so it can be read
// from the logged-out shape (code -101).
std::string nav_answer(std::string_view img_key, std::string_view sub_key) {
  return R"({"code":-101,"message":"账号未登录","ttl":1,"data":{"isLogin":false,)"
         R"("wbi_img":{"img_url":"https://i0.hdslb.com/bfs/wbi/)" +
         std::string(img_key) + R"(.png","sub_url":"https://i0.hdslb.com/bfs/wbi/)" +
         std::string(sub_key) + R"(.png"}}})";
}

TEST(WbiSign, PublishedVector) {
  EXPECT_EQ(wbi_mixin_key(kImgKey, kSubKey), kMixinKey);
  // Parameter order must not matter: they are sorted by name.
  const QueryParams params = {{"foo", "114"}, {"bar", "514"}, {"zab", "1919810"}};
  // Params are sorted by name, wts is inserted at its sorted place, and w_rid is always appended
  // last, outside the order.
  EXPECT_EQ(wbi_signed_query(params, kMixinKey, 1702204169),
            "bar=514&foo=114&wts=1702204169&zab=1919810&w_rid=8f6f2b5b3d485fe1886cec6a0be8c5d4");
}

TEST(WbiSign, DigestCoversTheEncodedQueryAndKey) {
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  // The characters ! ( ) * ' are removed rather than encoded. The digest is md5 of the encoded
  // query without w_rid, followed directly by the mixin key.
  const std::string query = wbi_signed_query({{"keyword", "a b!(c)*'d"}, {"mid", "7"}}, "K", 5);
  const std::string body = "keyword=a%20bcd&mid=7&wts=5";
  EXPECT_EQ(query, body + "&w_rid=" + md5_hex(body + "K"));
}

TEST(WbiSign, EncodingTable) {
  struct Case {
    std::string_view plain;
    std::string_view encoded;
  };
  // Letters, digits and -_.~ pass through unchanged. Every other byte, including each UTF-8 byte
  // of a multibyte character, becomes % with two upper-case hex digits.
  const std::vector<Case> cases = {
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"a b", "a%20b"},
      {"[]", "%5B%5D"},
      {"x=1&y/z+?#%", "x%3D1%26y%2Fz%2B%3F%23%25"},
      {"中文", "%E4%B8%AD%E6%96%87"},
      {"\n", "%0A"},
  };
  for (const Case& c : cases) EXPECT_EQ(wbi_percent_encode(c.plain), c.encoded) << c.plain;
}

TEST(WbiSign, CallerWtsAndWridAreReplacedAndMissingKeyLeavesNoDigest) {
  // Caller-supplied wts and w_rid are dropped in favour of the signer's own. An empty mixin key
  // adds no w_rid at all.
  const QueryParams params = {{"wts", "1"}, {"w_rid", "old"}, {"dm_img_list", "[]"}};
  const std::string query = wbi_signed_query(params, "", 99);
  EXPECT_EQ(query, "dm_img_list=%5B%5D&wts=99");
  EXPECT_EQ(wbi_mixin_key("short", "keys"), "");
}

TEST(WbiKeys, FromNavigationAnswer) {
  // Not logged in: code -101, keys still present.
  const WbiKeys keys = wbi_keys_from_nav(nav_answer(kImgKey, kSubKey));
  EXPECT_EQ(keys.img_key, kImgKey);
  EXPECT_EQ(keys.sub_key, kSubKey);
  EXPECT_TRUE(wbi_keys_from_nav(R"({"code":-412,"message":"请求被拦截"})").empty());
  EXPECT_TRUE(wbi_keys_from_nav("<html>").empty());

  // The key is the last path segment without its extension or query. Text with no slash or dot
  // comes back as it is.
  EXPECT_EQ(wbi_key_from_url("https://h/bfs/wbi/abc.png?x=1.2"), "abc");
  EXPECT_EQ(wbi_key_from_url("abc"), "abc");
  EXPECT_EQ(wbi_key_from_url(""), "");
}

class WbiSignerCache : public ::testing::Test {
 protected:
  WbiSigner make_signer() {
    WbiSignerOptions options;
    // Counts every fetch and cycles through answers_ by (fetches_ - 1) % size, so a second fetch
    // gets the second answer. An empty list answers with empty text.
    options.fetch_nav = [this] {
      ++fetches_;
      return answers_.empty() ? std::string() : answers_[(fetches_ - 1) % answers_.size()];
    };
    // Reads now_ at each call, so a test moves the signer's clock by assigning to it.
    options.unix_seconds = [this] { return now_; };
    return WbiSigner(options);
  }

  int fetches_ = 0;
  std::vector<std::string> answers_ = {nav_answer(kImgKey, kSubKey)};
  std::int64_t now_ = 1702204169;  // 2023-12-10 18:29 in China
};

TEST_F(WbiSignerCache, KeysKeptForTheChinaDay) {
  WbiSigner signer = make_signer();
  EXPECT_EQ(signer.sign({{"foo", "114"}, {"bar", "514"}, {"zab", "1919810"}}),
            "bar=514&foo=114&wts=1702204169&zab=1919810&w_rid=8f6f2b5b3d485fe1886cec6a0be8c5d4");
  // 19830 seconds after the first signing, still within the same China day: the cached keys serve
  // and no fetch happens.
  now_ = 1702223999;  // 23:59:59 the same day in China
  EXPECT_EQ(signer.mixin_key(), kMixinKey);
  EXPECT_EQ(fetches_, 1);
  // One second later a new day starts, so the keys are fetched again.
  now_ = 1702224000;  // midnight in China (16:00 UTC): a new day
  EXPECT_EQ(signer.mixin_key(), kMixinKey);
  EXPECT_EQ(fetches_, 2);
  // forget_keys drops the cache, so the next mixin_key fetches even within the same day.
  signer.forget_keys();
  EXPECT_EQ(signer.mixin_key(), kMixinKey);
  EXPECT_EQ(fetches_, 3);
}

TEST_F(WbiSignerCache, FailedFetchIsNotKeptAndSignsWithoutDigest) {
  answers_ = {"", nav_answer(kImgKey, kSubKey)};
  WbiSigner signer = make_signer();
  // The first fetch answers empty, so the query is signed without w_rid. That failure is not
  // cached, so mixin_key fetches again and gets the second answer.
  EXPECT_EQ(signer.sign({{"a", "1"}}), "a=1&wts=1702204169");
  EXPECT_EQ(signer.mixin_key(), kMixinKey);
  EXPECT_EQ(fetches_, 2);
}

}  // namespace
}  // namespace pelmora
