// A video-info answer as the add procedure uses it: the VideoInfo, then the
// series folder names, the grouping folders, the episode file names and the
// avatar file names, which never leave their folder, and the two nfo texts,
// which are well-formed UTF-8 XML that gives back the title, the plot, the
// creators and the BV id the folder is claimed by. An input of the form
// "<answer>\0<text>" also reads <text> as a tag answer, or else as the video
// page the tags are taken from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "fuzz/fuzz_checks.h"
#include "library/library_layout.h"
#include "library/series_folder.h"
#include "library/series_nfo.h"
#include "library/tag_names.h"
#include "service/video_info.h"
#include "web/encoding.h"
#include "web/text_helpers.h"
#include "web/utf8.h"

namespace {

using pelmora::fuzz::is_safe_name;
using pelmora::fuzz::require;

// The id of the link the add started from; the folder goes by it when the
// answer names none.
constexpr std::string_view kLinkBvid = "BV1PelDemo01";

bool allowed_in_xml(char32_t c) {
  if (c < 0x20)
    return c == '\t' || c == '\n' || c == '\r';
  return !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
}

// What an XML reader gives back for `text` put into an element: characters
// XML cannot hold are gone, line ends are LF, and a text of blanks alone
// gives no text at all.
std::string as_read_back(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = pelmora::next_code_point(text, pos);
    if (!allowed_in_xml(c))
      continue;
    if (c == '\r') {
      out += '\n';
      if (pos < text.size() && text[pos] == '\n')
        ++pos;
      continue;
    }
    out.append(text.substr(start, pos - start));
  }
  if (out.find_first_not_of(" \t\r\n") == std::string::npos)
    return {};
  return out;
}

std::string_view text_of(const pugi::xml_node& element) {
  return element.text().get();
}

pugi::xml_node parse_nfo(pugi::xml_document& document, const std::string& nfo, const char* root) {
  require(pelmora::fuzz::is_valid_utf8(nfo), "nfo is not UTF-8");
  const pugi::xml_parse_result result =
      document.load_buffer(nfo.data(), nfo.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) {
    std::fprintf(stderr, "%s at %td\n", result.description(), result.offset);
    require(false, "nfo is no well-formed XML");
  }
  const pugi::xml_node element = document.document_element();
  require(std::strcmp(element.name(), root) == 0, "nfo has the wrong root element");
  require(!element.next_sibling(), "nfo has a second root element");
  return element;
}

// Every actor is a creator of the video (or the empty stand-in): one of the
// answer's creators, or of the names text when the answer listed none.
void check_actors(const pugi::xml_node& root, const pelmora::VideoInfo& info) {
  std::vector<std::string> names;
  for (const pelmora::VideoCreator& creator : info.creators) names.push_back(creator.name);
  if (names.empty())
    names = pelmora::split_items(info.creator_names, '/');
  for (const pugi::xml_node& actor : root.children("actor")) {
    const std::string_view name = text_of(actor.child("name"));
    bool known = name.empty();
    for (const std::string& creator : names) known = known || name == as_read_back(creator);
    require(known, "an actor is no creator of the video");
  }
}

void check_series_nfo(const pelmora::VideoInfo& info, const pelmora::VideoPart& part,
                      const std::string& tags) {
  for (const pelmora::NfoGenres genres :
       {pelmora::NfoGenres::kPartitionAndTags, pelmora::NfoGenres::kAllFacts}) {
    const std::string nfo =
        pelmora::build_series_nfo(info, part, {.tag_names = tags, .genres = genres});
    pugi::xml_document document;
    const pugi::xml_node root = parse_nfo(document, nfo, "tvshow");
    require(text_of(root.child("title")) == as_read_back(info.title), "series title changed");
    // The description, or a stand-in when it is blank: never an empty plot
    // that an online provider would fill from a show of the same title.
    const std::string plot =
        pelmora::replace_many(info.description, {{"?", ""}, {"&", ""}}, {.case_sensitive = true});
    if (plot.find_first_not_of(" \t\r\n") != std::string::npos)
      require(text_of(root.child("plot")) == as_read_back(plot), "series plot changed");
    else
      require(!text_of(root.child("plot")).empty(), "series plot empty");
    // The servers split genres at "/".
    for (const pugi::xml_node& genre : root.children("genre"))
      require(text_of(genre).find('/') == std::string_view::npos, "a genre holds a /");
    // The folder belongs to the video this file names.
    require(pelmora::series_nfo_bvid(nfo) == info.bvid, "tvshow.nfo does not name the video");
    check_actors(root, info);
  }
}

void check_episode_nfo(const pelmora::VideoInfo& info, const pelmora::VideoPart& part, int k) {
  const std::string nfo = pelmora::build_episode_nfo(info, part, k);
  pugi::xml_document document;
  const pugi::xml_node root = parse_nfo(document, nfo, "episodedetails");
  const std::string& title = part.name.empty() ? info.title : part.name;
  require(text_of(root.child("title")) == as_read_back(title), "episode title changed");
  require(text_of(root.child("plot")) == as_read_back(info.description), "episode plot changed");
  require(text_of(root.child("episode")) == std::to_string(k), "episode number changed");
  check_actors(root, info);
}

// A grouping folder: a name that cleans to nothing adds no level.
void check_level(std::string_view name) {
  const std::string level = pelmora::LibraryLayout::group_folder_name(name);
  require(level.empty() || is_safe_name(level), "grouping folder name leaves its folder");
}

std::string tag_names(std::string_view text) {
  if (std::optional<std::string> names = pelmora::tag_names_from_answer(text))
    return *names;
  return pelmora::tag_names_from_page(pelmora::text_from_utf8(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  pelmora::VideoInfo info = pelmora::video_info_from_answer(input.substr(0, split));
  const std::string tags =
      split == std::string_view::npos ? std::string() : tag_names(input.substr(split + 1));
  if (!info.error_text.empty())
    return 0;
  require(!info.parts.empty(), "a video without parts");
  if (info.bvid.empty())
    info.bvid = kLinkBvid;

  const pelmora::PerVideoLayout layout;
  const pelmora::VideoNaming video{.title = info.title, .bvid = info.bvid};
  const std::string folder = layout.series_folder_name(video);
  const std::string twin = layout.series_folder_name_with_id(video);
  require(is_safe_name(folder), "series folder name leaves the library");
  require(is_safe_name(twin), "series folder name with the id leaves the library");
  require(folder != twin, "both folders of a title are one");
  check_level(info.category);
  check_level(std::string_view(info.creator_names).substr(0, info.creator_names.find('/')));
  // (An avatar name may pass 255 bytes: storing it then fails, and the upload
  // looks for the same name, so nothing else is touched.)
  for (const pelmora::VideoCreator& creator : info.creators) {
    const std::string path = pelmora::avatar_path("/avatars", creator.name);
    require(path.empty() ||
                (path.starts_with("/avatars/") && pelmora::fuzz::stays_inside(path.substr(9))),
            "avatar file name leaves the avatar folder");
  }

  bool first = true;
  int k = 0;
  for (const pelmora::VideoPart& part : info.parts) {
    if (part.cid.empty())
      continue;
    ++k;
    const std::string stem = layout.episode_stem(video, {.name = part.name, .number = k});
    require(is_safe_name(stem, 255 - pelmora::LibraryLayout::kStemSuffixReserve),
            "episode name leaves the series folder");
    if (first)
      check_series_nfo(info, part, tags);
    first = false;
    check_episode_nfo(info, part, k);
  }
  return 0;
}
