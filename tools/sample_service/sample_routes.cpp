// The routes of the sample service: each turns a request into the answer the
// video service would give, from the catalog and the data folder.
#include <httplib.h>

#include <cctype>

#include "service/wbi_signer.h"
#include "tools/sample_service/raw_deflate.h"
#include "tools/sample_service/sample_answer.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {

namespace {

// Two to the 36th power bytes, 68719476736. This is the largest size= that video_file_answer will
// synthesize; anything larger answers 404.
constexpr std::uint64_t kLargestSyntheticFile = std::uint64_t{1} << 36;

// Escapes the four characters that could end an attribute or start a tag, for the title and
// keywords placed in the page template.
std::string html_escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A query parameter as a page number or size; `fallback` when absent.
int int_param(const httplib::Request& request, const char* name, int fallback) {
  // An absent parameter gives `fallback`. A present one that is not a number, or is above 1000000,
  // gives -1, which every caller's pn < 1 or ps < 1 check turns into -400. For example, pn=abc
  // gives -1 and then -400.
  if (!request.has_param(name))
    return fallback;
  std::uint64_t value = 0;
  if (!parse_number(request.get_param_value(name), value) || value > 1000000)
    return -1;
  return static_cast<int>(value);
}

// A single path segment made of safe characters, or empty.
std::string_view safe_name(std::string_view name) {
  // Rejecting "..", and any character outside letters, digits and "._-", keeps the name to one
  // path segment. Callers treat an empty result as 404.
  if (name.empty() || name.find("..") != std::string_view::npos)
    return {};
  for (const char c : name) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    if (!ok)
      return {};
  }
  return name;
}

SampleJson tag_json(int index, const std::string& name) {
  SampleJson tag = SampleJson::object();
  // Ids and counts follow the tag's position. Index 2 gives tag_id 4002, use 1202 and atten 32.
  tag["tag_id"] = 4000 + index;
  tag["tag_name"] = name;
  tag["cover"] = "";
  tag["head_cover"] = "";
  tag["content"] = "";
  tag["short_content"] = "";
  tag["type"] = 3;
  tag["state"] = 0;
  tag["ctime"] = 1500000000;
  tag["count"] = {{"view", 0}, {"use", 1200 + index}, {"atten", 30 + index}};
  tag["is_atten"] = 0;
  tag["likes"] = 0;
  tag["hates"] = 0;
  tag["attribute"] = 0;
  tag["liked"] = 0;
  tag["hated"] = 0;
  tag["extra_attr"] = 0;
  return tag;
}

SampleAnswer json_answer(std::string text) {
  return {200, std::string(kSampleJsonType), std::move(text)};
}

// The listing items that the keyword search of an uploader's archives gives.
SampleJson archive_item(const SampleJson& space_item) {
  SampleJson item = SampleJson::object();
  // Copies only the keys that the space listing item actually has, so a missing key is left out
  // rather than set to null.
  for (const char* key : {"aid", "bvid", "title", "pic", "created", "length"}) {
    if (space_item.contains(key))
      item[key] = space_item.at(key);
  }
  return item;
}

}  // namespace

