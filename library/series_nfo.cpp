#include "library/series_nfo.h"

#include "service/service_hosts.h"
#include "web/text_helpers.h"
#include "web/utf8.h"

namespace pelmora {

namespace {

constexpr std::string_view kSeriesTemplate =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
    "<tvshow>\r\n"
    "  <plot>简介</plot>\r\n"
    "  <title>标题</title>\r\n"
    "  <year>年份</year>\r\n"
    "  <mpaa>PG</mpaa>\r\n"
    "  <customrating>PG</customrating>\r\n"
    "  <countrycode>CN</countrycode>\r\n"
    "  <premiered>时间</premiered>\r\n"
    "  <release>时间</release>\r\n"
    "  <runtime>时长</runtime>\r\n"
    "  <country>中国</country>\r\n"
    "  <id>番号</id>\r\n"
    "  <num>番号</num>\r\n"
    "  <uniqueid type=\"bilibili\" default=\"true\">番号</uniqueid>\r\n"
    "  <genre>类别</genre>  <tag>标签</tag>演员</tvshow>";

constexpr std::string_view kDefaultGenre = "  <genre>无类别</genre>\r\n";
constexpr std::string_view kDefaultTag = "  <tag>无标签</tag>\r\n";

std::string actor_entry(std::string_view escaped_name) {
  return "  <actor>\r\n    <name>" + std::string(escaped_name) +
         "</name>\r\n    <type>Actor</type>\r\n  </actor>\r\n";
}

bool allowed_in_xml(char32_t c) {
  if (c < 0x20)
    return c == '\t' || c == '\n' || c == '\r';
  return !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
}

std::string date_of(const VideoInfo& info) {
  return info.publish_time.substr(0, 10);
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(text, pos);
    if (!allowed_in_xml(c))
      continue;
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
      default:
        out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

std::vector<std::string> split_items(std::string_view text, char separator) {
  std::vector<std::string> items;
  if (text.empty())
    return items;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      if (start < text.size())
        items.emplace_back(text.substr(start));
      break;
    }
    items.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

std::string substitute_once(std::string_view pattern,
                            const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  out.reserve(pattern.size() * 2);
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    std::size_t best_at = std::string_view::npos;
    const std::pair<std::string, std::string>* best = nullptr;
    for (const auto& entry : values) {
      if (entry.first.empty())
        continue;
      const std::size_t at = pattern.find(entry.first, pos);
      if (at == std::string_view::npos)
        continue;
      if (at < best_at || (at == best_at && entry.first.size() > best->first.size())) {
        best_at = at;
        best = &entry;
      }
    }
    if (best == nullptr) {
      out.append(pattern.substr(pos));
      break;
    }
    out.append(pattern.substr(pos, best_at - pos));
    out += best->second;
    pos = best_at + best->first.size();
  }
  return out;
}

std::string nfo_actor_block(std::string_view creator_names) {
  const std::vector<std::string> names = split_items(creator_names, '/');
  if (names.empty())
    return actor_entry("");
  std::string block;
  for (const std::string& name : names) {
    block = name.empty() ? actor_entry("") : actor_entry(xml_escape(name)) + block;
  }
  return block;
}

std::string build_series_nfo(const VideoInfo& info, const VideoPart& part,
                             std::string_view tag_names, std::string_view video_page_host) {
  std::string information =
      date_of(info) + "|" + info.dimension + "|aid:" + info.aid + "|cid:" + part.cid + "|" +
      service_address(video_page_host, "/video/" + info.bvid) + "|" + info.creator_names + "|" +
      info.category + "|" + part.name + "|" + std::string(tag_names);
  information = replace_many(information, {{"|||", "|"}, {"||", "|"}});
  const std::vector<std::string> items = split_items(information, '|');

  std::string genres;
  std::string tags;
  if (items.empty()) {
    genres = kDefaultGenre;
    tags = kDefaultTag;
  }
  for (const std::string& item : items) {
    if (item.empty()) {
      genres = kDefaultGenre;
      tags = kDefaultTag;
      continue;
    }
    const std::string value = xml_escape(item);
    genres = "  <genre>" + value + "</genre>\r\n" + genres;
    tags = "  <tag>" + value + "</tag>\r\n" + tags;
  }

  const std::string description =
      replace_many(info.description, {{"?", ""}, {"&", ""}}, {.case_sensitive = true});
  return substitute_once(kSeriesTemplate, {
                                              {"标题", xml_escape(info.title)},
                                              {"时间", xml_escape(date_of(info))},
                                              {"番号", xml_escape(info.bvid)},
                                              {"时长", xml_escape(info.first_part_seconds) + "秒"},
                                              {"年份", xml_escape(info.publish_time.substr(0, 4))},
                                              {"  <genre>类别</genre>", genres},
                                              {"  <tag>标签</tag>", tags},
                                              {"演员", nfo_actor_block(info.creator_names)},
                                              {"简介", xml_escape(description)},
                                          });
}

std::string build_episode_nfo(const VideoInfo& info, const VideoPart& part, int k) {
  const std::string date = xml_escape(date_of(info));
  const std::string title = part.name.empty() ? info.title : part.name;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
         "<episodedetails>\r\n"
         "  <title>" +
         xml_escape(title) +
         "</title>\r\n"
         "  <season>1</season>\r\n"
         "  <episode>" +
         std::to_string(k) +
         "</episode>\r\n"
         "  <aired>" +
         date +
         "</aired>\r\n"
         "  <premiered>" +
         date +
         "</premiered>\r\n"
         "  <plot>" +
         xml_escape(info.description) +
         "</plot>\r\n"
         "  <uniqueid type=\"bilibili\">" +
         xml_escape(info.bvid) + "_p" + std::to_string(k) + "</uniqueid>\r\n" +
         nfo_actor_block(info.creator_names) + "</episodedetails>";
}

}  // namespace pelmora
