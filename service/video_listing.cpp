#include "service/video_listing.h"

#include "ui/control_names.h"
#include "web/json_doc.h"
#include "web/text_helpers.h"
#include "web/web_request.h"

namespace pelmora {

namespace {

constexpr std::string_view kRefused = "请求被拦截";
constexpr std::string_view kErrorPrefix = "错误代码:";

// Requests one list page into `answer`; the status text of a failed request,
// or "" when the answer is the service's success (code 0), whatever it lists.
std::string fetch_list(const std::string& address, JsonDoc& answer) {
  WebRequestOptions request;
  request.url = address;
  const WebResponse response = web_request(request);
  answer.parse(decode_utf8_body(response.body));
  if (answer.get_text("message") == kRefused)
    return std::string(kRefused);
  const std::string code = answer.get_json("code");
  return code == "0" ? std::string() : std::string(kErrorPrefix) + code;
}

void add_listed(std::string_view bvid, const AddOneVideo& add_one, AppContext& ctx,
                ListingResult& result) {
  ++result.videos_listed;
  const AddVideoResult added = add_one ? add_one(bvid) : add_video(ctx, bvid);
  result.rows_added += static_cast<int>(added.rows.size());
  if (!added.error_text.empty())
    result.failed_videos.push_back({std::string(bvid), added.error_text});
}

// The closing message, or the failure of a list request in its place: a
// refused or failed listing is not reported as done.
void show_end(AppContext& ctx, const ListingResult& result, std::string_view done_text) {
  ctx.status_line.show_status(result.list_error.empty() ? done_text : result.list_error);
}

}  // namespace

std::string uploader_list_address(std::string_view page_link, const ServiceHosts& hosts) {
  const std::string link = std::string(page_link) + "&jsonp=jsonp";
  return replace_many(link, {{service_origin(hosts.space_host) + "/",
                              service_address(hosts.api_host, "/x/space/arc/search?mid=")},
                             {"/video?", "&ps=" + std::to_string(kUploaderPageSize) + "&"},
                             {"page=", "pn="}});
}

std::string favourites_page_address(std::string_view folder_id, int page,
                                    const ServiceHosts& hosts) {
  return service_address(hosts.api_host,
                         "/x/v3/fav/resource/list?media_id=" + std::string(folder_id) + "&pn=" +
                             std::to_string(page) + "&ps=" + std::to_string(kFavouritesPageSize) +
                             "&keyword=&order=mtime&type=0&tid=0&platform=web");
}

ListingResult add_uploader_page(AppContext& ctx, const AddOneVideo& add_one) {
  ListingResult result;
  const std::string page_link = ctx.form.text(ctl::kParseLink2);
  JsonDoc answer;
  result.list_error = fetch_list(uploader_list_address(page_link, ctx.hosts), answer);
  if (result.list_error.empty()) {
    // Every position of a full page is read; missing ones are empty.
    for (int i = 0; i < kUploaderPageSize; ++i) {
      const std::string bvid = answer.get_text("data.list.vlist[" + std::to_string(i) + "].bvid");
      if (!bvid.empty())
        add_listed(bvid, add_one, ctx, result);
    }
  }
  show_end(ctx, result, kUploaderPageDone);
  return result;
}

ListingResult add_favourites(AppContext& ctx, std::string_view folder_id,
                             const AddOneVideo& add_one) {
  ListingResult result;
  const std::string id(folder_id);
  JsonDoc answer;
  for (int page = 1; page <= kFavouritesMaxPages; ++page) {
    result.list_error = fetch_list(favourites_page_address(id, page, ctx.hosts), answer);
    if (!result.list_error.empty())
      break;
    const int listed = answer.count("data.medias");
    if (listed <= 0)
      break;
    for (int j = 0; j < listed; ++j) {
      const std::string bvid = answer.get_text("data.medias[" + std::to_string(j) + "].bvid");
      if (!bvid.empty())
        add_listed(bvid, add_one, ctx, result);
    }
  }
  show_end(ctx, result, kFavouritesDone);
  return result;
}

}  // namespace pelmora
