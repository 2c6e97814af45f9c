// Adding links one after another, as pelmora-cli add does.
#include "app/add_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/quick_session.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"
#include "ui/settings_form.h"
#include "ui/settings_table.h"

namespace pelmora {
namespace {

class AddLinksTest : public ::testing::Test {
 protected:
  // Each test starts its own sample service and sends the context's requests to it.
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    test::use_service(ctx_, service_.hosts());
  }

  SampleService service_;
  test::TempDir run_;
  AppContext ctx_{run_.str()};
};

TEST_F(AddLinksTest, AddsEveryKindInOrderAndSortsOutTheRest) {
  const std::string favourites = service_.origin() + "/10001/favlist?fid=20003";
  const AddLinksOutcome outcome =
      add_links(ctx_, {std::string(sample::kThreePartBvid), "你好", favourites,
                       std::string(sample::kUnknownBvid), std::string(sample::kOnePartBvid)});
  // Three parts, the folder's One001 and Three1 (its deleted video is passed
  // over), One001.
  EXPECT_EQ(outcome.rows_added, 8);
  // Unrecognised texts are collected but do not stop the links after them.
  EXPECT_EQ(outcome.unrecognised, std::vector<std::string>{"你好"});
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_EQ(outcome.failures[0].what, sample::kUnknownBvid);
  EXPECT_EQ(outcome.failures[0].error_text, "错误代码:-404");
  // The last failure's text ends up in the status title.
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 错误代码:-404");

  ASSERT_EQ(ctx_.download_list.row_count(), 8);
  // Nine tab-separated columns: number, title, part title, resolution, then five columns that are
  // empty for a row only added.
  EXPECT_EQ(download_row_line(ctx_.download_list, 0),
            "1\t样例三P视频：通关实况\t第一集 开始\t1920x1080\t\t\t\t\t");
  // Row index 3 is the folder's first entry, so the folder's rows follow the three parts in link
  // order.
  EXPECT_EQ(download_row_line(ctx_.download_list, 3),
            "4\t样例单P视频\t完整版\t1920x1080\t\t\t\t\t");
  EXPECT_EQ(download_row_line(ctx_.download_list, 7),
            "8\t样例单P视频\t完整版\t1920x1080\t\t\t\t\t");
  EXPECT_EQ(ctx_.task_queue.item_count(), 8);

  // A later call with only an unrecognised text replaces the status title.
  add_links(ctx_, {"not a link"});
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 无法解析链接...");
}

TEST_F(AddLinksTest, UploaderLinksGoThroughTheSecondLinkBox) {
  const std::string page = service_.origin() + "/10010/video?tid=0&page=1&keyword=&order=pubdate";
  const AddLinksOutcome outcome = add_links(ctx_, {page});
  // The page link is copied into the second link box before it is added.
  EXPECT_EQ(setting_text(*find_setting(ctl::kParseLink2), ctx_.settings.get()), page);
  EXPECT_EQ(outcome.rows_added, 5);  // Demo01, Demo02's three parts, Demo03
  EXPECT_TRUE(outcome.failures.empty());
  EXPECT_EQ(ctx_.status_line.status_title(), "Pelmora - 整页添加完成");
}

TEST(DownloadRowLine, KeepsOneRowOnOneLine) {
  DownloadList list;
  list.append_row();
  list.set_cell(0, kColumnTitle, "a\tb\r\nc");
  list.set_cell(0, kColumnStatus, "完成");
  // Tab, CR and LF each become one space, so "a\tb\r\nc" gives "a b  c". The number cell was never
  // set, so the line starts with a tab.
  EXPECT_EQ(download_row_line(list, 0), "\ta b  c\t\t\t\t\t\t\t完成");
}

}  // namespace
}  // namespace pelmora
