// Adding links one after another, as pelmora-cli add does.
#include "app/add_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

class AddLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    ctx_.hosts = {service_.origin(), service_.origin(), service_.origin(), service_.origin()};
  }

  SampleService service_;
  test::TempDir run_;
  AppContext ctx_{run_.str()};
};

TEST_F(AddLinksTest, AddsSingleVideosInOrderAndSortsOutTheRest) {
  const std::string favourites = service_.origin() + "/10001/favlist?fid=20003";
  const AddLinksOutcome outcome =
      add_links(ctx_, {std::string(sample::kThreePartBvid), "你好", favourites,
                       std::string(sample::kUnknownBvid), std::string(sample::kOnePartBvid)});
  EXPECT_EQ(outcome.rows_added, 4);
  EXPECT_EQ(outcome.unrecognised, std::vector<std::string>{"你好"});
  EXPECT_EQ(outcome.unsupported, std::vector<std::string>{favourites});
  EXPECT_EQ(outcome.errors, std::vector<std::string>{"错误代码:-404"});
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 错误代码:-404");

  ASSERT_EQ(ctx_.download_list.row_count(), 4);
  EXPECT_EQ(download_row_line(ctx_.download_list, 0),
            "1\t样例三P视频：通关实况\t第一集 开始\t1920x1080\t\t\t\t\t");
  EXPECT_EQ(download_row_line(ctx_.download_list, 3),
            "4\t样例单P视频\t完整版\t1920x1080\t\t\t\t\t");
  EXPECT_EQ(ctx_.task_queue.item_count(), 4);

  add_links(ctx_, {"not a link"});
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 无法解析链接...");
}

TEST(DownloadRowLine, KeepsOneRowOnOneLine) {
  DownloadList list;
  list.append_row();
  list.set_cell(0, kColumnTitle, "a\tb\r\nc");
  list.set_cell(0, kColumnStatus, "完成");
  EXPECT_EQ(download_row_line(list, 0), "\ta b  c\t\t\t\t\t\t\t完成");
}

}  // namespace
}  // namespace pelmora