// Matches the path against each call in turn. Exact paths come first, then the prefix hosts, then
// "/<cid>.xml". Anything unmatched, including a picture path whose file name fails safe_name,
// falls through to a 404 page.
SampleAnswer SampleService::route(const httplib::Request& request, const ServiceRules& rules) {
  const std::string_view path = request.path;
  if (path == "/") {
    SampleAnswer answer{200, std::string(kSampleHtmlType), "<!DOCTYPE html><html></html>"};
    answer.headers.emplace_back("Set-Cookie", "buvid3=" + std::string(sample::kBuvid3) +
                                                  "; path=/; expires=Fri, 31 Dec 2027 "
                                                  "00:00:00 GMT");
    return answer;
  }
  if (path == "/x/frontend/finger/spi") {
    return json_answer(json_text(
        ok_json({{"b_3", sample::kBuvid3}, {"b_4", "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D"}}),
        rules));
  }
  if (path == "/x/web-interface/nav")
    return nav_answer(request, rules);
  if (path == "/x/passport-login/web/qrcode/generate")
    return qr_generate_answer(rules);
  if (path == "/x/passport-login/web/qrcode/poll")
    return qr_poll_answer(request, rules);
  if (path == "/x/web-interface/view")
    return view_answer(request, rules);
  if (path == "/x/web-interface/view/detail/tag")
    return tag_answer(request, rules);
  if (path == "/x/web-interface/view/detail")
    return detail_answer(request, rules);
  // The unsigned uploader listing answers only outside today_mode. In today_mode it is refused
  // with -799 and callers must use the wbi path below.
  if (path == "/x/space/arc/search") {
    if (rules.today_mode)
      return json_answer(json_text(service_status(-799, "请求过于频繁，请稍后再试"), rules));
    return uploader_answer(request, rules);
  }
  // value_or takes its argument by value, so the uploader answer is built before the signature
  // decides whether to use it.
  if (path == "/x/space/wbi/arc/search")
    return signature_refusal(request, rules).value_or(uploader_answer(request, rules));
  if (path == "/x/series/recArchivesByKeywords")
    return archives_answer(request, rules);
  if (path == "/x/player/wbi/playurl")
    return signature_refusal(request, rules).value_or(play_answer(request, rules));
  if (path == "/x/v3/fav/resource/list")
    return favourites_answer(request, rules);
  if (path == "/x/polymer/web-space/seasons_archives_list")
    return collection_answer(request, rules);
  if (path == "/x/series/archives")
    return series_answer(request, rules);
  if (path == "/x/v2/history/toview/web")
    return watch_later_answer(request, rules, true);
  if (path == "/x/v2/history/toview")
    return watch_later_answer(request, rules, false);
  if (path == "/x/player/playurl")
    return play_answer(request, rules);
  if (path == "/x/v1/dm/list.so") {
    std::uint64_t cid = 0;
    // An oid that is not a number answers -400 in JSON rather than XML.
    if (parse_number(request.get_param_value("oid"), cid)) {
      return comment_answer(std::to_string(cid), rules);
    }
    return {200, std::string(kSampleJsonType), json_text(service_status(-400, "请求错误"), rules)};
  }
  // In today_mode every video page is refused with 412 before the page branch below can run.
  if (path.starts_with("/video/") && rules.today_mode) {
    return {412, std::string(kSampleHtmlType),
            "<!DOCTYPE html><html><head><title>验证码</title></head><body><div "
            "id=\"challenge\">请完成验证后继续访问</div></body></html>"};
  }
  if (path.starts_with("/video/")) {
    std::string_view bvid = path.substr(7);
    // One trailing slash is allowed, so "/video/BV1PelOne001/" and "/video/BV1PelOne001" serve the
    // same page.
    if (bvid.ends_with('/'))
      bvid.remove_suffix(1);
    return video_page_answer(safe_name(bvid), rules);
  }
  if (path.starts_with("/bfs/archive/") || path.starts_with("/bfs/face/")) {
    // The picture hosts serve only the video site's browser pages.
    if (rules.today_mode && (!from_browser_page(request) || request.has_header("Cookie")))
      return error_page_answer(403);
    const std::size_t slash = path.rfind('/');
    // The folder is everything between "/bfs/" and the last '/'. For "/bfs/face/user30001001.jpg"
    // that is "face", and the file is read from images/face/.
    const std::string_view folder = path.substr(5, slash - 5);
    const std::string_view name = safe_name(path.substr(slash + 1));
    if (!name.empty()) {
      return file_answer("images/" + std::string(folder) + "/" + std::string(name), "image/jpeg");
    }
  }
  if (path.starts_with("/video-files/")) {
    // In today_mode a HEAD on a file host answers 404 before the referer and cookie checks.
    if (rules.today_mode && request.method == "HEAD")
      return error_page_answer(404);
    // Files are served only to a page of the video site; the file hosts
    // are not the service's own, so a cookie here went astray.
    if (rules.today_mode && (!request.get_header_value("Referer").starts_with(origin() + "/") ||
                             request.has_header("Cookie")))
      return error_page_answer(403);
    // Any path containing "/dash/" goes to track_file_answer, which also covers backup folders.
    // Other paths are progressive files.
    if (path.find("/dash/") != std::string_view::npos)
      return track_file_answer(request);
    return video_file_answer(request);
  }
  // Only top-level names are matched. In "/123.xml", rfind('/') is 0 and substr(1, size - 5) is
  // "123". A non-numeric name falls through to 404.
  if (path.size() > 5 && path.ends_with(".xml") && path.rfind('/') == 0) {
    std::uint64_t cid = 0;
    if (parse_number(path.substr(1, path.size() - 5), cid)) {
      return comment_answer(path.substr(1, path.size() - 5), rules);
    }
  }
  return error_page_answer(404);
}

