/*
 * Gets a video's tag names as one "|"-joined string, the form SeriesNfoOptions::tag_names takes.
 * fetch_tag_names tries the API tag call through a session, parsed by tag_names_from_answer, and
 * otherwise scans the video page with tag_names_from_page. Failures yield an empty string rather
 * than an error.
 */
#include "library/tag_names.h"

#include "service/service_call.h"
#include "service/service_session.h"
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
  // The match is wrapped in quotes and parsed as a JSON string so its escapes are decoded. If the
  // parse fails or the root has another type, the raw text is returned as found.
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
  // Each match still holds the pattern's surrounding parts, which text_between strips off to leave
  // only the name.
  for (int i = 1; i <= matcher.match_count(); ++i) {
    const std::string name =
        text_between(matcher.match_text(i), "tag_name#引号:#引号", "#引号,#引号cover");
    if (i > 1)
      names += "|";
    names += plain_name(name);
  }
  return names;
}

std::optional<std::string> tag_names_from_answer(std::string_view answer_text) {
  JsonDoc doc;
  // Anything but code "0" with data of the checked type gives nullopt. An empty data array gives
  // "", not nullopt.
  if (!doc.parse(answer_text) || doc.get_json("code") != "0" || doc.type_of("data") != 5)
    return std::nullopt;
  std::string names;
  const int count = doc.count("data");
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      names += "|";
    names += doc.get_text("data[" + std::to_string(i) + "].tag_name");
  }
  return names;
}

std::string fetch_tag_names(std::string_view bvid, const ServiceHosts& hosts,
                            ServiceSession* session) {
  const std::string page_url =
      service_address(hosts.video_page_host, "/video/" + std::string(bvid));
  if (session == nullptr) {
    const HttpGetResult page = http_get(page_url);
    // A failed plain fetch gives "" the same way as a page with no tags.
    return page.ok ? tag_names_from_page(text_from_utf8(page.body)) : std::string();
  }
  const ServiceResponse answer = service_get_json(
      *session,
      service_address(hosts.api_host, "/x/web-interface/view/detail/tag?bvid=" + std::string(bvid)),
      CallKind::kInfo);
  if (answer.ok()) {
    // An answer with no tags returns "" here without trying the page.
    if (auto names = tag_names_from_answer(answer.text))
      return *names;
  }
  // The page with the same identity; today it often answers 412 with a challenge.
  const WebResponse page = web_request(session->request_for(page_url));
  if (page.transport != TransportFailure::kNone || page.status < 200 || page.status > 299)
    return {};
  return tag_names_from_page(decode_utf8_body(page.body));
}

}  // namespace pelmora
