// The quality and codec settings, and which streams a part is downloaded in:
// tables of ceilings and codec orders over what the service offers an account.
#include "service/stream_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/stream_quality.h"

namespace pelmora {
namespace {

// Case pairs a setting text with the ceiling it should parse to, or nullopt when the text should
// be rejected.
TEST(StreamQuality, CeilingTextsBothWays) {
  struct Case {
    std::string text;
    std::optional<int> ceiling;
  };
  // Names map to fixed ids, such as 1080P60 to 116 and 720P60 to 74. Blanks around the text and
  // letter case are ignored, and a bare known id such as 116 is accepted. Empty text, an unknown
  // resolution, an inner blank, 0 or trailing letters give nullopt.
  const std::vector<Case> cases = {
      {"最高", kNoCeiling},
      {"8K", 127},
      {"杜比视界", 126},
      {"HDR", 125},
      {"4K", 120},
      {"1080P60", 116},
      {"1080P高码率", 112},
      {"1080P", 80},
      {"720P", 64},
      {"480P", 32},
      {"360P", 16},
      {" 1080p60 ", 116},
      {"8k", 127},
      {"116", 116},
      {"720P60", 74},
      {"", std::nullopt},
      {"1440P", std::nullopt},
      {"1080P 60", std::nullopt},
      {"0", std::nullopt},
      {"80x", std::nullopt},
      {"最高 ", kNoCeiling},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_quality_ceiling(c.text), c.ceiling) << c.text;

  // Every listed quality survives the round trip: its ceiling text parses back to its own id.
  EXPECT_EQ(quality_ceiling_text(kNoCeiling), "最高");
  for (const StreamQuality& quality : stream_qualities())
    EXPECT_EQ(parse_quality_ceiling(quality_ceiling_text(quality.id)), quality.id) << quality.id;
  // ceiling_qn turns the no-ceiling value into 127, the highest id in the table above, and passes
  // a real ceiling through unchanged.
  EXPECT_EQ(ceiling_qn(kNoCeiling), 127);
  EXPECT_EQ(ceiling_qn(80), 80);
  EXPECT_EQ(quality_text(116), "1080P60");
  // An unknown id has no text rather than an invented one.
  EXPECT_EQ(quality_text(999), "");
}

TEST(StreamQuality, CodecOrderTextsBothWays) {
  struct Case {
    std::string text;
    std::optional<CodecOrder> order;
  };
  // AVC is 7, HEVC 12 and AV1 13, with H.264 and H.265 spellings also accepted. Commas, full-width
  // commas and blanks all separate, case is ignored and a trailing separator is skipped. An empty
  // list or any unknown name such as VP9 rejects the whole text.
  const std::vector<Case> cases = {
      {"AVC,HEVC,AV1", CodecOrder{7, 12, 13}},
      {"hevc, avc", CodecOrder{12, 7}},
      {"AV1，HEVC", CodecOrder{13, 12}},
      {"H.265 H264", CodecOrder{12, 7}},
      {"AVC,AVC,HEVC", CodecOrder{7, 12}},  // a repeat counts once
      {"AV1,", CodecOrder{13}},
      {"", std::nullopt},
      {" , ", std::nullopt},
      {"AVC,VP9", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_codec_order(c.text), c.order) << c.text;

  // Writing an order gives the names joined by commas in order, and that text parses back to the
  // same order.
  EXPECT_EQ(codec_order_text(kDefaultCodecOrder), "AVC,HEVC,AV1");
  EXPECT_EQ(codec_order_text({12, 7, 13}), "HEVC,AVC,AV1");
  EXPECT_EQ(parse_codec_order(codec_order_text(kDefaultCodecOrder)), kDefaultCodecOrder);
  // codec_rank is the zero-based position in the order: 7 is second in {12, 7}, so its rank is 1.
  EXPECT_EQ(codec_rank({12, 7}, 7), 1u);
  EXPECT_EQ(codec_rank({12, 7}, 13), 2u);  // left out: after every listed codec
}

// The URL encodes quality, codec and bandwidth, so a chosen URL identifies its track. Size follows
// quality: 120 and up is 3840x2160, 80 and up is 1920x1080, and anything lower is 1280x720.
VideoTrack video(int quality, int codec, std::int64_t bandwidth = 1000) {
  VideoTrack track;
  track.quality = quality;
  track.codec = codec;
  track.bandwidth = bandwidth;
  track.width = quality >= 120 ? 3840 : quality >= 80 ? 1920 : 1280;
  track.height = quality >= 120 ? 2160 : quality >= 80 ? 1080 : 720;
  track.urls = {"https://v.example/" + std::to_string(quality) + "-" + std::to_string(codec) + "-" +
                std::to_string(bandwidth) + ".m4s"};
  return track;
}

// The URL encodes id and bandwidth, so tracks with the same id but different bandwidth stay
// distinguishable.
AudioTrack audio(int id, AudioKind kind = AudioKind::kAac, std::int64_t bandwidth = 100) {
  AudioTrack track;
  track.id = id;
  track.kind = kind;
  track.bandwidth = bandwidth;
  track.urls = {"https://a.example/" + std::to_string(id) + "-" + std::to_string(bandwidth) +
                ".m4s"};
  return track;
}

// What a premium account is offered for a 4K video.
std::vector<VideoTrack> premium_4k() {
  // 4K comes only in HEVC and AV1, while 116 and 80 come in all three codecs. No 112 is offered,
  // so a 112 ceiling has to fall to 80.
  return {video(120, 12, 9510), video(120, 13, 8120), video(116, 7, 4210), video(116, 12, 2240),
          video(116, 13, 1980), video(80, 7, 2870),   video(80, 12, 1120), video(80, 13, 980),
          video(64, 7, 1390),   video(32, 7, 620),    video(16, 7, 290)};
}

TEST(ChooseStreams, PictureByCeilingAndCodecOrder) {
  struct Case {
    const char* name;
    std::vector<VideoTrack> offered;
    int ceiling;
    CodecOrder order;
    int quality;
    int codec;
    std::int64_t bandwidth;
  };
  const CodecOrder avc_first = kDefaultCodecOrder;
  // Quality is decided before codec. With no ceiling the best offered is 120, and since it has no
  // AVC the next codec in order, HEVC at 9510, is taken. When nothing is at or below the ceiling,
  // as with 64 against 116 and 80, the lowest offered quality is taken rather than nothing.
  const std::vector<Case> cases = {
      {"4K has no AVC: next in order", premium_4k(), kNoCeiling, avc_first, 120, 12, 9510},
      {"AV1 first", premium_4k(), kNoCeiling, {13, 12, 7}, 120, 13, 8120},
      {"8K ceiling above what is offered", premium_4k(), 127, avc_first, 120, 12, 9510},
      {"1080P60 ceiling", premium_4k(), 116, avc_first, 116, 7, 4210},
      {"1080P60 in HEVC", premium_4k(), 116, {12, 7, 13}, 116, 12, 2240},
      {"ceiling not offered: best under it", premium_4k(), 112, avc_first, 80, 7, 2870},
      {"no listed codec has it: the best of the others", premium_4k(), 120, {7}, 120, 12, 9510},
      {"nothing under the ceiling: the lowest offered",
       {video(116, 7), video(80, 12), video(80, 7)},
       64,
       avc_first,
       80,
       7,
       1000},
      {"logged out: 480P at most",
       {video(32, 7), video(32, 12), video(16, 7)},
       80,
       {12, 7},
       32,
       12,
       1000},
      {"same quality and codec: the higher bandwidth",
       {video(80, 7, 1200), video(80, 7, 2800), video(80, 7, 1900)},
       kNoCeiling,
       avc_first,
       80,
       7,
       2800},
      {"HDR and Dolby Vision",
       {video(126, 12), video(125, 12), video(120, 7)},
       kNoCeiling,
       avc_first,
       126,
       12,
       1000},
      {"HDR ceiling",
       {video(126, 12), video(125, 12), video(120, 7)},
       125,
       avc_first,
       125,
       12,
       1000},
  };
  // Each choice must name exactly one video URL, the expected track's. With no audio offered, the
  // choice has no audio URLs and is not a single file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayStreams streams;
    streams.video = c.offered;
    const StreamChoice choice = choose_streams(streams, c.ceiling, c.order);
    EXPECT_EQ(choice.quality, c.quality);
    EXPECT_EQ(choice.codec, c.codec);
    ASSERT_EQ(choice.video_urls.size(), 1u);
    EXPECT_EQ(choice.video_urls[0], video(c.quality, c.codec, c.bandwidth).urls[0]);
    EXPECT_FALSE(choice.single_file);
    EXPECT_TRUE(choice.audio_urls.empty());
  }
}

TEST(ChooseStreams, BestSound) {
  struct Case {
    const char* name;
    std::vector<AudioTrack> offered;
    int chosen;  // index into offered; -1 for none
  };
  // Kind ranks before id: FLAC beats Dolby, and Dolby beats AAC even at a lower id. Among AAC
  // tracks the highest id wins, 30280 here, and at an equal id the higher bandwidth wins.
  const std::vector<Case> cases = {
      {"AAC by id", {audio(30216), audio(30280), audio(30232)}, 1},
      {"Dolby above AAC",
       {audio(30280, AudioKind::kAac, 320), audio(30250, AudioKind::kDolby, 448)},
       1},
      {"Hi-Res above Dolby and AAC",
       {audio(30280), audio(30251, AudioKind::kFlac), audio(30250, AudioKind::kDolby)},
       1},
      {"same id: the higher bandwidth",
       {audio(30280, AudioKind::kAac, 100), audio(30280, AudioKind::kAac, 300)},
       1},
      {"no sound", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayStreams streams;
    // One fixed video track keeps the picture side constant, so only the sound choice varies.
    streams.video = {video(80, 7)};
    streams.audio = c.offered;
    const StreamChoice choice = choose_streams(streams, kNoCeiling, kDefaultCodecOrder);
    // With no sound offered, the audio id is 0 and no audio URLs are given.
    if (c.chosen < 0) {
      EXPECT_EQ(choice.audio, 0);
      EXPECT_TRUE(choice.audio_urls.empty());
      continue;
    }
    const AudioTrack& chosen = c.offered[static_cast<std::size_t>(c.chosen)];
    EXPECT_EQ(choice.audio, chosen.id);
    EXPECT_EQ(choice.audio_urls, chosen.urls);
  }
}

TEST(ChooseStreams, SingleFileAndNothing) {
  PlayStreams single;
  // A single-file offer is taken as it is, even above the 32 ceiling and with HEVC alone asked
  // for. Quality 64 is kept, the codec is recorded as 7 and the size as 0x0.
  single.single_file_urls = {"https://f.example/1.mp4", "https://g.example/1.mp4"};
  single.single_file_quality = 64;
  const StreamChoice choice = choose_streams(single, 32, {12});
  EXPECT_TRUE(choice.single_file);
  EXPECT_EQ(choice.video_urls, single.single_file_urls);
  EXPECT_TRUE(choice.audio_urls.empty());
  EXPECT_EQ(choice.record(), "q=64;c=7;a=0;w=0;h=0");
  // With no known size, the description stops after quality and codec.
  EXPECT_EQ(choice.description(), "720P AVC");

  // An empty offer gives an empty choice.
  EXPECT_TRUE(choose_streams(PlayStreams{}, kNoCeiling, kDefaultCodecOrder).empty());
}

TEST(StreamChoiceRecord, WrittenAndReadBack) {
  PlayStreams streams;
  streams.video = premium_4k();
  streams.audio = {audio(30280), audio(30216)};
  const StreamChoice choice = choose_streams(streams, 116, {12, 7, 13});
  // The record lists quality, codec, audio id, width and height in a fixed order. Here that is
  // 1080P60 in HEVC at 1920x1080 with the AAC 30280 track.
  EXPECT_EQ(choice.record(), "q=116;c=12;a=30280;w=1920;h=1080");
  EXPECT_EQ(choice.description(), "1080P60 HEVC 1920x1080");

  // Reading a record back restores the numbers but not the URLs, which the record does not hold.
  const std::optional<StreamChoice> back = parse_stream_record(choice.record());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->record(), choice.record());
  EXPECT_TRUE(back->video_urls.empty());

  // Another order, blanks, keys of a later version: the same numbers.
  const std::optional<StreamChoice> other =
      parse_stream_record(" h=1080 ; w=1920;c=12;x=5;q=116;a=30280;fps=60");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->record(), choice.record());
  // Only q is required, and every missing key reads as 0.
  EXPECT_EQ(parse_stream_record("q=80")->record(), "q=80;c=0;a=0;w=0;h=0");
  // A quality without a name is described as q followed by its number.
  EXPECT_EQ(StreamChoice{.quality = 999}.description(), "q999");
  // q must be a positive whole number. An empty or non-numeric value, a missing q, a negative
  // value, zero or trailing letters all reject the record.
  for (const char* bad : {"", "q=", "q=abc", "c=7;a=30280", "q=-1", "q=0", "q=80x", "garbage"})
    EXPECT_FALSE(parse_stream_record(bad)) << bad;
}

// An episode on disk is replaced only for a better picture, or for the codec
// the settings now ask for at the same quality.
TEST(AtLeastAsGood, KeepsWhatTheSettingsWouldNotImprove) {
  struct Case {
    const char* name;
    std::string have;
    std::string would;
    CodecOrder order;
    bool keep;
  };
  const CodecOrder avc_first = kDefaultCodecOrder;
  // Quality decides first: a higher held picture is kept and a lower one replaced. At equal
  // quality, audio and size do not count; the held copy is replaced only when the new codec ranks
  // before it in the order. When both codecs are unlisted they tie at the list size, so the copy
  // stays.
  const std::vector<Case> cases = {
      {"ceiling lowered since", "q=120;c=12", "q=80;c=7", avc_first, true},
      {"better picture now (premium)", "q=80;c=7", "q=116;c=7", avc_first, false},
      {"same picture", "q=80;c=7;a=30216", "q=80;c=7;a=30280", avc_first, true},
      {"same picture, other size", "q=80;c=7;w=1920;h=800", "q=80;c=7;w=1920;h=1080", avc_first,
       true},
      {"the order now prefers the other codec", "q=80;c=12", "q=80;c=7", avc_first, false},
      {"HEVC asked for now", "q=80;c=7", "q=80;c=12", {12, 7, 13}, false},
      {"preferred codec gone at that quality", "q=80;c=7", "q=80;c=12", avc_first, true},
      {"neither codec listed", "q=80;c=13", "q=80;c=12", {7}, true},
      {"nothing offered now", "q=64;c=7", "", avc_first, true},
      {"no record kept", "", "q=64;c=7", avc_first, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing or unreadable record becomes an empty choice with quality 0. An empty held record
    // therefore loses to a real offer, and an empty offer keeps what is held.
    const StreamChoice have = parse_stream_record(c.have).value_or(StreamChoice{});
    const StreamChoice would = parse_stream_record(c.would).value_or(StreamChoice{});
    EXPECT_EQ(at_least_as_good(have, would, c.order), c.keep);
  }
}

}  // namespace
}  // namespace pelmora