bool SampleService::from_browser_page(const httplib::Request& request) const {
  const std::string agent = request.get_header_value("User-Agent");
  // A request counts as coming from a browser page only if the User-Agent starts with "Mozilla/5.0
  // ", does not contain MSIE, and the Referer lies under origin().
  return agent.starts_with("Mozilla/5.0 ") && agent.find("MSIE") == std::string::npos &&
         request.get_header_value("Referer").starts_with(origin() + "/");
}

std::optional<SampleAnswer> SampleService::signature_refusal(const httplib::Request& request,
                                                             const ServiceRules& rules) const {
  const std::string_view target = request.target;
  const std::size_t query = target.find('?');
  const std::size_t rid = target.find("&w_rid=");
  // The signed text is the raw query between '?' and "&w_rid=", so w_rid must follow at least one
  // parameter. A w_rid placed first, or a missing wts, is refused.
  if (query != std::string_view::npos && rid != std::string_view::npos && rid > query) {
    const std::string signed_part(target.substr(query + 1, rid - query - 1));
    const std::string mixin = wbi_mixin_key(sample::kWbiImgKey, sample::kWbiSubKey);
    if (request.get_param_value("w_rid") == md5_hex(signed_part + mixin) &&
        request.has_param("wts")) {
      return std::nullopt;
    }
  }
  // Every failed check gets the same -352 answer with a fixed voucher.
  SampleJson answer = service_status(-352, "风控校验失败");
  answer["data"] = {{"v_voucher", "voucher_5e7c1d2a-3b4f-4a6c-8d9e-0f1a2b3c4d5e"}};
  return json_answer(json_text(answer, rules));
}

SampleAnswer SampleService::archives_answer(const httplib::Request& request,
                                            const ServiceRules& rules) const {
  // The keywords are not matched: every archive of the uploader answers.
  std::uint64_t mid = 0;
  // The uploader page is reused with a page size of up to 100, rather than 50 as in
  // uploader_answer. Only the listing items and the count are carried over into archives and page.
  const int pn = int_param(request, "pn", 1);
  const int ps = int_param(request, "ps", 30);
  SampleJson answer;
  if (!parse_number(request.get_param_value("mid"), mid) || pn < 1 || ps < 1 || ps > 100) {
    answer = service_status(-400, "请求错误");
  } else if (const auto page = catalog_.uploader_page(mid, pn, ps, held_videos())) {
    SampleJson archives = SampleJson::array();
    for (const auto& item : page->at("list").at("vlist")) archives.push_back(archive_item(item));
    SampleJson data = SampleJson::object();
    data["archives"] = std::move(archives);
    data["page"] = {{"num", pn}, {"size", ps}, {"total", page->at("page").at("count")}};
    answer = ok_json(std::move(data));
  } else {
    answer = service_status(-404, "啥都木有");
  }
  return json_answer(json_text(answer, rules));
}

