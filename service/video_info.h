// What the service says about one video, and the avatar store beside it.
// lookup_video asks the detail call (the video's info and its tags in one
// answer; the plain video-info call when that fails), reads the answer into a VideoInfo
// and makes sure every creator's avatar is in the avatar folder. Blocking, on
// the calling worker thread; calls share nothing, so several may run at once.
// Never throws: a failed lookup is a VideoInfo whose error_text is set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/service_hosts.h"

namespace pelmora {

class ServiceSession;

// One part of a video as the service lists it; cid is empty for a missing page.
struct VideoPart {
  std::string cid;
  std::string name;
};

// The uploader or a co-creator.
struct VideoCreator {
  std::string name;
  std::string mid;
  std::string face;   // avatar address
  std::string title;  // the staff list's title ("UP主", "剪辑"...); empty without one
};

// Text members hold plain text (a title with a double quote holds the quote
// itself; line breaks of the description are CR LF). Parts live in `parts`;
// `cid_list` and `part_names` are the bracketed forms for display only.
struct VideoInfo {
  std::string bvid;      // a plain id (is_plain_video_id), or empty when the answer has none
  std::string aid;       // digits
  std::string cid_list;  // "[cid0][cid1]..."
  int part_count = 0;    // "videos" as the service says it; the parts are counted in `parts`
  std::string category;  // partition name
  bool video_type = false;
  std::string creator_names;  // uploader, then "/" + each co-creator
  std::string creator_mids;   // the same order, "/" between
  std::string creator_faces;  // avatar addresses, "|" between
  std::string cover_url;
  std::string title;
  std::string part_names;    // "[name0][name1]..."
  std::string publish_time;  // yyyy-MM-dd hh:mm:ss, UTC+8
  std::string description;
  std::int64_t likes = 0;
  std::int64_t coins = 0;
  std::int64_t favourites = 0;
  std::int64_t shares = 0;
  std::int64_t replies = 0;
  std::int64_t danmaku_count = 0;
  std::int64_t dislikes = 0;
  std::string dynamic_text;
  std::string first_part_seconds;  // digits
  std::string dimension;           // "1920x1080"
  std::string spare;
  // Filled by the add procedure for the part it is working on.
  int row_index = -1;
  std::string series_folder;
  std::string video_path;
  std::string cover_path;
  std::string series_nfo_path;
  std::string subtitle_path;
  std::string error_text;  // empty on success
  std::string error_code;  // the answer's "code" as written when it was not 0

  // One entry per element of the answer's "pages" (at least one), in page order.
  std::vector<VideoPart> parts;
  // The uploader first, then the co-creators; the source of the three texts above.
  std::vector<VideoCreator> creators;
  // The service's own tags ("|" between) when the lookup brought them along;
  // nullopt when they are still to be asked for.
  std::optional<std::string> tag_names;
};

struct VideoLookupOptions {
  ServiceHosts hosts;
  // Folder of the avatar images with or without a trailing "/"; empty: no
  // avatars are stored.
  std::string avatar_dir;
  std::string proxy;
  int timeout_seconds = 0;  // as WebRequestOptions
  // When set, the info call goes through it (identity, spacing, refusals
  // waited out; the proxy and timeout are the session's); a call
  // still refused at the end gives the service's message as error_text.
  ServiceSession* session = nullptr;
};

VideoInfo lookup_video(std::string_view bvid, const VideoLookupOptions& options);

// The record for one video-info answer (the body as received); no network.
VideoInfo video_info_from_answer(std::string_view answer_body);
// The record for one answer of the detail call, which holds the video-info
// answer's data as "data.View" and the tags as "data.Tags[].tag_name"; the
// record is the one the view answer would give, with tag_names set. An
// answer without a View is a failure (error_text set).
VideoInfo video_info_from_detail_answer(std::string_view answer_body);

// "yyyy-MM-dd hh:mm:ss" of Unix seconds at UTC+8, whatever the local zone.
std::string china_time_text(std::int64_t unix_seconds);

// Avatar file of a creator: the folder + the cleaned name + ".jpg"; empty
// when the name cleans to nothing.
std::string avatar_path(const std::string& avatar_dir, std::string_view creator_name);

// Fetches each creator's avatar whose file is missing and stores it, with
// the browser identity header lines given (see fetch_picture). Only a 2xx
// answer with a body is written, so a failed fetch is tried again next time.
void store_avatars(const VideoInfo& info, const std::string& avatar_dir,
                   std::string_view identity_headers);

}  // namespace pelmora
