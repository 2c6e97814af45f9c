/*
 * Tests how a link is reduced to a subscription key and default name, how a list of subscriptions
 * is added to and taken from, and how it is saved to and loaded from a JSON file. Keys decide when
 * two links name the same listing. add_subscription refuses a second subscription with the same
 * key or the same name. load_subscriptions reports an error for a file it cannot read instead of
 * returning an empty list.
 */
#include "app/subscriptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

const std::string kSpace = "https://space.bilibili.com/";

// A favourites key depends only on the folder id, so the user number and extra query parts do not
// matter. A space's video page gets a key of its own but shares the uploader's default name.
TEST(Subscriptions, KeysNameTheListingWhateverTheSpelling) {
  const ServiceHosts hosts;
  struct Case {
    std::string link;
    std::string key;
    std::string name;
  };
  const std::vector<Case> cases = {
      {kSpace + "208259/favlist?fid=1052622027", "favourites:1052622027", "收藏夹 1052622027"},
      {kSpace + "208259/favlist?fid=1052622027&ftype=create", "favourites:1052622027",
       "收藏夹 1052622027"},
      {kSpace + "208259", "uploader:208259", "UP主 208259"},
      {kSpace + "208259?spm_id_from=333.999", "uploader:208259", "UP主 208259"},
      {kSpace + "208259/video", "uploader-page:208259:0:1:pubdate:", "UP主 208259"},
      {"https://www.bilibili.com/video/BV1xx411c7mD", "", ""},
      {"not a link", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const LinkClassification link = classify_link(c.link, hosts);
    EXPECT_EQ(subscription_key(link, hosts), c.key);
    EXPECT_EQ(default_subscription_name(link, hosts), c.name);
  }
}

TEST(Subscriptions, AddRefusesSecondSubscriptionOfAListingOrANameAndRemoveTakesEither) {
  const ServiceHosts hosts;
  std::vector<Subscription> list;
  // With no name given, the default name "收藏夹 77" is taken. The third add below collides with it.
  EXPECT_EQ(add_subscription(list, kSpace + "208259/favlist?fid=77", "", hosts),
            SubscribeOutcome::kAdded);
  EXPECT_EQ(add_subscription(list, kSpace + "1/favlist?fid=77&ftype=create", "other", hosts),
            SubscribeOutcome::kSameListing);
  EXPECT_EQ(add_subscription(list, kSpace + "208259", "收藏夹 77", hosts),
            SubscribeOutcome::kSameName);
  EXPECT_EQ(add_subscription(list, "https://www.bilibili.com/video/BV1xx411c7mD", "", hosts),
            SubscribeOutcome::kNotAListing);
  EXPECT_EQ(add_subscription(list, kSpace + "208259", "追更", hosts), SubscribeOutcome::kAdded);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "收藏夹 77");
  EXPECT_EQ(list[1].name, "追更");

  EXPECT_FALSE(remove_subscription(list, "nothing", hosts));
  // Removal matches by link, however it is spelt, as well as by name.
  EXPECT_TRUE(remove_subscription(list, kSpace + "208259?spm_id_from=1", hosts));
  EXPECT_TRUE(remove_subscription(list, "收藏夹 77", hosts));
  EXPECT_TRUE(list.empty());
}

TEST(Subscriptions, FileRoundTripAndABrokenFileIsNeverTakenForAnEmptyList) {
  test::TempDir dir;
  const std::string path = dir / "配置/订阅.json";
  // A missing file is not an error and loads as an empty list.
  EXPECT_TRUE(load_subscriptions(path).error.empty());  // missing: an empty list
  EXPECT_TRUE(load_subscriptions(path).subscriptions.empty());

  const std::vector<Subscription> list = {{"追更 \"引号\"", kSpace + "1/favlist?fid=2"},
                                          {"UP", kSpace + "3"}};
  // Saving creates the missing 配置 folder. The name with quotes checks escaping on the round trip.
  ASSERT_TRUE(save_subscriptions(path, list));  // makes the folder
  const SubscriptionsLoad loaded = load_subscriptions(path);
  EXPECT_TRUE(loaded.error.empty());
  ASSERT_EQ(loaded.subscriptions.size(), 2u);
  EXPECT_EQ(loaded.subscriptions[0].name, list[0].name);
  EXPECT_EQ(loaded.subscriptions[1].link, list[1].link);

  // A truncated document, the wrong top-level shapes and stray bytes each give an error and no
  // subscriptions.
  for (const std::string broken : {"{\"subscriptions\": [", "[]", "{}", "\xff\xfe"}) {
    test::write_file(path, broken);
    const SubscriptionsLoad load = load_subscriptions(path);
    EXPECT_FALSE(load.error.empty()) << broken;
    EXPECT_TRUE(load.subscriptions.empty());
  }
}

}  // namespace
}  // namespace pelmora
