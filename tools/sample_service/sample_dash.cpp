/*
 * Loads a fixed table of DASH track files and builds the DASH play answer from them for one
 * caller's request. DashTracks::load reads each file whole, derives its bandwidth from its size,
 * and parses its leading ftyp and moov boxes into the byte ranges a player fetches first. load
 * must succeed before find or dash_play_data is used; it clears both lists and stops at the first
 * bad file. dash_play_data filters the video tracks by 4K, AV1 and the caller's allowed quality,
 * picks the quality served, and describes every quality offered using kQualityTexts.
 */
#include "tools/sample_service/sample_dash.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace pelmora {

namespace {

// load sets bandwidth to size * 8 / kTrackSeconds, so a 500000-byte file gives 2000000 bits a
// second.
constexpr int kTrackSeconds = 2;  // every file of data/dash (see make_tracks.sh)
// Bits of DashAsk::fnval; dash_play_data offers 4K only with bit 128 (and fourk) and AV1 tracks
// only with bit 2048.
constexpr int kFnvalFourK = 128;
constexpr int kFnvalAv1 = 2048;
constexpr int kFourK = 120;
// The floor applied to `allowed`, so at least the 360P track is always listed; also the quality
// reported when no track is listed.
constexpr int kLowestQuality = 16;

// One row of kVideoTracks; load copies it into a DashTrack and names the file "{id}-{codec}.m4s",
// for example "80-av1.m4s".
struct TrackMade {
  int id;
  const char* codec;
  int codecid;
  const char* codecs;
  int width;
  int height;
  const char* frame_rate;
};

// What data/dash holds, best first; each codec within a quality as the
// service lists them (AVC, HEVC, AV1). The codec strings are those of the files.
constexpr TrackMade kVideoTracks[] = {
    {120, "hevc", 12, "hev1.1.6.L150.90", 3840, 2160, "30.000"},
    {116, "avc", 7, "avc1.640033", 1920, 1080, "60.000"},
    {116, "hevc", 12, "hev1.1.6.L123.90", 1920, 1080, "60.000"},
    {112, "avc", 7, "avc1.640033", 1920, 1080, "30.000"},
    {112, "hevc", 12, "hev1.1.6.L120.90", 1920, 1080, "30.000"},
    {80, "avc", 7, "avc1.640033", 1920, 1080, "30.000"},
    {80, "hevc", 12, "hev1.1.6.L120.90", 1920, 1080, "30.000"},
    {80, "av1", 13, "av01.0.08M.08.0.110.01.01.01.0", 1920, 1080, "30.000"},
    {64, "avc", 7, "avc1.640032", 1280, 720, "30.000"},
    {64, "hevc", 12, "hev1.1.6.L93.90", 1280, 720, "30.000"},
    {32, "avc", 7, "avc1.640028", 852, 480, "30.000"},
    {32, "hevc", 12, "hev1.1.6.L90.90", 852, 480, "30.000"},
    {16, "avc", 7, "avc1.64001F", 640, 360, "30.000"},
};
// The service's own order, which is not by quality.
constexpr int kAudioTracks[] = {30280, 30216, 30232};

// Labels of one quality, used in accept_description, accept_format and each support_formats entry.
struct QualityText {
  int qn;
  const char* description;  // accept_description
  const char* format;
  const char* new_description;
  const char* display;
  const char* superscript;
};

constexpr QualityText kQualityTexts[] = {
    {120, "超清 4K", "hdflv2", "4K 超清", "4K", ""},
    {116, "高清 1080P60", "flv_p60", "1080P 60帧", "1080P", "60帧"},
    {112, "高清 1080P+", "hdflv2", "1080P 高码率", "1080P", "高码率"},
    {80, "高清 1080P", "flv", "1080P 高清", "1080P", ""},
    {64, "高清 720P", "flv720", "720P 高清", "720P", ""},
    {32, "清晰 480P", "flv480", "480P 清晰", "480P", ""},
    {16, "流畅 360P", "mp4", "360P 流畅", "360P", ""},
};

// Linear search; an unknown qn falls back to the last row (16, 360P), so callers always get a row.
const QualityText& quality_text(int qn) {
  for (const QualityText& text : kQualityTexts) {
    if (text.qn == qn)
      return text;
  }
  return kQualityTexts[std::size(kQualityTexts) - 1];
}

// Big-endian, as MP4 box headers are; the caller must ensure at + 4 <= bytes.size(). Bytes 00 00
// 01 F4 give 500.
std::uint32_t read_be32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The header's and the next box's byte ranges of a fragmented MP4 file;
// false unless it starts with ftyp and moov.
bool box_ranges(const std::string& bytes, DashTrack& track) {
  std::size_t at = 0;
  std::size_t header_end = 0;
  // Each box starts with its 4-byte size and 4-byte type; a size under 8 or one running past the
  // file end fails, since `at` must advance and stay inside.
  for (const char* type : {"ftyp", "moov"}) {
    if (at + 8 > bytes.size() || bytes.compare(at + 4, 4, type) != 0)
      return false;
    const std::uint32_t size = read_be32(bytes, at);
    if (size < 8 || at + size > bytes.size())
      return false;
    at += size;
    header_end = at;
  }
  // Only the box header after moov is read, to learn its size.
  if (at + 8 > bytes.size())
    return false;
  const std::uint32_t next = read_be32(bytes, at);
  // With a 32-byte ftyp and an 800-byte moov, header_end is 832 and initialization is "0-831"; a
  // 100-byte next box gives index_range "832-931".
  track.initialization = "0-" + std::to_string(header_end - 1);
  track.index_range = std::to_string(header_end) + "-" + std::to_string(header_end + next - 1);
  return true;
}

SampleJson track_json(const DashTrack& track, const DashAsk& ask) {
  // Audio tracks keep codecid 0, which is how they are told apart here.
  const bool video = track.codecid != 0;
  const std::string path = "dash/" + ask.part + "/" + track.file;
  // The primary address carries orderid 0; the backups loop gives mirror1 order 1 and mirror2
  // order 2, each with total 3.
  const std::string primary = ask.files_base + path + "?platform=pc&trid=pelmora&orderid=0,3";
  SampleJson backups = SampleJson::array();
  int order = 1;
  for (const std::string_view folder : kDashBackupFolders) {
    backups.push_back(ask.files_base + std::string(folder) + "/" + path +
                      "?platform=pc&trid=pelmora&orderid=" + std::to_string(order++) + ",3");
  }
  const std::string mime = video ? "video/mp4" : "audio/mp4";
  SampleJson item = SampleJson::object();
  // Most fields are written under both camelCase and snake_case keys with the same values.
  item["id"] = track.id;
  item["baseUrl"] = primary;
  item["base_url"] = primary;
  item["backupUrl"] = backups;
  item["backup_url"] = backups;
  item["bandwidth"] = track.bandwidth;
  item["mimeType"] = mime;
  item["mime_type"] = mime;
  item["codecs"] = track.codecs;
  item["width"] = track.width;
  item["height"] = track.height;
  item["frameRate"] = track.frame_rate;
  item["frame_rate"] = track.frame_rate;
  // Audio gets an empty sar and startWithSap 0.
  item["sar"] = video ? "1:1" : "";
  item["startWithSap"] = video ? 1 : 0;
  item["start_with_sap"] = video ? 1 : 0;
  item["SegmentBase"] = {{"Initialization", track.initialization},
                         {"indexRange", track.index_range}};
  item["segment_base"] = {{"initialization", track.initialization},
                          {"index_range", track.index_range}};
  item["codecid"] = track.codecid;
  return item;
}

}  // namespace

