/*
 * Loads the sample service's data from a folder and answers listing queries with JSON pages shaped
 * like the service's own. load reads catalog.json, view_template.json and every .json file under
 * view, then checks that each listed entry that is not deleted names a known video; videos
 * numbered inside a generated range are built from the template on request instead of being
 * stored. Uploader spaces, favourite folders, collections, series and watch later share one path:
 * visible drops held videos, page_span picks the page, and a per-kind item function turns each
 * entry into JSON. Addresses keep the {origin} marker for the sender to fill in. load must succeed
 * before any query, and add_scale_space can add one more uploader afterwards.
 */
#include "tools/sample_service/sample_catalog.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace pelmora {

namespace {

// Generated ids are this prefix plus five decimal digits: number 42 gives BV1PelG00042.
constexpr std::string_view kGeneratedPrefix = "BV1PelG";
// Generated aids and cids are these bases plus the video's number.
constexpr std::uint64_t kGeneratedAidBase = 180000000;
constexpr std::uint64_t kGeneratedCidBase = 26000000000;
// Fixed time used for favourite, folder and watch-later times, so pages stay identical between
// runs.
constexpr std::int64_t kFavouriteTime = 1700000000;

// Parses without exceptions; a file that cannot be opened or is malformed is reported through
// error with its path.
bool read_json_file(const std::filesystem::path& path, SampleJson& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path.string();
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  out = SampleJson::parse(text, nullptr, false);
  if (out.is_discarded()) {
    error = "malformed JSON in " + path.string();
    return false;
  }
  return true;
}

// Search resumes past the inserted text, so a replacement containing from is not rescanned.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Minutes are not folded into hours: 125 gives 02:05 and 3725 gives 62:05.
std::string minutes_seconds(int seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

// Ids appear as unsigned, signed or string numbers in the data; anything else gives 0, and a
// string that is not a number makes stoull throw, which load turns into an error.
std::uint64_t id_of(const SampleJson& value) {
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>();
  if (value.is_number_integer())
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  if (value.is_string())
    return std::stoull(value.get<std::string>());
  return 0;
}

// Elements [first, first + count) of a list of `total`, clipped.
std::pair<std::size_t, std::size_t> page_span(std::size_t total, int pn, int ps) {
  const std::size_t first = static_cast<std::size_t>(pn - 1) * static_cast<std::size_t>(ps);
  // Page numbers start at 1; a page below 1, a size below 1 or a page past the end gives an empty
  // span. With total 7 and ps 5, pn 2 gives {5, 2} and pn 3 gives {0, 0}.
  if (pn < 1 || ps < 1 || first >= total)
    return {0, 0};
  return {first, std::min<std::size_t>(static_cast<std::size_t>(ps), total - first)};
}

}  // namespace

std::string generated_bvid(int n) {
  char digits[16];
  // %05d pads to five digits; a number of six digits or more makes an id that generated_number
  // rejects for its length.
  std::snprintf(digits, sizeof digits, "%05d", n);
  return std::string(kGeneratedPrefix) + digits;
}

std::uint64_t generated_aid(int n) {
  return kGeneratedAidBase + static_cast<std::uint64_t>(n);
}

std::uint64_t generated_cid(int n) {
  return kGeneratedCidBase + static_cast<std::uint64_t>(n);
}

bool SampleCatalog::load(const std::filesystem::path& data_dir, std::string& error) {
  // Any at(), get() or stoull failure on a missing or mistyped field throws and is caught at the
  // end, so bad data gives false with the reason in error rather than an exception.
  try {
    data_dir_ = data_dir;
    SampleJson catalog;
    SampleJson answer;
    if (!read_json_file(data_dir / "catalog.json", catalog, error))
      return false;
    if (!read_json_file(data_dir / "view_template.json", answer, error))
      return false;
    // Only the data member of the template answer is kept; generated videos are copies of it.
    template_ = answer.at("data");

    std::error_code ec;
    // ec catches a missing or unreadable view folder, reported after the loop; a file that fails
    // to parse stops the load at once.
    for (const auto& file : std::filesystem::directory_iterator(data_dir / "view", ec)) {
      if (file.path().extension() != ".json")
        continue;
      if (!read_json_file(file.path(), answer, error))
        return false;
      const SampleJson& data = answer.at("data");
      const std::string bvid = data.at("bvid").get<std::string>();
      // Each view file registers its video both by bvid and by aid, so part() can start from an
      // aid.
      bvid_by_aid_[id_of(data.at("aid"))] = bvid;
      videos_[bvid] = data;
    }
    if (ec) {
      error = "cannot list " + (data_dir / "view").string();
      return false;
    }

    for (const auto& [mid, creator] : catalog.at("creators").items()) {
      creators_[std::stoull(mid)] = {creator.at("name").get<std::string>(),
                                     creator.at("face").get<std::string>()};
    }
    // Each range maps the numbers first to last onto generated videos sharing an owner, a title
    // pattern and a starting pubdate.
    for (const auto& range : catalog.at("generated")) {
      generated_.push_back({range.at("first").get<int>(), range.at("last").get<int>(),
                            id_of(range.at("owner")), range.at("title").get<std::string>(),
                            range.at("pubdate").get<std::int64_t>()});
    }
    for (const auto& [bvid, names] : catalog.at("tags").items()) {
      tags_[bvid] = names.get<std::vector<std::string>>();
    }
    generated_tags_ = catalog.at("generated_tags").get<std::vector<std::string>>();
    for (const auto& uploader : catalog.at("uploaders")) {
      uploaders_[id_of(uploader.at("mid"))] = read_entries(uploader);
    }
    for (const auto& folder : catalog.at("folders")) {
      folders_[id_of(folder.at("media_id"))] = {folder.at("title").get<std::string>(),
                                                id_of(folder.at("owner")), read_entries(folder)};
    }
    // collections, series and watch_later may be absent from catalog.json; the keys read with at()
    // must be present.
    for (const auto& list : catalog.value("collections", SampleJson::array())) {
      collections_[id_of(list.at("season_id"))] = {list.at("name").get<std::string>(),
                                                   id_of(list.at("mid")), read_entries(list)};
    }
    for (const auto& list : catalog.value("series", SampleJson::array())) {
      series_[id_of(list.at("series_id"))] = {list.at("name").get<std::string>(),
                                              id_of(list.at("mid")), read_entries(list)};
    }
    if (catalog.contains("watch_later"))
      watch_later_ = read_entries(catalog["watch_later"]);

    // Runs only after every list and range is read, since has_video needs generated_ to recognise
    // generated ids; deleted entries are skipped because they name no video.
    const auto check = [&](const std::vector<ListEntry>& entries) {
      for (const auto& entry : entries) {
        if (!entry.deleted && !has_video(entry.bvid)) {
          error = "catalog lists unknown video " + entry.bvid;
          return false;
        }
      }
      return true;
    };
    for (const auto& [mid, entries] : uploaders_) {
      if (!check(entries))
        return false;
      // Partition counts are worked out here, after the check, because count_partitions
      // dereferences each entry's video.
      partition_counts_[mid] = count_partitions(entries);
    }
    for (const auto& [id, folder] : folders_) {
      if (!check(folder.entries))
        return false;
    }
    for (const auto* lists : {&collections_, &series_}) {
      for (const auto& [id, list] : *lists) {
        if (!check(list.entries))
          return false;
      }
    }
    // The watch-later check decides the result once every other list has passed.
    return check(watch_later_);
  } catch (const std::exception& e) {
    error = std::string("bad sample data: ") + e.what();
    return false;
  }
}

// A listing may give a generated pair [first, last], expanded to one entry per number, and a
// videos array whose items are bvids or objects for deleted videos carrying their aid; generated
// entries come first.
std::vector<SampleCatalog::ListEntry> SampleCatalog::read_entries(const SampleJson& listing) const {
  std::vector<ListEntry> entries;
  if (listing.contains("generated")) {
    const int first = listing["generated"].at(0).get<int>();
    const int last = listing["generated"].at(1).get<int>();
    for (int n = first; n <= last; ++n) entries.push_back({generated_bvid(n)});
  }
  if (listing.contains("videos")) {
    for (const auto& item : listing["videos"]) {
      if (item.is_string()) {
        entries.push_back({item.get<std::string>()});
      } else {
        entries.push_back({item.at("deleted").get<std::string>(), true, id_of(item.at("aid"))});
      }
    }
  }
  return entries;
}

// An unknown mid still gives an object with that mid and an empty name and face.
SampleJson SampleCatalog::creator_json(std::uint64_t mid) const {
  SampleJson creator = SampleJson::object();
  creator["mid"] = mid;
  const auto it = creators_.find(mid);
  creator["name"] = it == creators_.end() ? "" : it->second.name;
  creator["face"] = it == creators_.end() ? "" : it->second.face;
  return creator;
}

// The first range holding n is used; n in no range gives nothing.
std::optional<SampleJson> SampleCatalog::generated_video(int n) const {
  for (const auto& range : generated_) {
    if (n < range.first || n > range.last)
      continue;
    SampleJson data = template_;
    const std::string bvid = generated_bvid(n);
    const std::string title = replace_all(range.title, "{n}", std::to_string(n));
    // Videos in a range are published an hour apart and created ten minutes before publication:
    // with first 1, n 3 gives pubdate + 7200 and ctime pubdate + 6600.
    const std::int64_t pubdate = range.pubdate + std::int64_t{n - range.first} * 3600;
    data["bvid"] = bvid;
    data["aid"] = generated_aid(n);
    data["pic"] = "{origin}/bfs/archive/generated.jpg";
    data["title"] = title;
    data["pubdate"] = pubdate;
    data["ctime"] = pubdate - 600;
    data["owner"] = creator_json(range.owner);
    // The nested stat aid and the first page's cid and part are rewritten too, so the copy agrees
    // with its new ids and title.
    data["stat"]["aid"] = generated_aid(n);
    data["cid"] = generated_cid(n);
    data["pages"][0]["cid"] = generated_cid(n);
    data["pages"][0]["part"] = title;
    return data;
  }
  return std::nullopt;
}

// Returns the number of a generated id that lies inside some range, else 0: BV1PelG00012 gives 12
// only when a range covers 12.
int SampleCatalog::generated_number(std::string_view bvid) const {
  if (bvid.size() != kGeneratedPrefix.size() + 5 || !bvid.starts_with(kGeneratedPrefix))
    return 0;
  int n = 0;
  for (const char c : bvid.substr(kGeneratedPrefix.size())) {
    if (c < '0' || c > '9')
      return 0;
    n = n * 10 + (c - '0');
  }
  for (const auto& range : generated_) {
    if (n >= range.first && n <= range.last)
      return n;
  }
  return 0;
}

bool SampleCatalog::has_video(std::string_view bvid) const {
  return videos_.find(bvid) != videos_.end() || generated_number(bvid) != 0;
}

std::optional<SampleJson> SampleCatalog::video(std::string_view bvid) const {
  // Stored videos take precedence over generated ones with the same id.
  if (const auto it = videos_.find(bvid); it != videos_.end())
    return it->second;
  const int n = generated_number(bvid);
  if (n == 0)
    return std::nullopt;
  return generated_video(n);
}

std::vector<std::string> SampleCatalog::tag_names(std::string_view bvid) const {
  if (const auto it = tags_.find(bvid); it != tags_.end())
    return it->second;
  // Generated-looking ids without their own tag entry share generated_tags_; other unknown ids get
  // no tags.
  return bvid.starts_with(kGeneratedPrefix) ? generated_tags_ : std::vector<std::string>{};
}

std::optional<SamplePart> SampleCatalog::part(std::uint64_t aid, std::uint64_t cid) const {
  std::string bvid;
  if (const auto it = bvid_by_aid_.find(aid); it != bvid_by_aid_.end()) {
    bvid = it->second;
  } else if (aid > kGeneratedAidBase && aid - kGeneratedAidBase < 100000) {
    bvid = generated_bvid(static_cast<int>(aid - kGeneratedAidBase));
  }
  const auto data = video(bvid);
  if (!data)
    return std::nullopt;
  // The cid must match one of that video's pages; the part carries that page's duration.
  for (const auto& page : data->at("pages")) {
    if (id_of(page.at("cid")) == cid)
      return SamplePart{bvid, aid, cid, page.at("duration").get<int>()};
  }
  return std::nullopt;
}

SampleJson SampleCatalog::space_item(const ListEntry& entry) const {
  // Built from the full video record, so the entry must name a known video.
  const SampleJson data = *video(entry.bvid);
  const SampleJson& stat = data.at("stat");
  SampleJson item = SampleJson::object();
  item["comment"] = stat.at("reply");
  item["typeid"] = data.at("tid");
  item["play"] = stat.at("view");
  item["pic"] = data.at("pic");
  item["subtitle"] = "";
  item["description"] = data.at("desc");
  item["copyright"] = std::to_string(data.at("copyright").get<int>());
  item["title"] = data.at("title");
  item["review"] = 0;
  item["author"] = data.at("owner").at("name");
  item["mid"] = data.at("owner").at("mid");
  item["created"] = data.at("pubdate");
  item["length"] = minutes_seconds(data.at("duration").get<int>());
  item["video_review"] = stat.at("danmaku");
  item["aid"] = data.at("aid");
  item["bvid"] = data.at("bvid");
  item["hide_click"] = false;
  item["is_pay"] = 0;
  // Marked as a union video only when more than one staff member is listed.
  item["is_union_video"] = data.contains("staff") && data["staff"].size() > 1 ? 1 : 0;
  item["is_steins_gate"] = 0;
  item["is_live_playback"] = 0;
  item["meta"] = nullptr;
  item["is_avoided"] = 0;
  item["attribute"] = 0;
  return item;
}

bool SampleCatalog::add_scale_space(int count) {
  // Refuses a count outside 1 to kScaleSpaceMax and any call once the scale uploader exists; on
  // success its creator, range, entries and partition counts are all in place.
  if (count < 1 || count > kScaleSpaceMax || uploaders_.count(kScaleSpaceMid) != 0)
    return false;
  creators_[kScaleSpaceMid] = {"规模UP主", "{origin}/bfs/face/up10075.jpg"};
  const int last = kScaleSpaceFirst + count - 1;
  // The range must be added before count_partitions, which resolves each generated entry through
  // video().
  generated_.push_back({kScaleSpaceFirst, last, kScaleSpaceMid, "规模视频{n}", 1710000000});
  std::vector<ListEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int n = kScaleSpaceFirst; n <= last; ++n) entries.push_back({generated_bvid(n)});
  partition_counts_[kScaleSpaceMid] = count_partitions(entries);
  uploaders_[kScaleSpaceMid] = std::move(entries);
  return true;
}

