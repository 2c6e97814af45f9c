// The metadata files of a series folder: tvshow.nfo for the series and one
// episode file per part, as Emby and Jellyfin read them. Pure functions of
// their inputs; any thread may call them. Every inserted value is escaped
// for XML, so any title gives a well-formed file.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/video_info.h"

namespace pelmora {

// Text with &, < and > as entities; characters XML does not allow dropped.
std::string xml_escape(std::string_view text);

// Pieces of `text` between separators: an empty piece at the front or
// between two separators is kept, none after a final separator; "" gives none.
std::vector<std::string> split_items(std::string_view text, char separator);

// Replaces each placeholder of `pattern` with its value in one left-to-right
// pass: inserted values are never searched again. Where two placeholders
// start at one place the longer wins.
std::string substitute_once(std::string_view pattern,
                            const std::vector<std::pair<std::string, std::string>>& values);

// Actor entries for the creators ("/" between names): the last co-creator
// first, the uploader last. Lines end with CR LF.
std::string nfo_actor_block(std::string_view creator_names);

// The tvshow.nfo text for the part being added (CR LF lines, no line end
// after the closing tag). The information items (date, resolution, aid, cid,
// video page address, creators, partition, part name, tags) become genre and
// tag lines, last item first.
std::string build_series_nfo(const VideoInfo& info, const VideoPart& part,
                             std::string_view tag_names, std::string_view video_page_host);

// The episode file of part k (1-based, as in "S1E<k>").
std::string build_episode_nfo(const VideoInfo& info, const VideoPart& part, int k);

}  // namespace pelmora