bool DashTracks::load(const std::filesystem::path& dash_dir, std::string& error) {
  // Size and bandwidth are set before the check; a file that cannot be opened leaves the stream
  // failed, and a file that does not start with ftyp and moov fails box_ranges.
  const auto read = [&](const std::string& file, DashTrack& track) {
    std::ifstream in(dash_dir / file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    track.file = file;
    track.size = bytes.size();
    track.bandwidth = track.size * 8 / kTrackSeconds;
    if (!in || !box_ranges(bytes, track)) {
      error = "cannot read the track " + (dash_dir / file).string();
      return false;
    }
    return true;
  };
  // Clearing makes a repeated load start fresh; a failure partway returns with the lists holding
  // only the tracks read so far.
  video_.clear();
  audio_.clear();
  for (const TrackMade& made : kVideoTracks) {
    DashTrack track;
    track.id = made.id;
    track.codecid = made.codecid;
    track.codecs = made.codecs;
    track.width = made.width;
    track.height = made.height;
    track.frame_rate = made.frame_rate;
    if (!read(std::to_string(made.id) + "-" + made.codec + ".m4s", track))
      return false;
    video_.push_back(std::move(track));
  }
  for (const int id : kAudioTracks) {
    DashTrack track;
    track.id = id;
    // Every audio track uses the same AAC codec string and leaves width, height and frame_rate
    // empty.
    track.codecs = "mp4a.40.2";
    if (!read(std::to_string(id) + ".m4s", track))
      return false;
    audio_.push_back(std::move(track));
  }
  return true;
}

const DashTrack* DashTracks::find(std::string_view file) const {
  // Video tracks are searched before audio; the pointer stays valid until the next load.
  for (const auto* list : {&video_, &audio_}) {
    for (const DashTrack& track : *list) {
      if (track.file == file)
        return &track;
    }
  }
  return nullptr;
}

SampleJson dash_play_data(const DashTracks& tracks, const DashAsk& ask) {
  const bool four_k = ask.fourk && (ask.fnval & kFnvalFourK) != 0;
  const bool av1 = (ask.fnval & kFnvalAv1) != 0;
  // Raising `allowed` to 16 keeps the lowest track listed even for an allowed of 0.
  const int allowed = std::max(ask.allowed, kLowestQuality);

  // Every quality of the video (what the player offers, locked or not), and
  // the tracks this caller may have.
  std::vector<int> qualities;
  SampleJson video = SampleJson::array();
  std::vector<int> listed;
  for (const DashTrack& track : tracks.video()) {
    // A 4K track that is not permitted is left out of both the offered qualities and the listed
    // tracks.
    if (track.id == kFourK && !four_k)
      continue;
    // kVideoTracks groups each quality's codecs together, so comparing with back() adds 80 once
    // for its AVC, HEVC and AV1 tracks.
    if (qualities.empty() || qualities.back() != track.id)
      qualities.push_back(track.id);
    // Qualities above `allowed` are still offered (locked) but get no tracks.
    if (track.id > allowed || (track.codecid == 13 && !av1))
      continue;
    video.push_back(track_json(track, ask));
    if (listed.empty() || listed.back() != track.id)
      listed.push_back(track.id);
  }
  SampleJson audio = SampleJson::array();
  for (const DashTrack& track : tracks.audio()) audio.push_back(track_json(track, ask));

  // The quality asked for, or the default, as far as the listed tracks go.
  const int asked = ask.qn > 0 ? ask.qn : (ask.logged_in ? 64 : 32);
  // `listed` is best first, so the first id not above `asked` wins: with `listed` [80, 64, 32,
  // 16], asked 100 gives 80 and the logged-in default 64 gives 64; asked 10 matches none and falls
  // back to 16.
  int quality = listed.empty() ? kLowestQuality : listed.back();
  for (const int id : listed) {
    if (id <= asked) {
      quality = id;
      break;
    }
  }

  SampleJson descriptions = SampleJson::array();
  SampleJson formats = SampleJson::array();
  std::string accept_format;
  for (const int qn : qualities) {
    const QualityText& text = quality_text(qn);
    descriptions.push_back(text.description);
    accept_format += (accept_format.empty() ? "" : ",") + std::string(text.format);
    SampleJson codecs = SampleJson::array();
    for (const DashTrack& track : tracks.video()) {
      // A quality's codec list leaves out AV1 unless the AV1 bit was asked for, matching the
      // filter on dash.video.
      if (track.id == qn && (track.codecid != 13 || av1))
        codecs.push_back(track.codecs);
    }
    SampleJson format = SampleJson::object();
    format["quality"] = qn;
    format["format"] = text.format;
    format["new_description"] = text.new_description;
    format["display_desc"] = text.display;
    format["superscript"] = text.superscript;
    format["codecs"] = std::move(codecs);
    // 64 is marked need_login only; 112 is marked need_login and need_vip.
    if (qn > 32)
      format["need_login"] = true;
    if (qn > 80)
      format["need_vip"] = true;
    formats.push_back(std::move(format));
  }

  SampleJson dash = SampleJson::object();
  dash["duration"] = ask.duration_s;
  dash["minBufferTime"] = 1.5;
  dash["min_buffer_time"] = 1.5;
  dash["video"] = std::move(video);
  dash["audio"] = std::move(audio);
  dash["dolby"] = {{"type", 0}, {"audio", nullptr}};
  dash["flac"] = nullptr;

  SampleJson data = SampleJson::object();
  data["from"] = "local";
  data["result"] = "suee";
  data["message"] = "";
  data["quality"] = quality;
  data["format"] = quality_text(quality).format;
  // timelength is in milliseconds, so a 10-second part gives 10000.
  data["timelength"] = ask.duration_s * 1000;
  data["accept_format"] = accept_format;
  data["accept_description"] = std::move(descriptions);
  data["accept_quality"] = qualities;
  data["video_codecid"] = 7;
  data["seek_param"] = "start";
  data["seek_type"] = "offset";
  data["dash"] = std::move(dash);
  data["support_formats"] = std::move(formats);
  data["high_format"] = nullptr;
  data["last_play_time"] = 0;
  data["last_play_cid"] = 0;
  return data;
}

}  // namespace pelmora
