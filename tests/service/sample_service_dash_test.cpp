// The sample service's DASH play answers: the qualities each account may
// have, the real track files behind their addresses (ranges, validators,
// backups, the file host's rules and faults), and the unchanged MP4 answer.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "service/wbi_signer.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

using Track = std::pair<int, int>;  // quality, codecid

// The three kinds of caller the sample service answers differently: no cookie, a normal account or
// a premium account.
enum class Who { kLoggedOut, kNormal, kPremium };

std::string track_bytes(const std::string& file) {
  return test::read_file(std::string(PELMORA_SAMPLE_DATA_DIR) + "/dash/" + file);
}

std::string file_of(const std::string& url) {
  const std::string path = url.substr(0, url.find('?'));
  return path.substr(path.rfind('/') + 1);
}

class SampleServiceDashTest : public ::testing::Test {
 protected:
  // Every test needs a running service. The rules start with today_mode off, and the file-host
  // test switches them back to the defaults later.
  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    service_.set_rules({.today_mode = false});
  }

  // A fresh client per call with a 10 s read timeout. A false result means no response arrived at
  // all.
  httplib::Result get(const std::string& target, const httplib::Headers& headers = {}) const {
    httplib::Client client(service_.origin());
    client.set_read_timeout(10);
    return client.Get(target.c_str(), headers);
  }
  // Checks that the address is on the service's own origin and returns the path with its query,
  // ready for get().
  std::string path_of(const std::string& url) const {
    EXPECT_TRUE(url.starts_with(service_.origin() + "/")) << url;
    return url.substr(service_.origin().size());
  }
  // Signs in anew on each call and returns the cookie header. A logged-out caller gets an empty
  // string, so no Cookie header is sent.
  std::string cookie_of(Who who) {
    if (who == Who::kLoggedOut)
      return {};
    return service_
        .sign_in(who == Who::kPremium ? SampleAccountKind::kPremium : SampleAccountKind::kNormal)
        .cookie_header();
  }
  // The fixed one-part video's aid and cid, with the other play parameters in the order the
  // unsigned target uses.
  QueryParams play_params(int fnval, int fourk, int qn) const {
    return {{"avid", std::string(sample::kOnePartAid)},
            {"cid", std::string(sample::kOnePartCid)},
            {"qn", std::to_string(qn)},
            {"fnval", std::to_string(fnval)},
            {"fnver", "0"},
            {"fourk", std::to_string(fourk)}};
  }
  // The play answer's data; `signed_call` asks the signed path.
  SampleJson play(Who who, int fnval, int fourk, int qn, bool signed_call = false) {
    std::string target;
    if (signed_call) {
      // Signs with the sample keys and a fixed timestamp, so a signed call always carries the same
      // signature.
      target = "/x/player/wbi/playurl?" +
               wbi_signed_query(play_params(fnval, fourk, qn),
                                wbi_mixin_key(sample::kWbiImgKey, sample::kWbiSubKey), 1702204169);
    } else {
      // The values are numeric and go in unencoded. The trailing & is removed after the loop.
      target = "/x/player/playurl?";
      for (const auto& [name, value] : play_params(fnval, fourk, qn))
        target += name + "=" + value + "&";
      target.pop_back();
    }
    const std::string cookie = cookie_of(who);
    const auto result =
        get(target, cookie.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", cookie}});
    // No response yields an empty value, so the caller's contains checks fail instead of crashing.
    if (!result)
      return {};
    const SampleJson answer = SampleJson::parse(result->body, nullptr, false);
    // A body whose code is not 0 is reported with at most its first 200 characters.
    EXPECT_EQ(answer.value("code", -1), 0) << result->body.substr(0, 200);
    return answer.contains("data") ? answer["data"] : SampleJson();
  }

  SampleService service_;
};

