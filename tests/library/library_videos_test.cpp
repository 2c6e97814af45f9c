#include "library/library_videos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

std::string series_nfo(const std::string& bvid) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tvshow>\r\n"
         "  <uniqueid type=\"bilibili\" default=\"true\">" +
         bvid + "</uniqueid>\r\n</tvshow>\r\n";
}

const std::string kEpisodeNfo =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<episodedetails>\r\n</episodedetails>\r\n";

void make_series(const std::string& folder, const std::string& bvid) {
  std::filesystem::create_directories(folder);
  test::write_file(folder + "/tvshow.nfo", series_nfo(bvid));
}

TEST(LibraryVideos, AVideoIsCompleteWhenEveryEpisodeNfoHasItsFile) {
  test::TempDir dir;
  const std::string root = dir / "下载";
  // Two parts in place, one as Matroska; nested as grouping by partition and uploader does.
  const std::string done = root + "/日常/某UP主/完整";
  make_series(done, "BV1aaaaaaaaa");
  test::write_file(done + "/第一集S1E1.nfo", kEpisodeNfo);
  test::write_file(done + "/第一集S1E1.mp4", "x");
  test::write_file(done + "/第二集S1E2.nfo", kEpisodeNfo);
  test::write_file(done + "/第二集S1E2.mkv", "x");
  test::write_file(done + "/第二集S1E2.ass", "x");
  // The second part has only its .part and its tracks.
  const std::string half = root + "/一半";
  make_series(half, "BV1bbbbbbbbb");
  test::write_file(half + "/aS1E1.nfo", kEpisodeNfo);
  test::write_file(half + "/aS1E1.mp4", "x");
  test::write_file(half + "/bS1E2.nfo", kEpisodeNfo);
  test::write_file(half + "/bS1E2.mp4.part", "x");
  test::write_file(half + "/bS1E2.video.m4s", "x");
  // Laid out, nothing downloaded; and a folder whose only nfo is the series one.
  const std::string none = root + "/未下载";
  make_series(none, "BV1ccccccccc");
  test::write_file(none + "/aS1E1.nfo", kEpisodeNfo);
  make_series(root + "/空", "BV1ddddddddd");
  // Not ours: no id, and a tvshow.nfo that is no XML.
  std::filesystem::create_directories(root + "/别的");
  test::write_file(root + "/别的/tvshow.nfo", "<tvshow><title>x</title></tvshow>");
  std::filesystem::create_directories(root + "/坏");
  test::write_file(root + "/坏/tvshow.nfo", "\x01\x02");

  const std::map<std::string, LibraryVideo> videos = find_library_videos(root);
  ASSERT_EQ(videos.size(), 4u);
  EXPECT_TRUE(videos.at("BV1aaaaaaaaa").complete);
  EXPECT_EQ(videos.at("BV1aaaaaaaaa").folder, done);
  EXPECT_FALSE(videos.at("BV1bbbbbbbbb").complete);
  EXPECT_FALSE(videos.at("BV1ccccccccc").complete);
  EXPECT_FALSE(videos.at("BV1ddddddddd").complete);

  // A second folder of one video: the complete one is the one that counts.
  const std::string copy = root + "/a副本";
  make_series(copy, "BV1bbbbbbbbb");
  test::write_file(copy + "/xS1E1.nfo", kEpisodeNfo);
  test::write_file(copy + "/xS1E1.mp4", "x");
  EXPECT_TRUE(find_library_videos(root).at("BV1bbbbbbbbb").complete);

  EXPECT_TRUE(find_library_videos(dir / "missing").empty());
}

}  // namespace
}  // namespace pelmora
