// The metadata files of a series folder: tvshow.nfo for the series and one
// episode file per part, as Emby and Jellyfin read them. Pure functions of
// their inputs; any thread may call them. Every inserted value is escaped
// for XML, so any title gives a well-formed file.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/service_hosts.h"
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

// Actor entries for the creators, the last co-creator first, the uploader
// last; lines end with CR LF. Each has the name, the role (the uploader's is
// "UP主", a co-creator's the staff list's title, none when that is empty),
// the type, and the avatar's address as <thumb> where `hosts` is given and
// the address is one of the service's pictures (is_service_picture_address):
// Jellyfin takes it as the person's image while the person has none. An
// empty name starts the block over with one empty entry. Without creators
// in `info.creators`, the names of `info.creator_names` ("/" between) serve.
std::string nfo_actor_block(const VideoInfo& info, const ServiceHosts* hosts = nullptr);
std::string nfo_actor_block(std::string_view creator_names);

// What the genres of a tvshow.nfo hold. Every distinct genre becomes an item
// of its own on the media server, so facts of one video (date, resolution,
// aid, cid, address, part name, creators) crowd its Genres view with
// single-use entries; those stay as tags either way.
enum class NfoGenres {
  kPartitionAndTags,  // the partition and the service's own tags
  kAllFacts,          // every information item, as tags are
};

struct SeriesNfoOptions {
  std::string_view tag_names;  // the service's tags, "|" between
  ServiceHosts hosts;          // the video page's address; the picture hosts
  NfoGenres genres = NfoGenres::kPartitionAndTags;
};

// The tvshow.nfo text for the part being added (CR LF lines, no line end
// after the closing tag), as Emby and Jellyfin read it:
// - the BV id only as <uniqueid type="bilibili">, never as a bare <id>, which
//   both servers would take for a TVDB id;
// - <runtime> the first part's whole minutes, rounded up, at least 1;
// - <plot> the description, or without one the title and the video page's
//   address, so the servers' online providers find no empty field to fill
//   from whatever show a title search matches;
// - the information items (date, resolution, aid, cid, video page address,
//   creators, partition, part name, tags) as tag lines, last item first, and
//   as genres what `options.genres` says; the servers split a genre at "/",
//   so a genre's "/" is written as the full-width "／".
std::string build_series_nfo(const VideoInfo& info, const VideoPart& part,
                             const SeriesNfoOptions& options);

// The <runtime> text for a length in seconds ("125" gives "3"); a text that
// is no number gives "1".
std::string nfo_runtime_minutes(std::string_view seconds);

// The episode file of part k (1-based, as in "S1E<k>").
std::string build_episode_nfo(const VideoInfo& info, const VideoPart& part, int k);

}  // namespace pelmora
