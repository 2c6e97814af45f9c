#include "service/link_classifier.h"

#include "web/http_text.h"
#include "web/pattern_matcher.h"
#include "web/text_helpers.h"

namespace pelmora {
namespace {

constexpr std::string_view kPageParameters = "?tid=0&keyword=&order=pubdate";
constexpr std::string_view kTrackingParameter = "?spm_id_from";

// A host's origin as a pattern. Its dots stay unescaped as in the service's
// own link patterns; other pattern characters (an IPv6 stand-in's brackets)
// are escaped so the pattern stays valid.
std::string base_pattern(std::string_view host) {
  const std::string base = service_origin(host) + "/";
  std::string pattern;
  for (char c : base) {
    if (std::string_view("\\^$|?*+()[]{}").find(c) != std::string_view::npos)
      pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// First match of the pattern with the default flags; empty when none.
std::string first_match(std::string_view pattern, std::string_view text) {
  PatternMatcher matcher;
  if (!matcher.search(pattern, text) || matcher.match_count() == 0)
    return {};
  return matcher.match_text(1);
}

// "MID:ID" from the two groups of the first match; empty when none.
std::string mid_and_id(std::string_view pattern, std::string_view text) {
  PatternMatcher matcher;
  if (!matcher.search(pattern, text) || matcher.match_count() == 0)
    return {};
  return matcher.submatch_text(1, 1) + ":" + matcher.submatch_text(1, 2);
}

// A list of the space: "/MID/lists/ID?…type=KIND" as the space links it
// today, or "/MID/channel/DETAIL?…sid=ID" as it did before; other query
// parameters and a fragment may follow.
std::string space_list(const std::string& base, std::string_view type, std::string_view detail,
                       std::string_view text) {
  const std::string end = "(?=[&#\\s]|$)";
  std::string found = mid_and_id(
      base + "([0-9]{1,15})/lists/([0-9]{1,15})/?\\?(?:[^#\\s]*&)?type=" + std::string(type) + end,
      text);
  if (found.empty()) {
    found = mid_and_id(base + "([0-9]{1,15})/channel/" + std::string(detail) +
                           "/?\\?(?:[^#\\s]*&)?sid=([0-9]{1,15})" + end,
                       text);
  }
  return found;
}

}  // namespace

LinkClassification classify_link(std::string_view text, const ServiceHosts& hosts) {
  const std::string input(text);
  if (std::string id = first_match("BV[0-9a-zA-Z]{10}", text); !id.empty()) {
    return {LinkKind::SingleVideo, id, input};
  }
  if (find_text(text, "/video?tid=", 1, true) != -1) {
    return {LinkKind::UploaderPage, input, input};
  }
  if (text.size() >= 6 && ascii_lower(text.substr(text.size() - 6)) == "/video") {
    std::string page = input + std::string(kPageParameters);
    return {LinkKind::UploaderPage, page, page};
  }
  const std::string base = base_pattern(hosts.space_host);
  if (std::string folder = first_match(base + "[0-9]{1,15}/favlist\\?fid=[0-9]{1,15}", text);
      !folder.empty()) {
    // The match was found ignoring case, so the id is cut out ignoring case too.
    return {LinkKind::Favourites, text_between(folder + "$", "fid=", "$", 1, true), input};
  }
  if (std::string list = space_list(base, "season", "collectiondetail", text); !list.empty())
    return {LinkKind::Collection, list, input};
  if (std::string list = space_list(base, "series", "seriesdetail", text); !list.empty())
    return {LinkKind::Series, list, input};
  // The account's own list, on the video site: "/watchlater" (its "#/list"
  // view) or the player's "/list/watchlater" with any query.
  if (!first_match(base_pattern(hosts.video_page_host) +
                       "(?:watchlater/?(?:#/list)?|list/watchlater/?(?:\\?[^#\\s]*)?)(?=\\s|$)",
                   text)
           .empty()) {
    return {LinkKind::WatchLater, {}, input};
  }
  if (std::string space = first_match(base + "[0-9]{1,15}", text); !space.empty()) {
    const std::string lower_space = ascii_lower(space);
    const std::string lower_text = ascii_lower(text);
    const bool bare = lower_text == lower_space;
    const bool tracked = lower_text.compare(0, space.size() + kTrackingParameter.size(),
                                            lower_space + std::string(kTrackingParameter)) == 0;
    if (bare || tracked) {
      std::string page = lower_space + "/video" + std::string(kPageParameters);
      return {LinkKind::UploaderSpace, page, page};
    }
  }
  return {LinkKind::Unrecognised, {}, input};
}

}  // namespace pelmora