TEST_F(SampleServiceDashTest, DashAnswersListTheTracksEachAccountMayHave) {
  const std::vector<int> every = {120, 116, 112, 80, 64, 32, 16};
  const std::vector<int> below_4k = {116, 112, 80, 64, 32, 16};
  const std::vector<Track> up_to_480 = {{32, 7}, {32, 12}, {16, 7}};
  const std::vector<Track> up_to_1080 = {{80, 7},  {80, 12}, {80, 13}, {64, 7},
                                         {64, 12}, {32, 7},  {32, 12}, {16, 7}};
  const std::vector<Track> premium_below_4k = {{116, 7}, {116, 12}, {112, 7}, {112, 12},
                                               {80, 7},  {80, 12},  {80, 13}, {64, 7},
                                               {64, 12}, {32, 7},   {32, 12}, {16, 7}};
  // The premium list plus the one 4K HEVC track at its front.
  std::vector<Track> all = {{120, 12}};
  all.insert(all.end(), premium_below_4k.begin(), premium_below_4k.end());
  struct Case {
    const char* name;
    Who who;
    int fnval;
    int fourk;
    int qn;
    int ceiling;
    std::vector<Track> tracks;
    int quality;
    std::vector<int> accept;
  };
  // A ceiling of 0 leaves qualities unlimited. The qn asked for can lower the reported quality
  // (16) but never raise it above the account's limit: a logged-out call asking 80 still gets 32.
  const std::vector<Case> cases = {
      {"logged out", Who::kLoggedOut, 4048, 1, 0, 0, up_to_480, 32, every},
      {"logged out asks 360P", Who::kLoggedOut, 4048, 1, 16, 0, up_to_480, 16, every},
      {"logged out asks 1080P", Who::kLoggedOut, 4048, 1, 80, 0, up_to_480, 32, every},
      {"logged in", Who::kNormal, 4048, 1, 0, 0, up_to_1080, 64, every},
      {"logged in, no AV1 bit, no 4K",
       Who::kNormal,
       16,
       0,
       80,
       0,
       {{80, 7}, {80, 12}, {64, 7}, {64, 12}, {32, 7}, {32, 12}, {16, 7}},
       80,
       below_4k},
      {"premium with 4K", Who::kPremium, 4048, 1, 127, 0, all, 120, every},
      {"premium without fourk", Who::kPremium, 4048, 0, 120, 0, premium_below_4k, 116, below_4k},
      {"premium, fourk without its fnval bit", Who::kPremium, 16 | 2048, 1, 0, 0, premium_below_4k,
       64, below_4k},
      {"premium under a 720P ceiling",
       Who::kPremium,
       4048,
       1,
       0,
       64,
       {{64, 7}, {64, 12}, {32, 7}, {32, 12}, {16, 7}},
       64,
       every},
      {"a ceiling below every quality keeps the lowest",
       Who::kNormal,
       4048,
       1,
       0,
       1,
       {{16, 7}},
       16,
       every},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    service_.set_quality_ceiling(c.ceiling);
    // Odd-numbered cases use the signed path and even ones the unsigned path, so both paths answer
    // every kind of case.
    const SampleJson data = play(c.who, c.fnval, c.fourk, c.qn, i % 2 == 1);
    ASSERT_TRUE(data.contains("dash"));
    EXPECT_FALSE(data.contains("durl"));
    std::vector<Track> tracks;
    // Tracks are listed from the highest quality down, with codecs ascending within each quality.
    for (const SampleJson& video : data["dash"]["video"])
      tracks.emplace_back(video["id"].get<int>(), video["codecid"].get<int>());
    EXPECT_EQ(tracks, c.tracks);
    EXPECT_EQ(data["quality"], c.quality);
    // Without fourk, or without its fnval bit (16|2048 lacks it), 120 disappears from the accepted
    // qualities.
    EXPECT_EQ(data["accept_quality"], c.accept);
    ASSERT_EQ(data["accept_description"].size(), c.accept.size());
    ASSERT_EQ(data["support_formats"].size(), c.accept.size());
    for (std::size_t q = 0; q < c.accept.size(); ++q) {
      const SampleJson& format = data["support_formats"][q];
      EXPECT_EQ(format["quality"], c.accept[q]);
      EXPECT_FALSE(format["codecs"].empty());
      // AV1 is offered (at 1080P) only to a call with the AV1 bit.
      const auto av1 = std::count_if(
          format["codecs"].begin(), format["codecs"].end(),
          [](const SampleJson& codec) { return codec.get<std::string>().starts_with("av01"); });
      // Exactly one av01 codec is listed, only at quality 80 and only when fnval has bit 2048. The
      // case with fnval 16 lists none anywhere.
      EXPECT_EQ(av1, (c.fnval & 2048) != 0 && c.accept[q] == 80 ? 1 : 0) << c.accept[q];
    }
    std::vector<int> audio;
    for (const SampleJson& track : data["dash"]["audio"]) {
      audio.push_back(track["id"]);
      EXPECT_EQ(track["codecid"], 0);
      EXPECT_EQ(track["codecs"], "mp4a.40.2");
      EXPECT_EQ(track["mimeType"], "audio/mp4");
    }
    // All accounts get the same three AAC tracks in this fixed order.
    EXPECT_EQ(audio, (std::vector<int>{30280, 30216, 30232}));
    EXPECT_EQ(data["dash"]["dolby"], SampleJson::parse(R"({"type":0,"audio":null})"));
    EXPECT_TRUE(data["dash"]["flac"].is_null());
    EXPECT_EQ(data["dash"]["duration"], 125);
    EXPECT_EQ(data["timelength"], 125000);
  }
}