SampleAnswer SampleService::tag_answer(const httplib::Request& request,
                                       const ServiceRules& rules) const {
  const std::string bvid = request.get_param_value("bvid");
  // An unknown video answers -404, while a known video without tags answers an empty array.
  if (bvid.empty() || !catalog_.video(bvid))
    return json_answer(json_text(service_status(-404, "啥都木有"), rules));
  const std::vector<std::string> names = catalog_.tag_names(bvid);
  SampleJson tags = SampleJson::array();
  for (std::size_t i = 0; i < names.size(); ++i)
    tags.push_back(tag_json(static_cast<int>(i), names[i]));
  return json_answer(json_text(ok_json(std::move(tags)), rules));
}

SampleAnswer SampleService::detail_answer(const httplib::Request& request,
                                          const ServiceRules& rules) const {
  const std::string bvid = request.get_param_value("bvid");
  if (bvid.empty()) {
    return {200, std::string(kSampleJsonType), json_text(service_status(-400, "请求错误"), rules)};
  }
  const auto data = catalog_.video(bvid);
  if (!data)
    return {200, std::string(kSampleJsonType), json_text(service_status(-404, "啥都木有"), rules)};
  // The view call's data, the tag call's data and what the page shows beside them.
  SampleJson detail = SampleJson::object();
  detail["View"] = *data;
  const std::vector<std::string> names = catalog_.tag_names(bvid);
  SampleJson tags = SampleJson::array();
  for (std::size_t i = 0; i < names.size(); ++i)
    tags.push_back(tag_json(static_cast<int>(i), names[i]));
  detail["Tags"] = std::move(tags);
  // The card is the view data's owner object, or an empty object if the video has no owner.
  detail["Card"] = {{"card", data->contains("owner") ? data->at("owner") : SampleJson::object()}};
  detail["Related"] = SampleJson::array();
  return {200, std::string(kSampleJsonType), json_text(ok_json(std::move(detail)), rules)};
}

SampleAnswer SampleService::view_answer(const httplib::Request& request,
                                        const ServiceRules& rules) const {
  const std::string bvid = request.get_param_value("bvid");
  if (bvid.empty()) {
    return {200, std::string(kSampleJsonType), json_text(service_status(-400, "请求错误"), rules)};
  }
  const auto data = catalog_.video(bvid);
  const SampleJson answer = data ? ok_json(*data) : service_status(-404, "啥都木有");
  return {200, std::string(kSampleJsonType), json_text(answer, rules)};
}

SampleAnswer SampleService::uploader_answer(const httplib::Request& request,
                                            const ServiceRules& rules) const {
  std::uint64_t mid = 0;
  const int pn = int_param(request, "pn", 1);
  const int ps = int_param(request, "ps", 30);
  SampleJson answer;
  if (!parse_number(request.get_param_value("mid"), mid) || pn < 1 || ps < 1 || ps > 50) {
    answer = service_status(-400, "请求错误");
  } else if (const auto data = catalog_.uploader_page(mid, pn, ps, held_videos())) {
    answer = ok_json(*data);
  } else {
    answer = service_status(-404, "啥都木有");
  }
  return {200, std::string(kSampleJsonType), json_text(answer, rules)};
}

SampleAnswer SampleService::favourites_answer(const httplib::Request& request,
                                              const ServiceRules& rules) const {
  std::uint64_t media_id = 0;
  const int pn = int_param(request, "pn", 1);
  // The default page size of 0 fails the ps < 1 check, so a request without ps always answers
  // -400.
  const int ps = int_param(request, "ps", 0);
  SampleJson answer;
  if (!parse_number(request.get_param_value("media_id"), media_id) || pn < 1 || ps < 1 || ps > 20) {
    answer = service_status(-400, "请求错误");
  } else if (const auto data = catalog_.favourites_page(
                 media_id, pn, ps, !rules.null_medias_past_end, held_videos())) {
    answer = ok_json(*data);
  } else {
    answer = service_status(-404, "啥都木有");
  }
  return {200, std::string(kSampleJsonType), json_text(answer, rules)};
}

