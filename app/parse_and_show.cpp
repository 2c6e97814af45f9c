/*
 * Fills the parse panel for one video. show_video_details finds a BV id in a text, looks the video
 * up and writes its fields to the form, then fetches the first part's play address and the avatar
 * and cover pictures. parse_and_show takes its text from the clipboard or from the saved parse
 * link, and start_parse_and_show runs it as a job on the runner. clipboard_parse pairs a clipboard
 * reader with a starter that parses the text last read. Once an id is found, all 21 panel controls
 * are set even if the lookup failed.
 */
#include "app/parse_and_show.h"

#include <memory>
#include <utility>

#include "service/picture_fetch.h"
#include "service/play_address.h"
#include "service/video_info.h"
#include "ui/control_names.h"
#include "web/pattern_matcher.h"
#include "web/text_helpers.h"
#include "web/web_request.h"

namespace pelmora {

namespace {

// A BV id: the letters BV followed by ten ASCII letters or digits.
constexpr const char* kBvidPattern = "BV[0-9a-zA-Z]{10}";

// The picture's bytes; empty for no address, no answer or an error status
// (an error page is no picture).
std::string fetch_picture_bytes(const std::string& address, const ServiceSession& session) {
  HttpGetResult picture = fetch_picture(address, session.identity_headers());
  return picture.ok ? std::move(picture.body) : std::string();
}

// The download address of the first part.
std::string first_download_address(ServiceSession& session, const VideoInfo& info,
                                   const std::string& cid, const ServiceHosts& hosts) {
  // Without an aid or a cid no request is made, and the address box gets empty text.
  if (info.aid.empty() || cid.empty())
    return {};
  return fetch_play_address(session, hosts, info.aid, cid);
}

// The cid in front of the list's first "]", without the leading "[".
std::string first_cid(const std::string& cid_list) {
  // For example, "[123][456]" gives "123".
  std::string cid = text_before(cid_list, "]");
  if (cid.starts_with('['))
    cid.erase(0, 1);
  return cid;
}

// The uploader's avatar: the whole text, or what stands before the first "|".
std::string uploader_face(const std::string& creator_faces) {
  if (creator_faces.find('|') == std::string::npos)
    return creator_faces;
  return text_before(creator_faces, "|");
}

}  // namespace

// The controls the panel shows, each with the way its value is set: text, caption or picture.
// show_video_details fills each of these 21 controls.
const std::array<PanelControl, 21> kParsePanelControls = {{
    {ctl::kAid, PanelField::kText},
    {ctl::kCid, PanelField::kText},
    {ctl::kVideoCount, PanelField::kText},
    {ctl::kVideoPartition, PanelField::kText},
    {ctl::kVideoType, PanelField::kText},
    {ctl::kUploaderName, PanelField::kText},
    {ctl::kUploaderId, PanelField::kText},
    {ctl::kVideoTitle, PanelField::kText},
    {ctl::kPublishTime, PanelField::kText},
    {ctl::kResolution, PanelField::kText},
    {ctl::kDownloadAddress, PanelField::kText},
    {ctl::kDanmakuAddress, PanelField::kText},
    {ctl::kVideoDescription, PanelField::kText},
    {ctl::kLikeCount, PanelField::kCaption},
    {ctl::kCoinCount, PanelField::kCaption},
    {ctl::kFavouriteCount, PanelField::kCaption},
    {ctl::kShareCount, PanelField::kCaption},
    {ctl::kDanmakuCount, PanelField::kCaption},
    {ctl::kReplyCount, PanelField::kCaption},
    {ctl::kAvatarPicture, PanelField::kPicture},
    {ctl::kCoverPicture, PanelField::kPicture},
}};

std::string danmaku_list_address(std::string_view cid, const ServiceHosts& hosts) {
  // For example, cid 456 gives the path /x/v1/dm/list.so?oid=456 on the api host. An empty cid
  // leaves oid empty.
  return service_address(hosts.api_host, "/x/v1/dm/list.so?oid=" + std::string(cid));
}

ParseOutcome show_video_details(AppContext& ctx, std::string_view text) {
  ParseOutcome outcome;
  {
    PatternMatcher matcher;
    // With no match, kParseFailed goes to the status line and the function returns with found_id
    // false and the panel left as it was.
    if (!matcher.search(kBvidPattern, text) || matcher.match_count() == 0) {
      ctx.status_line.show_status(kParseFailed);
      return outcome;
    }
    // The matcher lives only in this block, so it is gone before the slow lookups start.
    outcome.bvid = matcher.match_text(1);
  }
  outcome.found_id = true;
  ServiceSession* session = current_session(ctx);
  // The hosts are copied once from the session's options and used for every address below.
  const ServiceHosts hosts = session->options().hosts;
  const VideoInfo info = lookup_video(
      outcome.bvid, {.hosts = hosts, .avatar_dir = avatar_dir(ctx), .session = session});
  // A lookup error is passed back but does not stop the form from being filled with whatever info
  // holds.
  outcome.lookup_error = info.error_text;

  Form& form = ctx.form;
  form.set_text(ctl::kAid, info.aid);
  form.set_text(ctl::kCid, info.cid_list);
  form.set_text(ctl::kVideoCount, std::to_string(info.part_count));
  form.set_text(ctl::kVideoPartition, info.category);
  // Nothing fills the video type; the box shows that it is unknown.
  form.set_text(ctl::kVideoType, info.video_type ? "1" : "");
  form.set_text(ctl::kUploaderName, info.creator_names);
  form.set_text(ctl::kUploaderId, info.creator_mids);
  form.set_text(ctl::kVideoTitle, info.title);
  form.set_text(ctl::kPublishTime, info.publish_time);
  form.set_text(ctl::kResolution, info.dimension);

  // The download and danmaku addresses both use the first part's cid.
  const std::string cid = first_cid(info.cid_list);
  form.set_text(ctl::kDownloadAddress, first_download_address(*session, info, cid, hosts));
  form.set_text(ctl::kDanmakuAddress, danmaku_list_address(cid, hosts));

  form.set_text(ctl::kVideoDescription, info.description);
  form.set_text(ctl::kLikeCount, std::to_string(info.likes));
  form.set_text(ctl::kCoinCount, std::to_string(info.coins));
  form.set_text(ctl::kFavouriteCount, std::to_string(info.favourites));
  form.set_text(ctl::kShareCount, std::to_string(info.shares));
  form.set_text(ctl::kDanmakuCount, std::to_string(info.danmaku_count));
  form.set_text(ctl::kReplyCount, std::to_string(info.replies));

  // The avatar comes from the first uploader's face address. A failed fetch sets empty bytes.
  form.set_picture(ctl::kAvatarPicture,
                   fetch_picture_bytes(uploader_face(info.creator_faces), *session));
  form.set_picture(ctl::kCoverPicture, fetch_picture_bytes(info.cover_url, *session));
  return outcome;
}

ParseOutcome parse_and_show(AppContext& ctx, int source, std::string_view clipboard_text) {
  if (source == kParseSourceClipboard)
    return show_video_details(ctx, clipboard_text);
  // Any source other than the clipboard parses the link saved in the window settings, read when
  // the job runs.
  return show_video_details(ctx, ctx.settings.get().window.parse_link);
}

bool start_parse_and_show(AppContext& ctx, int source, std::string clipboard_text) {
  // The clipboard text is moved into the job, while ctx is captured by reference and must outlive
  // the job. Busy, stopping or no thread all give false.
  return ctx.jobs.start([&ctx, source, text = std::move(clipboard_text)] {
    parse_and_show(ctx, source, text);
  }) == JobRunner::Start::kStarted;
}

ClipboardParse clipboard_parse(AppContext& ctx, ClipboardMonitor::ReadClipboard read_clipboard) {
  // Shared by the two functions, which the UI thread calls one after the other.
  auto seen = std::make_shared<std::string>();
  ClipboardParse parse;
  // read stores what it read, or an empty text when no reader was given, so start parses the text
  // the UI last saw instead of reading the clipboard again.
  parse.read = [seen, read_clipboard = std::move(read_clipboard)] {
    *seen = read_clipboard ? read_clipboard() : std::string();
    return *seen;
  };
  // start copies the text at the moment it is called, so a later read does not change a job
  // already started.
  parse.start = [&ctx, seen](int source) { start_parse_and_show(ctx, source, *seen); };
  return parse;
}

}  // namespace pelmora