// Checks each premium track entry's fields and SegmentBase ranges against the real track file it
// names.
TEST_F(SampleServiceDashTest, TrackEntriesCarryTheServiceFieldsAndTheirFilesLayout) {
  const SampleJson data = play(Who::kPremium, 4048, 1, 0);
  std::vector<SampleJson> entries(data["dash"]["video"].begin(), data["dash"]["video"].end());
  entries.insert(entries.end(), data["dash"]["audio"].begin(), data["dash"]["audio"].end());
  // 13 video tracks and 3 audio tracks.
  ASSERT_EQ(entries.size(), 16u);
  for (const SampleJson& entry : entries) {
    const std::string file = file_of(entry["baseUrl"]);
    SCOPED_TRACE(file);
    const std::string bytes = track_bytes(file);
    ASSERT_FALSE(bytes.empty());
    const bool video = entry["codecid"] != 0;
    // Video files are named id-codec.m4s by codecid (7 avc, 12 hevc, anything else av1), audio
    // files just id.m4s. For example, id 80 with codecid 13 is 80-av1.m4s.
    EXPECT_EQ(file, video ? std::to_string(entry["id"].get<int>()) + "-" +
                                (entry["codecid"] == 7    ? "avc"
                                 : entry["codecid"] == 12 ? "hevc"
                                                          : "av1") +
                                ".m4s"
                          : std::to_string(entry["id"].get<int>()) + ".m4s");
    EXPECT_EQ(entry["base_url"], entry["baseUrl"]);
    EXPECT_EQ(entry["backup_url"], entry["backupUrl"]);
    EXPECT_EQ(entry["backupUrl"].size(), 2u);
    EXPECT_EQ(entry["mime_type"], entry["mimeType"]);
    // The bandwidth is the file's size in bits divided by two: a 1000-byte file gives 4000.
    EXPECT_EQ(entry["bandwidth"], bytes.size() * 8 / 2);
    const std::string codecs = entry["codecs"];
    const char* prefix = entry["codecid"] == 7    ? "avc1.6400"
                         : entry["codecid"] == 12 ? "hev1.1.6.L"
                         : entry["codecid"] == 13 ? "av01.0."
                                                  : "mp4a.40.2";
    EXPECT_TRUE(codecs.starts_with(prefix)) << codecs;
    if (video) {
      EXPECT_GT(entry["width"].get<int>(), 0);
      EXPECT_EQ(entry["frameRate"], entry["frame_rate"]);
      EXPECT_EQ(entry["sar"], "1:1");
      EXPECT_EQ(entry["startWithSap"], 1);
    } else {
      EXPECT_EQ(entry["width"], 0);
      EXPECT_EQ(entry["frameRate"], "");
    }
    // The header range ends where the next box starts, and that box ends
    // where the index range does.
    const std::string init = entry["SegmentBase"]["Initialization"];
    const std::string index = entry["SegmentBase"]["indexRange"];
    EXPECT_EQ(entry["segment_base"]["initialization"], init);
    EXPECT_EQ(entry["segment_base"]["index_range"], index);
    ASSERT_TRUE(init.starts_with("0-")) << init;
    // An Initialization range of "0-999" gives header_end 1000, and the index range must then
    // start at 1000.
    const std::size_t header_end = std::stoul(init.substr(2)) + 1;
    ASSERT_EQ(index.substr(0, index.find('-')), std::to_string(header_end));
    // Ensures the box reads below stay inside the file.
    ASSERT_LT(header_end + 8, bytes.size());
    EXPECT_EQ(bytes.substr(4, 4), "ftyp");
    EXPECT_EQ(bytes.substr(header_end + 4, 4), "moof");
    // Reads the two low bytes of the big-endian box size. For example, bytes 0x01 0x20 give 288,
    // so the index range must end at 1000 + 288 - 1 = 1287.
    const auto box =
        static_cast<std::size_t>(static_cast<unsigned char>(bytes[header_end + 2])) * 256 +
        static_cast<unsigned char>(bytes[header_end + 3]);
    EXPECT_EQ(std::stoul(index.substr(index.find('-') + 1)), header_end + box - 1);
  }
}