SampleAnswer SampleService::collection_answer(const httplib::Request& request,
                                              const ServiceRules& rules) const {
  std::uint64_t mid = 0;
  std::uint64_t season_id = 0;
  const int pn = int_param(request, "page_num", 1);
  const int ps = int_param(request, "page_size", 30);
  SampleJson answer;
  if (!parse_number(request.get_param_value("mid"), mid) ||
      !parse_number(request.get_param_value("season_id"), season_id) || pn < 1 || ps < 1 ||
      ps > 100) {
    answer = service_status(-400, "请求错误");
  } else if (const auto data = catalog_.collection_page(season_id, pn, ps, held_videos())) {
    answer = ok_json(*data);
  } else {
    answer = service_status(-404, "啥都木有");
  }
  return json_answer(json_text(answer, rules));
}

SampleAnswer SampleService::series_answer(const httplib::Request& request,
                                          const ServiceRules& rules) const {
  std::uint64_t mid = 0;
  std::uint64_t series_id = 0;
  const int pn = int_param(request, "pn", 1);
  const int ps = int_param(request, "ps", 20);
  // Sort defaults to "desc", and any value other than "asc" or "desc" answers -400.
  const std::string sort = request.has_param("sort") ? request.get_param_value("sort") : "desc";
  SampleJson answer;
  if (!parse_number(request.get_param_value("mid"), mid) ||
      !parse_number(request.get_param_value("series_id"), series_id) || pn < 1 || ps < 1 ||
      ps > 100 || (sort != "asc" && sort != "desc")) {
    answer = service_status(-400, "请求错误");
  } else if (const auto data =
                 catalog_.series_page(mid, series_id, pn, ps, sort == "desc", held_videos())) {
    answer = ok_json(*data);
  } else {
    answer = service_status(-404, "啥都木有");
  }
  return json_answer(json_text(answer, rules));
}

SampleAnswer SampleService::watch_later_answer(const httplib::Request& request,
                                               const ServiceRules& rules, bool paged) const {
  // The login check comes before parameter checks, so a logged-out client gets -101 even when pn
  // or ps is invalid.
  if (!account_of(request))
    return json_answer(json_text(service_status(-101, "账号未登录"), rules));
  const int pn = paged ? int_param(request, "pn", 1) : 1;
  // The unpaged call always asks for page 1 with ps 0 and skips the size check.
  const int ps = paged ? int_param(request, "ps", 20) : 0;
  if (pn < 1 || (paged && (ps < 1 || ps > 20)))
    return json_answer(json_text(service_status(-400, "请求错误"), rules));
  return json_answer(json_text(ok_json(catalog_.watch_later_page(pn, ps, held_videos())), rules));
}

