#include "library/tag_names.h"

#include "web/encoding.h"
#include "web/http_get.h"
#include "web/json_doc.h"
#include "web/pattern_matcher.h"
#include "web/text_helpers.h"

namespace pelmora {

namespace {

// The name as the page's JSON writes it, made plain; kept as it stands when
// it is no valid JSON text content.
std::string plain_name(const std::string& json_content) {
  JsonDoc doc;
  if (doc.parse("\"" + json_content + "\"") && doc.type_of("") == 6)
    return doc.get_text("");
  return json_content;
}

}  // namespace

std::string tag_names_from_page(std::string_view page_text) {
  PatternMatcher matcher;
  SearchOptions options;
  options.quote_marker = true;
  if (!matcher.search("tag_name#引号:#引号(.+?)#引号,#引号cover", page_text, options))
    return {};
  std::string names;
  for (int i = 1; i <= matcher.match_count(); ++i) {
    const std::string name =
        text_between(matcher.match_text(i), "tag_name#引号:#引号", "#引号,#引号cover");
    if (i > 1)
      names += "|";
    names += plain_name(name);
  }
  return names;
}

std::string fetch_tag_names(std::string_view bvid, const ServiceHosts& hosts) {
  const HttpGetResult page =
      http_get(service_address(hosts.video_page_host, "/video/" + std::string(bvid)));
  if (!page.ok)
    return {};
  return tag_names_from_page(text_from_utf8(page.body));
}

}  // namespace pelmora
