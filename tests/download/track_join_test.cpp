#include "download/track_join.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "download/media_probe.h"
#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

std::string dash(const std::string& name) {
  return std::string(PELMORA_SAMPLE_DATA_DIR) + "/dash/" + name;
}

std::string fixture(const std::string& name) {
  return std::string(PELMORA_SOURCE_DIR) + "/tests/download/data/" + name;
}

uint32_t be32(std::string_view bytes, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

struct Box {
  std::string type;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// The boxes directly inside `bytes` (32-bit sizes; enough for these files).
std::vector<Box> boxes_in(std::string_view bytes, std::size_t base = 0) {
  std::vector<Box> boxes;
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    const std::size_t size = be32(bytes, at);
    if (size < 8 || at + size > bytes.size())
      break;
    boxes.push_back({std::string(bytes.substr(at + 4, 4)), base + at, size});
    at += size;
  }
  return boxes;
}

// The bodies of every box at that path below `bytes`, e.g. {"moov", "trak"}.
std::vector<std::string_view> find_boxes(std::string_view bytes,
                                         const std::vector<std::string>& path) {
  std::vector<std::string_view> found;
  for (const Box& box : boxes_in(bytes)) {
    if (box.type != path[0])
      continue;
    const std::string_view body = bytes.substr(box.offset + 8, box.size - 8);
    if (path.size() == 1) {
      found.push_back(body);
    } else {
      for (std::string_view inner :
           find_boxes(body, std::vector<std::string>(path.begin() + 1, path.end())))
        found.push_back(inner);
    }
  }
  return found;
}

// Every file below `dir` with its size and a hash of its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file())
      continue;
    const std::string bytes = read_file(entry.path().string());
    files[fs::relative(entry.path(), dir).string()] =
        std::to_string(bytes.size()) + " bytes, hash " +
        std::to_string(std::hash<std::string>{}(bytes));
  }
  return files;
}

struct JoinCase {
  std::string name;
  std::string video;
  std::string audio;  // empty: video only
  std::string video_codec;
  int width, height;
  double frame_rate;
  std::string audio_codec;  // empty: no audio stream
  // Empty when either is right: FFmpeg 5 keeps FLAC out of MP4, later ones let it in.
  std::optional<EpisodeContainer> container;
};

// What the episode must be: the one video and audio stream of the tracks, as
// long as they are, the MP4 index before the data and both tracks' chunks
// spread over the whole data (interleaved by time, not one track after the other).
void check_episode(const JoinCase& c, const std::string& path, EpisodeContainer container) {
  const MediaInfo info = probe_media(path);
  ASSERT_TRUE(info.ok) << info.error;
  const bool mp4 = container == EpisodeContainer::kMp4;
  EXPECT_NE(info.format.find(mp4 ? "mp4" : "matroska"), std::string::npos) << info.format;
  ASSERT_EQ(info.count(StreamKind::kVideo), 1);
  ASSERT_EQ(info.count(StreamKind::kAudio), c.audio_codec.empty() ? 0 : 1);
  ASSERT_EQ(info.streams.size(), c.audio_codec.empty() ? 1u : 2u);
  for (const MediaStream& stream : info.streams) {
    if (stream.kind == StreamKind::kVideo) {
      EXPECT_EQ(stream.codec, c.video_codec);
      EXPECT_EQ(stream.width, c.width);
      EXPECT_EQ(stream.height, c.height);
      EXPECT_NEAR(stream.frame_rate, c.frame_rate, 0.05);  // Matroska keeps milliseconds
    } else {
      EXPECT_EQ(stream.codec, c.audio_codec);
    }
  }
  // The video tracks start two frames late (B-frames); that delay is kept.
  EXPECT_NEAR(info.duration_seconds, 2.0, 2.5 / c.frame_rate);
  if (!mp4)
    return;

  const std::string bytes = read_file(path);
  std::vector<std::string> order;
  std::size_t mdat_begin = 0, mdat_end = 0;
  for (const Box& box : boxes_in(bytes)) {
    order.push_back(box.type);
    if (box.type == "mdat") {
      mdat_begin = box.offset;
      mdat_end = box.offset + box.size;
    }
  }
  const auto at = [&](const char* type) { return std::find(order.begin(), order.end(), type); };
  ASSERT_NE(at("moov"), order.end());
  ASSERT_NE(at("mdat"), order.end());
  EXPECT_LT(at("moov"), at("mdat")) << "the index must come before the media data";

  // stco: version and flags, entry count, then each chunk's file offset. A
  // track alone is one chunk.
  const auto offsets = find_boxes(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stco"});
  ASSERT_EQ(offsets.size(), info.streams.size());
  const std::size_t quarter = (mdat_end - mdat_begin) / 4;
  for (std::size_t i = 0; offsets.size() > 1 && i < offsets.size(); ++i) {
    const uint32_t count = be32(offsets[i], 4);
    ASSERT_GT(count, 1u);
    EXPECT_LT(be32(offsets[i], 8), mdat_begin + quarter);
    EXPECT_GT(be32(offsets[i], 8 + 4 * (count - 1)), mdat_end - quarter);
  }
  if (c.video_codec == "hevc") {
    // stsd: version and flags, entry count, then the entry's size and type.
    const auto entries = find_boxes(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stsd"});
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].substr(12, 4), "hvc1") << "Apple and TV clients play HEVC as hvc1 only";
  }
}