SampleAnswer SampleService::play_answer(const httplib::Request& request,
                                        const ServiceRules& rules) const {
  std::uint64_t aid = 0;
  std::uint64_t cid = 0;
  std::optional<SamplePart> part;
  if (parse_number(request.get_param_value("avid"), aid) &&
      parse_number(request.get_param_value("cid"), cid)) {
    part = catalog_.part(aid, cid);
  }
  if (!part)
    return {200, std::string(kSampleJsonType), json_text(service_status(-404, "啥都木有"), rules)};
  // An invalid fnval gives -1 from int_param, whose bits are all set. The fnval > 0 guard keeps
  // that from counting as a DASH request, so it falls back to the progressive answer.
  if (const int fnval = int_param(request, "fnval", 1);
      rules.dash && fnval > 0 && (fnval & kFnvalDash) != 0) {
    return dash_play_answer(request, *part, rules);
  }

  std::string url = std::string(kSampleOriginMarker) + "/video-files/" + std::to_string(aid) + "-" +
                    std::to_string(cid) + ".mp4?platform=html5&trid=pelmora";
  std::uint64_t size = 0;
  {
    // file_sizes_ is read under mutex_. A size recorded for this cid wins over options_.file_size.
    std::lock_guard lock(mutex_);
    if (const auto it = file_sizes_.find(cid); it != file_sizes_.end())
      size = it->second;
  }
  if (size == 0)
    size = options_.file_size;
  // With a nonzero size, the address carries size=, so video_file_answer synthesizes that many
  // bytes. Otherwise the real sample file is served, and its length is the size reported here.
  if (size > 0) {
    url += "&size=" + std::to_string(size);
  } else {
    size = data_file("video/sample.mp4").value_or(std::string()).size();
  }
  // Durations are whole seconds, so 95 seconds becomes 95000 milliseconds for both length and
  // timelength.
  const int milliseconds = part->duration * 1000;
  SampleJson durl = SampleJson::object();
  durl["order"] = 1;
  durl["length"] = milliseconds;
  durl["size"] = size;
  durl["ahead"] = "";
  durl["vhead"] = "";
  durl["url"] = url;
  durl["backup_url"] = nullptr;
  SampleJson data = SampleJson::object();
  data["from"] = "local";
  data["result"] = "suee";
  data["message"] = "";
  // Only one quality, 16, is ever offered here, whatever qn asks.
  data["quality"] = 16;
  data["format"] = "mp4";
  data["timelength"] = milliseconds;
  data["accept_format"] = "mp4";
  data["accept_description"] = {"流畅 360P"};
  data["accept_quality"] = {16};
  data["video_codecid"] = 7;
  data["seek_param"] = "start";
  data["seek_type"] = "second";
  data["durl"] = SampleJson::array({durl});
  data["support_formats"] = SampleJson::array({{{"quality", 16},
                                                {"format", "mp4"},
                                                {"new_description", "360P 流畅"},
                                                {"display_desc", "360P"},
                                                {"superscript", ""}}});
  return {200, std::string(kSampleJsonType), json_text(ok_json(std::move(data)), rules)};
}

SampleAnswer SampleService::comment_answer(std::string_view cid, const ServiceRules& rules) const {
  std::string xml;
  // A cid without its own file gets the default list, with every "{cid}" replaced by this cid.
  if (auto own = data_file("danmaku/" + std::string(cid) + ".xml")) {
    xml = std::move(*own);
  } else {
    xml = replace_every(data_file("danmaku/default.xml").value_or(std::string()), "{cid}", cid);
  }
  SampleAnswer answer{200, "text/xml", std::move(xml)};
  if (rules.deflate_comments) {
    // The body is replaced by its raw deflate form before the header is added, so Content-Encoding
    // always matches the bytes sent.
    answer.body = raw_deflate(answer.body);
    answer.headers.emplace_back("Content-Encoding", "deflate");
  }
  return answer;
}

SampleAnswer SampleService::video_page_answer(std::string_view bvid,
                                              const ServiceRules& rules) const {
  // An empty bvid, meaning safe_name rejected it, skips the catalog lookup. A missing template
  // also answers 404.
  const auto data = bvid.empty() ? std::nullopt : catalog_.video(bvid);
  const auto page = data_file("video_page.html");
  if (!data || !page)
    return error_page_answer(404);

  const std::vector<std::string> names = catalog_.tag_names(bvid);
  SampleJson tags = SampleJson::array();
  for (std::size_t i = 0; i < names.size(); ++i)
    tags.push_back(tag_json(static_cast<int>(i), names[i]));
  SampleJson video_data = SampleJson::object();
  for (const char* key : {"bvid", "aid", "videos", "tid", "tname", "pic", "title", "pubdate",
                          "desc", "duration", "owner", "stat", "dimension"}) {
    if (data->contains(key))
      video_data[key] = data->at(key);
  }
  SampleJson state = SampleJson::object();
  // at() assumes the catalog data always has aid, bvid, owner and title. The optional keys above
  // are copied only when present.
  state["aid"] = data->at("aid");
  state["bvid"] = data->at("bvid");
  state["p"] = 1;
  state["videoData"] = video_data;
  state["upData"] = data->at("owner");
  state["tags"] = tags;

  const std::string title = data->at("title").get<std::string>();
  // The keywords are the title followed by each tag name after a comma, so title "T" with tags a
  // and b gives "T,a,b".
  std::string keywords = title;
  for (const auto& name : names) keywords += "," + name;
  // Inside a script element "<" must never appear raw, whatever the rules say.
  ServiceRules script_rules = rules;
  // The copy only changes escaping for the embedded state. The caller's rules and the JSON answers
  // stay unaffected.
  script_rules.escape_html_in_json = true;
  std::string html = replace_every(*page, "{title}", html_escape(title));
  html = replace_every(std::move(html), "{keywords}", html_escape(keywords));
  html = replace_every(std::move(html), "{state}", json_text(state, script_rules));
  return {200, std::string(kSampleHtmlType), std::move(html)};
}