// Groups entries by tid with a running count: two videos in tid 17 and one in tid 21 give {"17":
// count 2, "21": count 1}, each with its tname.
SampleJson SampleCatalog::count_partitions(const std::vector<ListEntry>& entries) const {
  SampleJson tlist = SampleJson::object();
  for (const auto& entry : entries) {
    const SampleJson data = *video(entry.bvid);
    const std::string tid = std::to_string(data.at("tid").get<int>());
    if (!tlist.contains(tid)) {
      tlist[tid] = {{"tid", data.at("tid")}, {"count", 0}, {"name", data.at("tname")}};
    }
    tlist[tid]["count"] = tlist[tid]["count"].get<int>() + 1;
  }
  return tlist;
}

const std::vector<SampleCatalog::ListEntry>& SampleCatalog::visible(
    const std::vector<ListEntry>& entries, const HeldVideos& held, std::vector<ListEntry>& kept) {
  // With nothing held, returns entries itself without copying; otherwise fills kept with the
  // entries not held and returns it, so the caller's kept must outlive the returned reference.
  if (held.empty())
    return entries;
  for (const ListEntry& entry : entries) {
    if (held.find(entry.bvid) == held.end())
      kept.push_back(entry);
  }
  return kept;
}

std::optional<SampleJson> SampleCatalog::uploader_page(std::uint64_t mid, int pn, int ps,
                                                       const HeldVideos& held) const {
  const auto it = uploaders_.find(mid);
  if (it == uploaders_.end())
    return std::nullopt;
  std::vector<ListEntry> kept;
  const std::vector<ListEntry>& entries = visible(it->second, held, kept);
  // Partition counts cover the whole uploader list, held videos included, while the page items and
  // count reflect only visible entries.
  const SampleJson& tlist = partition_counts_.at(mid);
  SampleJson vlist = SampleJson::array();
  // 30 visible entries with ps 25 give 25 items on pn 1, 5 on pn 2 and none on pn 3.
  const auto [first, count] = page_span(entries.size(), pn, ps);
  for (std::size_t i = first; i < first + count; ++i) vlist.push_back(space_item(entries[i]));

  SampleJson data = SampleJson::object();
  data["list"] = {{"tlist", tlist}, {"vlist", vlist}, {"slist", SampleJson::array()}};
  data["page"] = {{"pn", pn}, {"ps", ps}, {"count", entries.size()}};
  data["episodic_button"] = {
      {"text", "播放全部"},
      {"uri", "//www.bilibili.com/medialist/play/" + std::to_string(mid) + "?from=space"}};
  data["is_risk"] = false;
  data["gaia_res_type"] = 0;
  data["gaia_data"] = nullptr;
  return data;
}