TEST(TrackJoin, JoinsTracksIntoTheContainerTheyNeed) {
  const std::vector<JoinCase> cases = {
      {"avc+aac", dash("80-avc.m4s"), dash("30280.m4s"), "h264", 1920, 1080, 30, "aac",
       EpisodeContainer::kMp4},
      {"hevc+aac", dash("64-hevc.m4s"), dash("30216.m4s"), "hevc", 1280, 720, 30, "aac",
       EpisodeContainer::kMp4},
      {"av1+aac", dash("80-av1.m4s"), dash("30232.m4s"), "av1", 1920, 1080, 30, "aac",
       EpisodeContainer::kMp4},
      {"avc60+aac", dash("116-avc.m4s"), dash("30280.m4s"), "h264", 1920, 1080, 60, "aac",
       EpisodeContainer::kMp4},
      {"avc alone", dash("16-avc.m4s"), "", "h264", 640, 360, 30, "", EpisodeContainer::kMp4},
      // No sample count in the file, and its duration understates it.
      {"avc in Matroska+aac", fixture("short-avc.mkv"), dash("30216.m4s"), "h264", 640, 360, 30,
       "aac", EpisodeContainer::kMp4},
      {"avc+pcm", dash("32-avc.m4s"), fixture("pcm.wav"), "h264", 852, 480, 30, "pcm_u8",
       EpisodeContainer::kMatroska},
      {"hevc+flac", dash("32-hevc.m4s"), fixture("flac.m4s"), "hevc", 852, 480, 30, "flac",
       std::nullopt},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const ContainerChoice choice = choose_container(c.video, c.audio);
    ASSERT_TRUE(choice.ok) << choice.error;
    if (c.container) {
      EXPECT_EQ(choice.container, *c.container);
    }
    const std::string output =
        dir / ("episode" + std::string(container_extension(choice.container)));
    const std::string video_bytes = read_file(c.video);
    const std::string audio_bytes = c.audio.empty() ? "" : read_file(c.audio);

    const TrackJoinResult result = join_tracks(c.video, c.audio, output);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.kind, JoinError::kNone);
    EXPECT_EQ(result.container, choice.container);
    EXPECT_EQ(result.bytes, static_cast<int64_t>(fs::file_size(output)));
    check_episode(c, output, result.container);

    EXPECT_EQ(snapshot(dir.path()).size(), 1u) << "only the episode, no temporary file";
    EXPECT_EQ(read_file(c.video), video_bytes);
    if (!c.audio.empty()) {
      EXPECT_EQ(read_file(c.audio), audio_bytes);
    }
  }
}

TEST(TrackJoin, ReplacesAnEarlierOutput) {
  TempDir dir;
  const std::string output = dir / "episode.mp4";
  write_file(output, "an earlier, broken episode");
  const TrackJoinResult result = join_tracks(dash("16-avc.m4s"), dash("30216.m4s"), output);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(probe_media(output).ok);
}

// Keeps the files of the process below `bytes` while it lives, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);  // write() then fails with EFBIG
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

struct Paths {
  const TempDir& dir;
  std::string video;
  std::string audio;
  std::string output;
};

struct FailCase {
  std::string name;
  std::function<void(Paths&)> setup;
  JoinError kind;
  int cancel_after = -1;         // packets before the cancel function says stop
  bool limit_file_size = false;  // writes beyond 16 KiB fail
  bool hold_output = false;      // another join holds "<output>.joining"
};

// Puts in place of a track a copy of its first keep(bytes) bytes.
std::function<void(Paths&)> cut(bool video,
                                const std::function<std::size_t(const std::string&)>& keep) {
  return [video, keep](Paths& p) {
    std::string& track = video ? p.video : p.audio;
    const std::string bytes = read_file(track);
    track = p.dir / (video ? "cut-video.m4s" : "cut-audio.m4s");
    write_file(track, bytes.substr(0, keep(bytes)));
  };
}