SampleAnswer SampleService::file_answer(const std::string& file,
                                        std::string_view content_type) const {
  // A file missing from the data folder answers 404, and range requests are then handled by the
  // server using the full body.
  auto bytes = data_file(file);
  if (!bytes)
    return error_page_answer(404);
  SampleAnswer answer{200, std::string(content_type), std::move(*bytes)};
  answer.headers.emplace_back("Accept-Ranges", "bytes");
  return answer;
}

SampleAnswer SampleService::video_file_answer(const httplib::Request& request) const {
  // 13 skips "/video-files/". The remaining name must be a single safe segment, although the
  // sample file is served whatever that name is.
  const std::string_view name = safe_name(std::string_view(request.path).substr(13));
  if (name.empty())
    return error_page_answer(404);
  SampleAnswer answer;
  if (!request.has_param("size")) {
    answer = file_answer("video/sample.mp4", "video/mp4");
  } else {
    std::uint64_t size = 0;
    // size=0 is accepted and gives an empty synthetic body. A non-numeric size, or one above
    // kLargestSyntheticFile, answers 404.
    if (!parse_number(request.get_param_value("size"), size) || size > kLargestSyntheticFile)
      return error_page_answer(404);
    answer = SampleAnswer{200, "video/mp4", {}};
    answer.headers.emplace_back("Accept-Ranges", "bytes");
    // The body stays empty. synthetic_size tells the writer how many bytes to produce, and
    // add_validators uses that size instead of body.size().
    answer.synthetic = true;
    answer.synthetic_size = size;
  }
  if (answer.status == 200)
    add_validators(answer, name, request);
  return answer;
}

void SampleService::add_validators(SampleAnswer& answer, std::string_view name,
                                   const httplib::Request& request) const {
  // Validators as a CDN sends them: the file's identity and its version.
  const std::uint64_t size = answer.synthetic ? answer.synthetic_size : answer.body.size();
  const int version = file_version_.load();
  // For example, name "170001001-25800000001.mp4", size 1000 and version 2 give the ETag
  // "170001001-25800000001.mp4-1000-v2" in quotes.
  const std::string etag =
      "\"" + std::string(name) + "-" + std::to_string(size) + "-v" + std::to_string(version) + "\"";
  const std::string last_modified =
      "Mon, 0" + std::to_string(1 + version % 9) + " Jun 2026 08:00:00 GMT";
  answer.headers.emplace_back("ETag", etag);
  answer.headers.emplace_back("Last-Modified", last_modified);
  // If-Range of another version asks for the whole file (RFC 9110 13.1.5);
  // httplib answers the ranges left in the request.
  const std::string if_range = request.get_header_value("If-Range");
  // An If-Range that matches neither validator drops the requested ranges, so the whole file is
  // sent. The Request is otherwise const, hence the const_cast.
  if (!if_range.empty() && if_range != etag && if_range != last_modified)
    const_cast<httplib::Request&>(request).ranges.clear();
}

void SampleService::change_file_versions() {
  // Bumping the version changes every ETag and Last-Modified. An If-Range from before the call
  // then no longer matches, and the client receives the whole file.
  ++file_version_;
}

}  // namespace pelmora
