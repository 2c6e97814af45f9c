// The 订阅 page's edits of 配置/订阅.json and its view of the last rounds.
#include "app/subscription_edits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

// Favourites links are built on this space address.
const std::string kSpace = "https://space.bilibili.com/";
const std::string kFolder = kSpace + "208259/favlist?fid=77";

// Each test gets a fresh temporary run folder as the context, so the config folder starts empty.
class SubscriptionEditsTest : public ::testing::Test {
 protected:
  test::TempDir run_;
  AppContext ctx_{run_.str()};
};

// The cases run in order and depend on each other. The second is refused for the same favourites
// id 77, although its user and query differ. The third is refused for the default name the first
// one received.
TEST_F(SubscriptionEditsTest, AddsSaveAndRefusalsSayWhy) {
  const struct {
    std::string link;
    std::string name;
    bool changed;
    std::string message;
  } cases[] = {
      {kFolder, "", true, "已订阅: 收藏夹 77"},
      {kSpace + "1/favlist?fid=77&ftype=create", "另一个", false,
       "已经订阅过: " + kSpace + "1/favlist?fid=77&ftype=create"},
      {kSpace + "208259", "收藏夹 77", false, "已有同名订阅，请另起一个名字"},
      {"BV1xx411c7mD", "", false,
       "不是可订阅的链接（收藏夹、UP主、合集、列表或稍后再看）: BV1xx411c7mD"},
      {kSpace + "208259", "追更", true, "已订阅: 追更"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const SubscriptionEdit edit = subscribe(ctx_, c.link, c.name);
    EXPECT_EQ(edit.changed, c.changed);
    EXPECT_EQ(edit.message, c.message);
  }
  // Only the two accepted subscriptions are saved, in the order they were added.
  const SubscriptionsLoad saved = load_subscriptions(subscriptions_path(ctx_));
  ASSERT_EQ(saved.subscriptions.size(), 2u);
  EXPECT_EQ(saved.subscriptions[0].link, kFolder);
  EXPECT_EQ(saved.subscriptions[1].name, "追更");

  // Removing an unknown name changes nothing and names what was asked for.
  EXPECT_EQ(unsubscribe(ctx_, "没有").message, "没有这个订阅: 没有");
  const SubscriptionEdit removed = unsubscribe(ctx_, "收藏夹 77");
  EXPECT_TRUE(removed.changed);
  EXPECT_EQ(removed.message, "已取消订阅: 收藏夹 77");
  ASSERT_EQ(load_subscriptions(subscriptions_path(ctx_)).subscriptions.size(), 1u);
}

// The file is cut off in the middle, so it cannot be parsed.
TEST_F(SubscriptionEditsTest, ListThatCannotBeReadIsNeverWrittenOver) {
  std::filesystem::create_directories(config_dir(ctx_));
  const std::string broken = "[{\"name\": \"手写\", \"link\": ";
  test::write_file(subscriptions_path(ctx_), broken);
  const std::string error = load_subscriptions(subscriptions_path(ctx_)).error;
  ASSERT_FALSE(error.empty());

  // Adding and removing both refuse and return the load error itself, so the user sees why.
  const SubscriptionEdit added = subscribe(ctx_, kFolder, "");
  EXPECT_FALSE(added.changed);
  EXPECT_EQ(added.message, error);
  const SubscriptionEdit removed = unsubscribe(ctx_, "手写");
  EXPECT_FALSE(removed.changed);
  EXPECT_EQ(removed.message, error);
  const SubscriptionLines lines = read_subscription_lines(ctx_);
  EXPECT_EQ(lines.error, error);
  EXPECT_TRUE(lines.lines.empty());
  // The broken bytes are still on disk unchanged after every call above.
  EXPECT_EQ(test::read_file(subscriptions_path(ctx_)), broken);
}

TEST_F(SubscriptionEditsTest, LinesHaveTheLastRoundOnceTheIndexHasOne) {
  ASSERT_TRUE(subscribe(ctx_, kFolder, "").changed);
  ASSERT_TRUE(subscribe(ctx_, kSpace + "208259", "").changed);
  const std::string index_path = config_dir(ctx_) + "/" + std::string(kSyncIndexFileName);

  // Before any round is recorded, no line has a last round.
  SubscriptionLines lines = read_subscription_lines(ctx_);
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_FALSE(lines.lines[0].last);
  // Reading makes no index: its absence tells the rounds to build one.
  EXPECT_FALSE(std::filesystem::exists(index_path));

  {
    std::string error;
    std::unique_ptr<SyncIndex> index = SyncIndex::open(index_path, &error);
    ASSERT_TRUE(index) << error;
    RoundRecord record;
    // This key is the one an uploader link maps to, so it matches the second subscription only.
    record.key = "uploader:208259";
    record.finished = 1700000000;
    record.listed = 30;
    record.fresh = 2;
    record.added = 1;
    record.failed = 1;
    ASSERT_TRUE(index->record_round(record));
  }
  lines = read_subscription_lines(ctx_);
  ASSERT_EQ(lines.lines.size(), 2u);
  EXPECT_FALSE(lines.lines[0].last);
  // Only the second line gets the round, and its counts are read back from the index.
  ASSERT_TRUE(lines.lines[1].last);
  EXPECT_EQ(lines.lines[1].subscription.name, "UP主 208259");
  EXPECT_EQ(lines.lines[1].last->listed, 30);
  EXPECT_EQ(lines.lines[1].last->failed, 1);
}

}  // namespace
}  // namespace pelmora