SampleJson SampleCatalog::media_item(const ListEntry& entry) const {
  SampleJson item = SampleJson::object();
  // Deleted entries get a placeholder built from the stored aid alone, with attr 9 instead of 0.
  if (entry.deleted) {
    item["id"] = entry.aid;
    item["type"] = 2;
    item["title"] = "已失效视频";
    item["cover"] = "{origin}/bfs/archive/deleted.jpg";
    item["intro"] = "";
    item["page"] = 0;
    item["duration"] = 0;
    item["upper"] = {{"mid", 0}, {"name", ""}, {"face", ""}};
    item["attr"] = 9;
    item["cnt_info"] = {{"collect", 0}, {"play", 0}, {"danmaku", 0}};
    item["link"] = "bilibili://video/" + std::to_string(entry.aid);
    item["ctime"] = 0;
    item["pubtime"] = 0;
  } else {
    const SampleJson data = *video(entry.bvid);
    const SampleJson& stat = data.at("stat");
    item["id"] = data.at("aid");
    item["type"] = 2;
    item["title"] = data.at("title");
    item["cover"] = data.at("pic");
    item["intro"] = data.at("desc");
    item["page"] = data.at("videos");
    item["duration"] = data.at("duration");
    item["upper"] = data.at("owner");
    item["attr"] = 0;
    item["cnt_info"] = {{"collect", stat.at("favorite")},
                        {"play", stat.at("view")},
                        {"danmaku", stat.at("danmaku")}};
    item["link"] = "bilibili://video/" + std::to_string(id_of(data.at("aid")));
    item["ctime"] = data.at("ctime");
    item["pubtime"] = data.at("pubdate");
  }
  // Every item, deleted or not, carries the fixed favourite time and the entry's id under both
  // bv_id and bvid.
  item["fav_time"] = kFavouriteTime;
  item["bv_id"] = entry.bvid;
  item["bvid"] = entry.bvid;
  item["season"] = nullptr;
  return item;
}

