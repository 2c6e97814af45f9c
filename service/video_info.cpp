#include "service/video_info.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "service/picture_fetch.h"
#include "service/service_call.h"
#include "service/service_session.h"
#include "service/video_id.h"
#include "web/date_time_format.h"
#include "web/file_write.h"
#include "web/json_doc.h"
#include "web/path_checks.h"
#include "web/text_helpers.h"
#include "web/web_request.h"

namespace pelmora {

namespace {

constexpr std::string_view kRefused = "请求被拦截";
constexpr std::string_view kErrorPrefix = "错误代码:";
constexpr std::int64_t kChinaOffsetSeconds = 8 * 3600;
constexpr std::int64_t kMaxPartCount = std::numeric_limits<int>::max();

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

std::int64_t whole_number(const JsonDoc& doc, std::string_view path) {
  const double value = doc.get_number(path);
  if (!std::isfinite(value) || std::fabs(value) > 9e18)
    return 0;
  return static_cast<std::int64_t>(value);
}

// Line breaks as CR LF, stray CRs dropped.
std::string crlf_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\r')
      continue;
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

std::string with_slash(std::string folder) {
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder;
}

}  // namespace

std::string china_time_text(std::int64_t unix_seconds) {
  const std::int64_t local = unix_seconds + kChinaOffsetSeconds;
  std::int64_t days = local / 86400;
  std::int64_t rest = local % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  DateTime value;
  civil_from_days(days, value.year, value.month, value.day);
  value.hour = static_cast<int>(rest / 3600);
  value.minute = static_cast<int>(rest % 3600 / 60);
  value.second = static_cast<int>(rest % 60);
  return format_date_time(value, "-", ":", 3);
}

VideoInfo video_info_from_answer(std::string_view answer_body) {
  VideoInfo info;
  JsonDoc doc;
  doc.parse(decode_utf8_body(answer_body));
  if (doc.get_text("message") == kRefused) {
    info.error_text = kRefused;
    return info;
  }
  if (const std::string code = doc.get_json("code"); code != "0") {
    info.error_text = std::string(kErrorPrefix) + code;
    info.error_code = code;
    return info;
  }

  info.bvid = doc.get_text("data.bvid");
  // The id goes into folder names, the nfo and the subtitle header; one that
  // is no plain id counts as missing, and the add goes by its link's id.
  if (!is_plain_video_id(info.bvid))
    info.bvid.clear();
  info.aid = doc.get_id_text("data.aid");
  info.part_count = static_cast<int>(
      std::clamp<std::int64_t>(whole_number(doc, "data.videos"), 0, kMaxPartCount));
  // The pages themselves bound the loop: "videos" is only the service's word.
  const int listed = std::max(doc.count("data.pages"), 1);
  for (int i = 0; i < listed; ++i) {
    const std::string page = "data.pages[" + std::to_string(i) + "]";
    VideoPart part{doc.get_id_text(page + ".cid"), doc.get_text(page + ".part")};
    info.cid_list += "[" + part.cid + "]";
    info.part_names += "[" + part.name + "]";
    info.parts.push_back(std::move(part));
  }

  info.category = doc.get_text("data.tname");
  // The staff list starts with the uploader, as "owner" names them.
  const int staff = doc.count("data.staff");
  info.creators.push_back({doc.get_text("data.owner.name"), doc.get_id_text("data.owner.mid"),
                           doc.get_text("data.owner.face"),
                           staff > 0 ? doc.get_text("data.staff[0].title") : std::string()});
  for (int i = 1; i < staff; ++i) {
    const std::string member = "data.staff[" + std::to_string(i) + "]";
    info.creators.push_back({doc.get_text(member + ".name"), doc.get_id_text(member + ".mid"),
                             doc.get_text(member + ".face"), doc.get_text(member + ".title")});
  }
  for (std::size_t i = 0; i < info.creators.size(); ++i) {
    const VideoCreator& creator = info.creators[i];
    info.creator_names += (i == 0 ? "" : "/") + creator.name;
    info.creator_mids += (i == 0 ? "" : "/") + creator.mid;
    info.creator_faces += (i == 0 ? "" : "|") + creator.face;
  }

  info.cover_url = doc.get_text("data.pic");
  info.title = doc.get_text("data.title");
  info.publish_time = china_time_text(whole_number(doc, "data.pubdate"));
  info.description = crlf_lines(doc.get_text("data.desc"));
  info.likes = whole_number(doc, "data.stat.like");
  info.coins = whole_number(doc, "data.stat.coin");
  info.favourites = whole_number(doc, "data.stat.favorite");
  info.shares = whole_number(doc, "data.stat.share");
  info.replies = whole_number(doc, "data.stat.reply");
  info.danmaku_count = whole_number(doc, "data.stat.danmaku");
  info.dislikes = whole_number(doc, "data.stat.dislike");
  info.first_part_seconds = doc.get_id_text("data.pages[0].duration");
  info.dynamic_text = crlf_lines(doc.get_text("data.dynamic"));
  info.dimension =
      doc.get_json("data.dimension.width") + "x" + doc.get_json("data.dimension.height");
  return info;
}

std::string avatar_path(const std::string& avatar_dir, std::string_view creator_name) {
  const std::string name = clean_file_name(creator_name);
  if (name.empty() || avatar_dir.empty())
    return {};
  return with_slash(avatar_dir) + name + ".jpg";
}

void store_avatars(const VideoInfo& info, const std::string& avatar_dir,
                   std::string_view identity_headers) {
  for (const VideoCreator& creator : info.creators) {
    const std::string path = avatar_path(avatar_dir, creator.name);
    if (path.empty() || creator.face.empty() || file_exists(path))
      continue;
    const HttpGetResult image = fetch_picture(creator.face, identity_headers);
    if (!image.ok || image.body.empty())
      continue;
    std::error_code error;
    std::filesystem::create_directories(avatar_dir, error);
    write_file_atomically(path, image.body);
  }
}

VideoInfo video_info_from_detail_answer(std::string_view answer_body) {
  JsonDoc doc;
  doc.parse(decode_utf8_body(answer_body));
  if (doc.get_json("code") != "0" || doc.type_of("data.View") != 4) {
    VideoInfo failed = video_info_from_answer(answer_body);
    if (failed.error_text.empty())
      failed.error_text = std::string(kErrorPrefix) + doc.get_json("code");
    return failed;
  }
  // The View is the view call's data: read as the view answer it stands for.
  VideoInfo info = video_info_from_answer(R"({"code":0,"data":)" + doc.get_json("data.View") + "}");
  std::string names;
  const int tags = doc.count("data.Tags");
  for (int i = 0; i < tags; ++i) {
    if (i > 0)
      names += "|";
    names += doc.get_text("data.Tags[" + std::to_string(i) + "].tag_name");
  }
  info.tag_names = std::move(names);
  return info;
}

VideoInfo lookup_video(std::string_view bvid, const VideoLookupOptions& options) {
  const std::string path = "/x/web-interface/view?bvid=" + std::string(bvid);
  VideoInfo info;
  if (options.session != nullptr) {
    ServiceSession& session = *options.session;
    // One call for the info and the tags; the plain info call when the
    // detail call gives no View (a refusal stands: the other would be refused too).
    ServiceResponse answer =
        service_get_json(session,
                         service_address(options.hosts.api_host,
                                         "/x/web-interface/view/detail?bvid=" + std::string(bvid)),
                         CallKind::kInfo);
    if (!answer.refused) {
      info = video_info_from_detail_answer(answer.text);
      if (!info.error_text.empty()) {
        answer = service_get_json(session, service_address(options.hosts.api_host, path),
                                  CallKind::kInfo);
        if (!answer.refused)
          info = video_info_from_answer(answer.text);
      }
    }
    if (answer.refused) {
      info = VideoInfo{};
      info.error_text = failure_text(answer);
      info.error_code = answer.code;
      return info;
    }
  } else {
    WebRequestOptions request;
    request.url = service_address(options.hosts.api_host, path);
    request.proxy = options.proxy;
    request.timeout_seconds = options.timeout_seconds;
    info = video_info_from_answer(web_request(request).body);
  }
  if (info.error_text.empty() && !options.avatar_dir.empty()) {
    store_avatars(info, options.avatar_dir,
                  options.session != nullptr ? options.session->identity_headers()
                                             : browser_identity_headers(options.hosts));
  }
  return info;
}

}  // namespace pelmora