// Every main and backup address of every track serves the whole file with an ETag, then ranges,
// validators and unknown paths are checked.
TEST_F(SampleServiceDashTest, TrackAddressesServeTheRealBytesWithRangesAndBackups) {
  const SampleJson data = play(Who::kNormal, 4048, 1, 0);
  std::vector<SampleJson> entries(data["dash"]["video"].begin(), data["dash"]["video"].end());
  entries.insert(entries.end(), data["dash"]["audio"].begin(), data["dash"]["audio"].end());
  for (const SampleJson& entry : entries) {
    const std::string file = file_of(entry["baseUrl"]);
    SCOPED_TRACE(file);
    const std::string bytes = track_bytes(file);
    std::vector<std::string> urls = {entry["baseUrl"]};
    for (const auto& backup : entry["backupUrl"]) urls.push_back(backup);
    for (const std::string& url : urls) {
      const auto whole = get(path_of(url));
      ASSERT_TRUE(whole) << url;
      EXPECT_EQ(whole->status, 200) << url;
      EXPECT_TRUE(whole->body == bytes) << url;
      EXPECT_FALSE(whole->get_header_value("ETag").empty());
    }
  }

  // Ranges and validators on one video and one audio track.
  for (const std::string file : {"80-av1.m4s", "30232.m4s"}) {
    SCOPED_TRACE(file);
    const std::string bytes = track_bytes(file);
    const std::string path = "/video-files/dash/170001001-25800000001/" + file;
    // A 1000-byte range starting at offset 100 returns 206 with the file's total size in
    // Content-Range.
    const auto first = get(path, {{"Range", "bytes=100-1099"}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 206);
    EXPECT_EQ(first->get_header_value("Content-Range"),
              "bytes 100-1099/" + std::to_string(bytes.size()));
    EXPECT_TRUE(first->body == bytes.substr(100, 1000));
    const std::string etag = first->get_header_value("ETag");
    // An If-Range with the current ETag keeps the range, so the rest arrives as 206.
    const auto rest = get(path, {{"Range", "bytes=1100-"}, {"If-Range", etag}});
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->status, 206);
    EXPECT_TRUE(rest->body == bytes.substr(1100));
    // After the versions change the old ETag no longer matches, so the same request gets the whole
    // file as 200 with a new ETag.
    service_.change_file_versions();
    const auto changed = get(path, {{"Range", "bytes=1100-"}, {"If-Range", etag}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_TRUE(changed->body == bytes);
    EXPECT_NE(changed->get_header_value("ETag"), etag);
  }

  // Addresses that name no track of this part.
  for (const std::string path : {"/video-files/dash/170001001-25800000002/80-avc.m4s",
                                 "/video-files/dash/170001001-25800000001/80-vp9.m4s",
                                 "/video-files/dash/170001001-25800000001/../catalog.json",
                                 "/video-files/mirror9/dash/170001001-25800000001/80-avc.m4s",
                                 "/video-files/dash/170001001/80-avc.m4s"}) {
    // A different cid, a codec with no file, a parent-directory step, an extra path segment and a
    // folder without its cid must each get 404.
    const auto missing = get(path);
    ASSERT_TRUE(missing) << path;
    EXPECT_EQ(missing->status, 404) << path;
  }
}

TEST_F(SampleServiceDashTest, PrimaryTrackStatusSendsClientsToTheBackups) {
  const SampleJson data = play(Who::kPremium, 4048, 1, 0);
  const SampleJson& video = data["dash"]["video"][0];
  const SampleJson& audio = data["dash"]["audio"][0];
  for (const int status : {403, 404}) {
    SCOPED_TRACE(status);
    // Only the main address answers with the set status. Every backup still serves the real bytes.
    service_.set_primary_track_status(status);
    for (const SampleJson* entry : {&video, &audio}) {
      const auto primary = get(path_of((*entry)["baseUrl"]));
      ASSERT_TRUE(primary);
      EXPECT_EQ(primary->status, status);
      for (const auto& backup : (*entry)["backupUrl"]) {
        const auto served = get(path_of(backup));
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200);
        EXPECT_TRUE(served->body == track_bytes(file_of((*entry)["baseUrl"])));
      }
    }
  }
  // A status of 0 puts the main address back to serving the file.
  service_.set_primary_track_status(0);
  const auto again = get(path_of(video["baseUrl"]));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
}

TEST_F(SampleServiceDashTest, TrackFilesKeepTheFileHostRulesAndFaultsPerPath) {
  const SampleJson data = play(Who::kNormal, 4048, 1, 0);
  const std::string video = path_of(data["dash"]["video"][0]["baseUrl"]);
  const std::string audio = path_of(data["dash"]["audio"][0]["baseUrl"]);
  const std::string audio_backup = path_of(data["dash"]["audio"][0]["backupUrl"][0]);

  // Cutting the audio track's address leaves the video track and the
  // audio track's backup alone.
  service_.set_fault(audio.substr(0, audio.find('?')), {.kind = FaultKind::kCutBody});
  // The cut body leaves no usable response for the audio address, while the video address and the
  // audio backup are untouched.
  EXPECT_FALSE(get(audio));
  const auto whole_video = get(video);
  ASSERT_TRUE(whole_video);
  EXPECT_TRUE(whole_video->body == track_bytes(file_of(video)));
  const auto backup = get(audio_backup);
  ASSERT_TRUE(backup);
  EXPECT_TRUE(backup->body == track_bytes(file_of(audio)));
  // A fault on every address of a track, backups included.
  service_.set_fault("/video-files/", {.kind = FaultKind::kChunked, .query_contains = "30280.m4s"});
  const auto chunked = get(audio_backup);
  ASSERT_TRUE(chunked);
  EXPECT_FALSE(chunked->has_header("Content-Length"));
  EXPECT_TRUE(chunked->body == track_bytes("30280.m4s"));
  // Faults are cleared before the rules change, so the header cases below see only the rules.
  service_.clear_faults();

  // Today's file host: a Referer of the video site, no cookie, no HEAD.
  service_.set_rules({});
  const std::string page = service_.origin() + "/video/" + std::string(sample::kOnePartBvid);
  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
  };
  // A fresh normal sign-in supplies the cookie that must be refused.
  const std::string cookie = "SESSDATA=" + service_.sign_in(SampleAccountKind::kNormal).sessdata;
  const std::vector<Case> cases = {
      {"from the video page", {{"Referer", page}, {"Range", "bytes=0-9"}}, 206},
      {"without a Referer", {{"Range", "bytes=0-9"}}, 403},
      {"from another site", {{"Referer", "https://example.org/"}}, 403},
      {"with the login cookie", {{"Referer", page}, {"Cookie", cookie}}, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = get(video, c.headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
  }
  // A HEAD with the right Referer still gets 404.
  httplib::Client client(service_.origin());
  const auto head = client.Head(video.c_str(), {{"Referer", page}});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 404);
}

// Play calls without the DASH bit keep returning the plain MP4 answer.
TEST_F(SampleServiceDashTest, PlayCallsWithoutTheDashBitKeepTheirMp4Answer) {
  const std::string plain = "/x/player/playurl?avid=" + std::string(sample::kOnePartAid) +
                            "&cid=" + std::string(sample::kOnePartCid) +
                            "&qn=1&type=&otype=json&platform=html5&high_quality=1";
  const auto expected = get(plain);
  ASSERT_TRUE(expected);
  const std::string premium = cookie_of(Who::kPremium);
  // fnval 0, 1 and 4032 lack bit 16, "x" is not a number, and an empty suffix sends no fnval. All
  // must match the plain answer even with a premium cookie.
  for (const std::string suffix : {"&fnval=0", "&fnval=1", "&fnval=4032", "&fnval=x", ""}) {
    SCOPED_TRACE(suffix);
    const auto result = get(plain + suffix, {{"Cookie", premium}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, expected->body);
  }
  const SampleJson answer = SampleJson::parse(expected->body);
  // The plain MP4 answer accepts only quality 16 and has no dash object.
  EXPECT_EQ(answer["data"]["accept_quality"], SampleJson::parse("[16]"));
  EXPECT_FALSE(answer["data"].contains("dash"));
}

}  // namespace
}  // namespace pelmora
