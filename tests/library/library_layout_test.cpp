// Every name the library layout gives, pinned byte for byte: the series
// folder and its files, and for a few parts (a plain name, a season-episode
// pattern in the part name, a long CJK name that is cut) each file beside
// the episode and each working file of its transfers and join.
#include "library/library_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "library/library_names.h"

namespace pelmora {
namespace {

constexpr std::string_view kFolder = "/库/教程一";

struct Name {
  std::string what;
  std::string given;
  std::string expected;
};

void expect_names(const std::vector<Name>& names) {
  for (const Name& name : names) EXPECT_EQ(name.given, name.expected) << name.what;
}

// Every file of one episode whose stem is `stem`, beside what `files` gives.
std::vector<Name> episode_names(const EpisodeFiles& files, const std::string& stem) {
  const std::string at = std::string(kFolder) + "/" + stem;
  const std::string mp4 = files.episode_file(EpisodeContainer::kMp4);
  const std::string mkv = files.episode_file(EpisodeContainer::kMatroska);
  return {
      {"stem path", files.stem_path(), at},
      {"mp4", mp4, at + ".mp4"},
      {"mkv", mkv, at + ".mkv"},
      {"default container", files.episode_file(), at + ".mp4"},
      {"nfo", files.nfo(), at + ".nfo"},
      {"ass", files.ass(), at + ".ass"},
      {"xml", files.xml(), at + ".xml"},
      {"srt", files.srt("zh-CN"), at + ".zh-CN.srt"},
      {"ai srt", files.srt("zh-CN", SubtitleOrigin::kAi), at + ".zh-CN.ai.srt"},
      {"thumb", files.thumb(), at + "-thumb.jpg"},
      {"video track", files.video_track(), at + ".video.m4s"},
      {"audio track", files.audio_track(), at + ".audio.m4s"},
      {"part of mp4", part_path_for(mp4), at + ".mp4.part"},
      {"resume of mp4", resume_record_path_for(mp4), at + ".mp4.part.resume"},
      {"part of video track", part_path_for(files.video_track()), at + ".video.m4s.part"},
      {"resume of audio track", resume_record_path_for(files.audio_track()),
       at + ".audio.m4s.part.resume"},
      {"joining of mp4", joining_path_for(mp4), at + ".mp4.joining"},
      {"joining of mkv", joining_path_for(mkv), at + ".mkv.joining"},
  };
}

TEST(LibraryLayout, PerVideoNamesEveryFileOfEachPart) {
  const PerVideoLayout layout;
  const VideoNaming video{.title = "教程(1)", .bvid = "BV1xx411c7mD"};
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "长";  // 300 bytes
  // Cut to 251 bytes with the "S1E12": 82 whole characters (246 bytes).
  std::string long_stem;
  for (int i = 0; i < 82; ++i) long_stem += "长";
  long_stem += "S1E12";

  struct Part {
    PartNaming part;
    std::string stem;
    std::vector<std::string> earlier;  // the stems earlier versions gave
  };
  const std::vector<Part> parts = {
      {{.name = "P1", .number = 1}, "P1S1E1", {}},
      {{.name = "a:b?c", .number = 2}, "abcS1E2", {}},
      {{.name = "PS5E3测评", .number = 4}, "PS 5E3测评S1E4", {"PS5E3测评S1E4"}},
      {{.name = long_name, .number = 12}, long_stem, {}},
  };
  for (const Part& p : parts) {
    SCOPED_TRACE(p.stem);
    const std::string stem = layout.episode_stem(video, p.part);
    EXPECT_EQ(stem, p.stem);
    EXPECT_LE(stem.size() + LibraryLayout::kStemSuffixReserve, kNameByteLimit);
    EXPECT_EQ(layout.earlier_episode_stems(video, p.part), p.earlier);
    const EpisodeFiles files = layout.episode_files(kFolder, video, p.part);
    expect_names(episode_names(files, p.stem));
    // What earlier versions named beside the episode, in the rename's order.
    const std::string at = std::string(kFolder) + "/" + p.stem;
    EXPECT_EQ(files.renamed_files(),
              (std::array<std::string, 4>{at + ".mp4", at + ".nfo", at + ".ass", at + ".xml"}));
  }
  EXPECT_EQ(long_stem.size(), 251u);
}

TEST(LibraryLayout, PerVideoSeriesFolderAndItsFiles) {
  const PerVideoLayout layout;
  std::string long_title;
  for (int i = 0; i < 100; ++i) long_title += "长";
  std::string cut;
  for (int i = 0; i < 85; ++i) cut += "长";  // 255 bytes
  std::string cut_with_id;
  for (int i = 0; i < 80; ++i) cut_with_id += "长";  // 240 bytes, then 15 of the id
  expect_names({
      {"folder", layout.series_folder_name({"教程(1)", "BV1xx411c7mD"}), "教程一"},
      {"folder with id", layout.series_folder_name_with_id({"教程(1)", "BV1xx411c7mD"}),
       "教程一 [BV1xx411c7mD]"},
      {"empty title", layout.series_folder_name({"?\?//..", "BV1PelEmpty1"}), "BV1PelEmpty1"},
      {"empty title with id", layout.series_folder_name_with_id({"?\?//..", "BV1PelEmpty1"}),
       "BV1PelEmpty1 [BV1PelEmpty1]"},
      {"long folder", layout.series_folder_name({long_title, "BV1x"}), cut},
      {"long folder with id", layout.series_folder_name_with_id({long_title, "BV1xx411c7mD"}),
       cut_with_id + " [BV1xx411c7mD]"},
      {"series nfo", series_nfo_path("/库/教程一"), "/库/教程一/tvshow.nfo"},
      {"fanart", fanart_path("/库/教程一"), "/库/教程一/fanart.jpg"},
      {"poster", poster_path("/库/教程一"), "/库/教程一/poster.jpg"},
      {"group", LibraryLayout::group_folder_name("生活/日常"), "生活日常"},
      {"empty group", LibraryLayout::group_folder_name("//"), ""},
  });
  EXPECT_EQ(&per_video_layout(), &per_video_layout());
  EXPECT_NE(dynamic_cast<const PerVideoLayout*>(&per_video_layout()), nullptr);
}

TEST(LibraryLayout, EpisodeFoundFromItsFiles) {
  // From the episode file or the .nfo: the last extension goes, as
  // std::filesystem counts one.
  EXPECT_EQ(EpisodeFiles::of_file("/a/b.S1E1.mp4").stem_path(), "/a/b.S1E1");
  EXPECT_EQ(EpisodeFiles::of_file("/a/bS1E1.mkv").nfo(), "/a/bS1E1.nfo");
  EXPECT_EQ(EpisodeFiles::of_file("/a.b/c").stem_path(), "/a.b/c");
  EXPECT_EQ(EpisodeFiles::of_file("/a/.nfo").stem_path(), "/a/.nfo");
  EXPECT_EQ(EpisodeFiles::of_file("rel.mp4").stem_path(), "rel");
  // From the subtitle, as the refresh walk finds it (any letter case).
  ASSERT_TRUE(EpisodeFiles::of_sibling("/a/bS1E1.ass", kAssSuffix));
  EXPECT_EQ(EpisodeFiles::of_sibling("/a/bS1E1.ass", kAssSuffix)->xml(), "/a/bS1E1.xml");
  EXPECT_EQ(EpisodeFiles::of_sibling("/a/bS1E1.ASS", kAssSuffix)->xml(), "/a/bS1E1.xml");
  EXPECT_FALSE(EpisodeFiles::of_sibling("/a/bS1E1.txt", kAssSuffix));
  EXPECT_FALSE(EpisodeFiles::of_sibling("ss", kAssSuffix));
  EXPECT_EQ(EpisodeFiles::in_folder("/a", "b"), EpisodeFiles("/a/b"));
}

TEST(LibraryLayout, SubtitleLanguageStaysOneToken) {
  const EpisodeFiles files("/a/b");
  EXPECT_EQ(files.srt("en-US"), "/a/b.en-US.srt");
  EXPECT_EQ(files.srt("ai-zh", SubtitleOrigin::kAi), "/a/b.ai-zh.ai.srt");
  EXPECT_EQ(files.srt("../zh/CN"), "/a/b.zhCN.srt");
  EXPECT_EQ(files.srt("中文"), "/a/b.und.srt");
  EXPECT_EQ(files.srt(""), "/a/b.und.srt");
}

// A second layout is one more class: what it does not name itself comes
// from the base (files, working files, the stem's reserve).
class OneShowLayout final : public LibraryLayout {
 public:
  std::string series_folder_name(const VideoNaming&) const override { return "合集"; }
  std::string series_folder_name_with_id(const VideoNaming&) const override { return "合集 [1]"; }
  std::string episode_stem(const VideoNaming& video, const PartNaming& part) const override {
    return fit_stem(video.title, " S01E" + std::to_string(part.number));
  }
};

TEST(LibraryLayout, AnotherLayoutKeepsTheSharedNames) {
  const OneShowLayout layout;
  const VideoNaming video{.title = "视频", .bvid = "BV1x"};
  const EpisodeFiles files = layout.episode_files("/库/合集", video, {.name = "P1", .number = 3});
  EXPECT_EQ(files.episode_file(), "/库/合集/视频 S01E3.mp4");
  EXPECT_EQ(files.video_track(), "/库/合集/视频 S01E3.video.m4s");
  EXPECT_TRUE(layout.earlier_episode_stems(video, {.name = "P1", .number = 3}).empty());
  std::string long_title(300, 'x');
  EXPECT_EQ(layout.episode_stem({.title = long_title}, {.number = 3}).size(),
            kNameByteLimit - LibraryLayout::kStemSuffixReserve);
}

}  // namespace
}  // namespace pelmora
