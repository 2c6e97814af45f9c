/*
 * Builds the tvshow.nfo and episode .nfo texts from a VideoInfo and the part being added.
 * build_series_nfo joins the video's facts into "|"-separated information items, turns them into
 * tag and genre lines, and fills a fixed template with substitute_once, so text inserted for one
 * placeholder is never rescanned for another. Text values pass through xml_escape before
 * insertion, and the actor block comes from nfo_actor_block, which prefers structured creators
 * over the "/"-separated names. Nothing is shared between calls; each function depends only on its
 * arguments.
 */
#include "library/series_nfo.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "service/picture_hosts.h"
#include "web/text_helpers.h"
#include "web/utf8.h"

namespace pelmora {

namespace {

// "时间" and "番号" each occur twice, and substitute_once replaces every occurrence. The genre and tag
// placeholders are matched as whole indented lines, because their replacements are complete blocks
// carrying their own indent and CR LF, which is why no line end sits between them. "演员" stands
// just before the closing tag so the actor block ends the file.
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
    "  <num>番号</num>\r\n"
    "  <uniqueid type=\"bilibili\" default=\"true\">番号</uniqueid>\r\n"
    "  <genre>类别</genre>  <tag>标签</tag>演员</tvshow>";

// Fallback lines, used when no item is left to write; an empty item met in build_series_nfo also
// resets both lists to these.
constexpr std::string_view kDefaultGenre = "  <genre>无类别</genre>\r\n";
constexpr std::string_view kDefaultTag = "  <tag>无标签</tag>\r\n";

constexpr std::string_view kUploaderRole = "UP主";
// The servers split a genre at "/"; this one they leave whole.
constexpr std::string_view kGenreSlash = "／";

// Role and thumb lines are left out when empty, so actor_entry("") gives an entry with an empty
// name and only the type line.
std::string actor_entry(std::string_view name, std::string_view role = {},
                        std::string_view thumb = {}) {
  std::string entry = "  <actor>\r\n    <name>" + xml_escape(name) + "</name>\r\n";
  if (!role.empty())
    entry += "    <role>" + xml_escape(role) + "</role>\r\n";
  entry += "    <type>Actor</type>\r\n";
  if (!thumb.empty())
    entry += "    <thumb>" + xml_escape(thumb) + "</thumb>\r\n";
  return entry + "  </actor>\r\n";
}

// Names split from "/" carry no title or face, so only the first of them gets a role (the
// uploader's) and none gets a thumb; "A/B" gives A as uploader and B with no role.
std::vector<VideoCreator> creators_of(const VideoInfo& info) {
  if (!info.creators.empty())
    return info.creators;
  std::vector<VideoCreator> creators;
  for (std::string& name : split_items(info.creator_names, '/'))
    creators.push_back({.name = std::move(name)});
  return creators;
}

// The "/" is swapped before escaping, so "a/b" is written as "<genre>a／b</genre>".
std::string genre_line(std::string_view item) {
  return "  <genre>" + xml_escape(replace_many(item, {{"/", std::string(kGenreSlash)}})) +
         "</genre>\r\n";
}

// The partition and the service's tags, last first as the information items
// are, each once.
std::string partition_and_tag_genres(const VideoInfo& info, std::string_view tag_names) {
  std::vector<std::string> items = split_items(tag_names, '|');
  // Reversing the tags and then appending the partition means the partition is considered last;
  // with tags "x|y" and partition "y" the order is y, x, y, and the duplicate check leaves y then
  // x.
  std::reverse(items.begin(), items.end());
  items.push_back(info.category);
  std::vector<std::string> written;
  std::string genres;
  for (const std::string& item : items) {
    if (item.empty() || std::find(written.begin(), written.end(), item) != written.end())
      continue;
    written.push_back(item);
    genres += genre_line(item);
  }
  return genres.empty() ? std::string(kDefaultGenre) : genres;
}

std::string plot_of(const VideoInfo& info, const std::string& video_address) {
  // "?" and "&" are removed before the blank test, so a description made only of "?" counts as
  // empty and falls back to the title and address.
  const std::string description =
      replace_many(info.description, {{"?", ""}, {"&", ""}}, {.case_sensitive = true});
  if (description.find_first_not_of(" \t\r\n") != std::string::npos)
    return description;
  return info.title.empty() ? video_address : info.title + "\r\n" + video_address;
}

bool allowed_in_xml(char32_t c) {
  // Below 0x20 only tab, LF and CR pass; surrogates and U+FFFE/U+FFFF are rejected as well.
  if (c < 0x20)
    return c == '\t' || c == '\n' || c == '\r';
  return !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
}

std::string date_of(const VideoInfo& info) {
  // substr with position 0 never throws: a shorter or empty publish_time is returned whole.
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
    // next_code_point has already advanced pos, so continuing drops the character's bytes from the
    // output.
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
        // The original bytes from start to pos are copied, so allowed characters keep their exact
        // encoding instead of being re-encoded.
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
    // With no separator left, a non-empty rest becomes the last piece: "a||b|" gives "a", "", "b".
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
      // An empty placeholder would match at every position without consuming anything, so it is
      // skipped.
      if (entry.first.empty())
        continue;
      const std::size_t at = pattern.find(entry.first, pos);
      if (at == std::string_view::npos)
        continue;
      // The earliest match wins, and the longer key breaks a tie. best is non-null whenever at
      // equals best_at, because best_at stays npos only until the first match is found and find
      // never returns npos here.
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
    // Scanning resumes after the placeholder in the pattern, never inside the inserted value.
    pos = best_at + best->first.size();
  }
  return out;
}

std::string nfo_actor_block(const VideoInfo& info, const ServiceHosts* hosts) {
  const std::vector<VideoCreator> creators = creators_of(info);
  if (creators.empty())
    return actor_entry("");
  std::string block;
  // Each entry is prepended, so creators[0], the uploader, ends up last. An empty name discards
  // everything built so far: creators U, "", C give C's entry followed by one empty entry, and U
  // is gone.
  for (std::size_t i = 0; i < creators.size(); ++i) {
    const VideoCreator& creator = creators[i];
    if (creator.name.empty()) {
      block = actor_entry("");
      continue;
    }
    const std::string_view role = i == 0 ? kUploaderRole : std::string_view(creator.title);
    const bool thumb = hosts != nullptr && is_service_picture_address(creator.face, *hosts);
    block = actor_entry(creator.name, role, thumb ? creator.face : std::string_view()) + block;
  }
  return block;
}

std::string nfo_actor_block(std::string_view creator_names) {
  // A VideoInfo with no creators forces the "/" split path, and with no hosts no thumb lines are
  // written.
  VideoInfo info;
  info.creator_names = creator_names;
  return nfo_actor_block(info);
}

std::string nfo_runtime_minutes(std::string_view seconds) {
  std::uint64_t value = 0;
  // from_chars takes no sign or whitespace. An overflow saturates to UINT64_MAX, while any other
  // parse error or trailing text gives 0.
  const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
  if (error == std::errc::result_out_of_range)
    value = UINT64_MAX;
  else if (error != std::errc() || end != seconds.data() + seconds.size())
    value = 0;
  // Rounds up: "125" gives 2 + 1 = 3, "60" gives 1, and "0" or "" gives 0, raised to the minimum
  // of 1.
  return std::to_string(std::max<std::uint64_t>(1, value / 60 + (value % 60 != 0)));
}

std::string build_series_nfo(const VideoInfo& info, const VideoPart& part,
                             const SeriesNfoOptions& options) {
  const std::string video_address =
      service_address(options.hosts.video_page_host, "/video/" + info.bvid);
  // The tags string contains its own "|" separators, so every tag becomes a separate item after
  // the split.
  std::string information = date_of(info) + "|" + info.dimension + "|aid:" + info.aid +
                            "|cid:" + part.cid + "|" + video_address + "|" + info.creator_names +
                            "|" + info.category + "|" + part.name + "|" +
                            std::string(options.tag_names);
  // Empty fields leave runs of separators, which are collapsed here so fewer empty items reach the
  // loop.
  information = replace_many(information, {{"|||", "|"}, {"||", "|"}});
  const std::vector<std::string> items = split_items(information, '|');

  std::string genres;
  std::string tags;
  if (items.empty()) {
    genres = kDefaultGenre;
    tags = kDefaultTag;
  }
  for (const std::string& item : items) {
    // An empty item still reaching the loop (for instance a leading one when the date is empty)
    // restarts both lists from the defaults. Later items are then prepended above the default
    // line.
    if (item.empty()) {
      genres = kDefaultGenre;
      tags = kDefaultTag;
      continue;
    }
    // Prepending puts the last item first: items "a|b" give b's line above a's.
    genres = genre_line(item) + genres;
    tags = "  <tag>" + xml_escape(item) + "</tag>\r\n" + tags;
  }
  // The per-item genres built above are discarded in this mode, while tags keep every item.
  if (options.genres == NfoGenres::kPartitionAndTags)
    genres = partition_and_tag_genres(info, options.tag_names);

  return substitute_once(kSeriesTemplate,
                         {
                             {"标题", xml_escape(info.title)},
                             {"时间", xml_escape(date_of(info))},
                             {"番号", xml_escape(info.bvid)},
                             {"时长", nfo_runtime_minutes(info.first_part_seconds)},
                             {"年份", xml_escape(info.publish_time.substr(0, 4))},
                             {"  <genre>类别</genre>", genres},
                             {"  <tag>标签</tag>", tags},
                             {"演员", nfo_actor_block(info, &options.hosts)},
                             {"简介", xml_escape(plot_of(info, video_address))},
                         });
}

std::string build_episode_nfo(const VideoInfo& info, const VideoPart& part, int k) {
  const std::string date = xml_escape(date_of(info));
  // An empty part name falls back to the video's title.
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
         nfo_actor_block(info) + "</episodedetails>";
}

}  // namespace pelmora