std::optional<SampleJson> SampleCatalog::favourites_page(std::uint64_t media_id, int pn, int ps,
                                                         bool empty_as_array,
                                                         const HeldVideos& held) const {
  const auto it = folders_.find(media_id);
  if (it == folders_.end())
    return std::nullopt;
  std::vector<ListEntry> kept;
  // The folder copy holds only visible entries, so cover, media_count, page and has_more below all
  // ignore held videos.
  const Folder folder{it->second.title, it->second.owner, visible(it->second.entries, held, kept)};

  SampleJson upper = creator_json(folder.owner);
  upper["followed"] = false;
  upper["vip_type"] = 0;
  upper["vip_statue"] = 0;
  SampleJson info = SampleJson::object();
  info["id"] = media_id;
  // fid is media_id divided by 100, rounded down.
  info["fid"] = media_id / 100;
  info["mid"] = folder.owner;
  info["attr"] = 0;
  info["title"] = folder.title;
  // Cover comes from the first visible entry, or empty text when none is visible.
  info["cover"] = folder.entries.empty() ? SampleJson("") : media_item(folder.entries[0])["cover"];
  info["upper"] = upper;
  info["cover_type"] = 2;
  info["cnt_info"] = {{"collect", 0}, {"play", 0}, {"thumb_up", 0}, {"share", 0}};
  info["type"] = 11;
  info["intro"] = "";
  info["ctime"] = kFavouriteTime - 86400;
  info["mtime"] = kFavouriteTime;
  info["state"] = 0;
  info["fav_state"] = 0;
  info["like_state"] = 0;
  info["media_count"] = folder.entries.size();

  const auto [first, count] = page_span(folder.entries.size(), pn, ps);
  SampleJson medias = SampleJson::array();
  for (std::size_t i = first; i < first + count; ++i)
    medias.push_back(media_item(folder.entries[i]));

  SampleJson data = SampleJson::object();
  data["info"] = info;
  // An empty page is sent as null unless empty_as_array asks for an empty array.
  data["medias"] = count == 0 && !empty_as_array ? SampleJson(nullptr) : medias;
  // True only when this page has items and more follow: 7 entries with ps 5 give true on pn 1 and
  // false on pn 2.
  data["has_more"] = count > 0 && first + count < folder.entries.size();
  data["ttl"] = kFavouriteTime;
  return data;
}

