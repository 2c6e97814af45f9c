// tvshow.nfo files that earlier versions wrote carry the BV id also as a bare
// <id>, which Emby (and Jellyfin before 10.10.4) stores as the series' TVDB
// id. When such a video is added again, its tvshow.nfo is written anew.
//
// Only a file of this program's that names the video itself (its
// <uniqueid type="bilibili">) is rewritten; any other tvshow.nfo is left as
// it is. The new text keeps the uniqueid, and it replaces the old one through
// a temporary file and a rename, so whoever reads the folder's owner meanwhile
// reads one whole file or the other, both naming the same video.
// Blocking file work; any thread may call it. Never throws.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pelmora {

// Whether a tvshow.nfo text names `bvid` and still holds a bare <id>.
bool series_nfo_is_outdated(std::string_view nfo_text, std::string_view bvid);

// Rewrites `folder`/tvshow.nfo with `series_nfo()` when it is outdated for
// `bvid`; `series_nfo` is called only then. True when the file was replaced.
bool upgrade_series_nfo(const std::string& folder, std::string_view bvid,
                        const std::function<std::string()>& series_nfo);

}  // namespace pelmora