// Whatever fails, the folder stays as it was: the tracks, an existing episode
// under the output name, and no temporary file beside them. FFmpeg's
// complaints go into the reason, not to standard error.
TEST(TrackJoin, FailuresLeaveEverythingAsItWas) {
  const std::vector<FailCase> cases = {
      {"video missing", [](Paths& p) { p.video = p.dir / "none.m4s"; }, JoinError::kOpenTrack},
      {"audio missing", [](Paths& p) { p.audio = p.dir / "none.m4s"; }, JoinError::kOpenTrack},
      {"video is a web page",
       [](Paths& p) {
         p.video = p.dir / "page.m4s";
         write_file(p.video, "<html>403 Forbidden</html>");
       },
       JoinError::kOpenTrack},
      {"video cut in its media data", cut(true, [](auto& b) { return b.size() / 2; }),
       JoinError::kBadTrack},
      {"video cut by one byte", cut(true, [](auto& b) { return b.size() - 1; }),
       JoinError::kBadTrack},
      {"audio cut in its media data", cut(false, [](auto& b) { return b.size() * 2 / 3; }),
       JoinError::kBadTrack},
      {"video cut between fragments, its sidx telling the length",
       [](Paths& p) {
         p.video = fixture("sidx-avc.m4s");
         cut(true, [](auto& b) { return b.rfind("moof") - 4; })(p);
       },
       JoinError::kBadTrack},
      {"audio track in place of the video", [](Paths& p) { p.video = p.audio; },
       JoinError::kBadTrack},
      {"canceled", [](Paths&) {}, JoinError::kCanceled, 20},
      {"disk full", [](Paths&) {}, JoinError::kWrite, -1, true},
      {"another join writes the output", [](Paths&) {}, JoinError::kBusy, -1, false, true},
      {"output is the video track", [](Paths& p) { p.output = p.video; }, JoinError::kWrite},
      {"output folder missing", [](Paths& p) { p.output = p.dir / "gone/episode.mp4"; },
       JoinError::kWrite},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Paths paths{dir, dir / "video.m4s", dir / "audio.m4s", dir / "episode.mp4"};
    fs::copy_file(dash("80-avc.m4s"), paths.video);
    fs::copy_file(dash("30280.m4s"), paths.audio);
    write_file(paths.output, "the episode of an earlier run");
    c.setup(paths);
    int lock_fd = -1;
    if (c.hold_output) {
      lock_fd = ::open((paths.output + ".joining").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_EQ(::flock(lock_fd, LOCK_EX | LOCK_NB), 0);
    }
    const auto before = snapshot(dir.path());

    TrackJoinOptions options;
    int packets = 0;
    if (c.cancel_after >= 0)
      options.cancel = [&] { return ++packets > c.cancel_after; };
    TrackJoinResult result;
    {
      std::optional<FileSizeLimit> limit;
      if (c.limit_file_size)
        limit.emplace(16 << 10);
      testing::internal::CaptureStderr();
      result = join_tracks(paths.video, paths.audio, paths.output, options);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "FFmpeg's log stays off stderr";
    if (lock_fd >= 0)
      ::close(lock_fd);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.kind, c.kind) << result.error;
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

TEST(TrackJoin, ChoiceOfMissingTracksFails) {
  const ContainerChoice choice = choose_container(dash("80-avc.m4s"), "/nonexistent/a.m4s");
  EXPECT_FALSE(choice.ok);
  EXPECT_EQ(choice.kind, JoinError::kOpenTrack);
  EXPECT_NE(choice.error.find("audio"), std::string::npos) << choice.error;
}

// Tasks join on their own threads: different episodes at once all come out
// whole, and joins racing for one output leave one whole episode, each
// either done or told the output is busy.
TEST(TrackJoin, JoinsOnSeveralThreadsAtOnce) {
  TempDir dir;
  const std::vector<std::string> videos = {"80-avc.m4s", "64-hevc.m4s", "80-av1.m4s", "32-avc.m4s"};
  std::vector<TrackJoinResult> own(videos.size());
  std::vector<TrackJoinResult> shared(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < videos.size(); ++i) {
    threads.emplace_back([&, i] {
      own[i] = join_tracks(dash(videos[i]), dash("30232.m4s"), dir / (videos[i] + ".mp4"));
    });
  }
  for (std::size_t i = 0; i < shared.size(); ++i) {
    threads.emplace_back([&, i] {
      shared[i] = join_tracks(dash("64-avc.m4s"), dash("30216.m4s"), dir / "shared.mp4");
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (std::size_t i = 0; i < videos.size(); ++i) {
    SCOPED_TRACE(videos[i]);
    ASSERT_TRUE(own[i].ok) << own[i].error;
    const MediaInfo info = probe_media(dir / (videos[i] + ".mp4"));
    EXPECT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.count(StreamKind::kVideo), 1);
    EXPECT_EQ(info.count(StreamKind::kAudio), 1);
  }
  int done = 0;
  for (const TrackJoinResult& result : shared) {
    EXPECT_TRUE(result.ok || result.kind == JoinError::kBusy) << result.error;
    done += result.ok ? 1 : 0;
  }
  EXPECT_GE(done, 1);
  const MediaInfo info = probe_media(dir / "shared.mp4");
  EXPECT_TRUE(info.ok) << info.error;
  EXPECT_EQ(info.streams.size(), 2u);
  EXPECT_EQ(snapshot(dir.path()).size(), videos.size() + 1) << "no temporary file left";
}

}  // namespace
}  // namespace pelmora