SampleJson SampleCatalog::archive_item(const ListEntry& entry) const {
  // Copies a fixed subset of the full video record, so the entry must name a known video.
  const SampleJson data = *video(entry.bvid);
  SampleJson item = SampleJson::object();
  item["aid"] = data.at("aid");
  item["bvid"] = data.at("bvid");
  item["ctime"] = data.at("ctime");
  item["duration"] = data.at("duration");
  item["enable_vt"] = false;
  item["interactive_video"] = false;
  item["pic"] = data.at("pic");
  item["playback_position"] = 0;
  item["pubdate"] = data.at("pubdate");
  item["stat"] = {{"view", data.at("stat").at("view")}, {"vt", 0}};
  item["state"] = 0;
  item["title"] = data.at("title");
  item["ugc_pay"] = 0;
  item["vt_display"] = "";
  return item;
}

std::optional<SampleJson> SampleCatalog::collection_page(std::uint64_t season_id, int pn, int ps,
                                                         const HeldVideos& held) const {
  const auto it = collections_.find(season_id);
  if (it == collections_.end())
    return std::nullopt;
  const VideoList& list = it->second;
  std::vector<ListEntry> kept;
  const std::vector<ListEntry>& entries = visible(list.entries, held, kept);

  SampleJson aids = SampleJson::array();
  SampleJson archives = SampleJson::array();
  const auto [first, count] = page_span(entries.size(), pn, ps);
  for (std::size_t i = first; i < first + count; ++i) {
    archives.push_back(archive_item(entries[i]));
    aids.push_back(archives.back().at("aid"));
  }
  // The collection's time is the publication of its newest video.
  std::int64_t ptime = 0;
  // Taken over all visible entries, not only this page; 0 when none is visible.
  for (const ListEntry& entry : entries)
    ptime = std::max(ptime, video(entry.bvid)->at("pubdate").get<std::int64_t>());
  SampleJson meta = SampleJson::object();
  meta["category"] = 0;
  meta["cover"] = entries.empty() ? SampleJson("") : video(entries[0].bvid)->at("pic");
  meta["description"] = "";
  meta["mid"] = list.owner;
  meta["name"] = list.name;
  meta["ptime"] = ptime;
  meta["season_id"] = season_id;
  meta["total"] = entries.size();

  SampleJson data = SampleJson::object();
  data["aids"] = std::move(aids);
  data["archives"] = std::move(archives);
  data["meta"] = std::move(meta);
  data["page"] = {{"page_num", pn}, {"page_size", ps}, {"total", entries.size()}};
  return data;
}

std::optional<SampleJson> SampleCatalog::series_page(std::uint64_t mid, std::uint64_t series_id,
                                                     int pn, int ps, bool newest_first,
                                                     const HeldVideos& held) const {
  const auto it = series_.find(series_id);
  // A series is found only under its owner's mid; any other mid gives nothing.
  if (it == series_.end() || it->second.owner != mid)
    return std::nullopt;
  std::vector<ListEntry> kept;
  // Copied rather than referenced because newest_first reverses it in place.
  std::vector<ListEntry> entries = visible(it->second.entries, held, kept);
  if (newest_first)
    std::reverse(entries.begin(), entries.end());

  SampleJson aids = SampleJson::array();
  SampleJson archives = SampleJson::array();
  const auto [first, count] = page_span(entries.size(), pn, ps);
  for (std::size_t i = first; i < first + count; ++i) {
    archives.push_back(archive_item(entries[i]));
    aids.push_back(archives.back().at("aid"));
  }
  SampleJson data = SampleJson::object();
  data["aids"] = std::move(aids);
  data["page"] = {{"num", pn}, {"size", ps}, {"total", entries.size()}};
  data["archives"] = std::move(archives);
  return data;
}

SampleJson SampleCatalog::watch_later_item(const ListEntry& entry, std::size_t index) const {
  // Added an hour apart, the first entry last.
  const std::int64_t add_at = kFavouriteTime - static_cast<std::int64_t>(index) * 3600;
  SampleJson item = SampleJson::object();
  if (entry.deleted) {
    item["aid"] = entry.aid;
    item["videos"] = 1;
    item["tid"] = 0;
    item["tname"] = "";
    item["copyright"] = 1;
    item["pic"] = "{origin}/bfs/archive/deleted.jpg";
    item["title"] = "已失效视频";
    item["pubdate"] = 0;
    item["ctime"] = 0;
    item["desc"] = "";
    item["state"] = -100;
    item["duration"] = 0;
    item["owner"] = {{"mid", 0}, {"name", ""}, {"face", ""}};
    item["cid"] = 0;
    item["progress"] = 0;
    item["add_at"] = add_at;
    item["bvid"] = entry.bvid;
    return item;
  }
  const SampleJson data = *video(entry.bvid);
  // Keys missing from the record are left out rather than sent as null.
  for (const char* key :
       {"aid", "videos", "tid", "tname", "copyright", "pic", "title", "pubdate", "ctime", "desc",
        "state", "duration", "rights", "owner", "stat", "dynamic", "dimension"}) {
    if (data.contains(key))
      item[key] = data.at(key);
  }
  item["page"] = data.at("pages").at(0);
  item["count"] = data.at("videos");
  item["cid"] = data.at("cid");
  item["progress"] = 0;
  item["add_at"] = add_at;
  item["bvid"] = entry.bvid;
  item["is_pgc"] = false;
  return item;
}

SampleJson SampleCatalog::watch_later_page(int pn, int ps, const HeldVideos& held) const {
  std::vector<ListEntry> kept;
  const std::vector<ListEntry>& entries = visible(watch_later_, held, kept);
  SampleJson list = SampleJson::array();
  // ps 0 returns the whole visible list on one page, whatever pn is.
  const auto [first, count] = ps == 0 ? std::pair<std::size_t, std::size_t>{0, entries.size()}
                                      : page_span(entries.size(), pn, ps);
  for (std::size_t i = first; i < first + count; ++i)
    list.push_back(watch_later_item(entries[i], i));
  SampleJson data = SampleJson::object();
  data["count"] = entries.size();
  data["list"] = std::move(list);
  return data;
}

}  // namespace pelmora
