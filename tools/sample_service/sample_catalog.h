// The sample service's videos, uploaders and favourites folders: the fixture
// files of the data folder plus the ranges of generated one-part videos that
// catalog.json declares. Answers come back as JSON values with "{origin}"
// still inside their addresses; the service puts its own origin there.
// Loaded once, then read-only: any thread may read it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelmora {

using SampleJson = nlohmann::ordered_json;
// Videos left out of every listing for now (SampleService::hold_back_video).
using HeldVideos = std::set<std::string, std::less<>>;

// One part of a video, as the play address call needs it.
struct SamplePart {
  std::string bvid;
  std::uint64_t aid = 0;
  std::uint64_t cid = 0;
  int duration = 0;  // seconds
};

class SampleCatalog {
 public:
  // Reads catalog.json, view_template.json and view/*.json of `data_dir`.
  // False with `error` set when a file is missing or malformed.
  bool load(const std::filesystem::path& data_dir, std::string& error);
  const std::filesystem::path& data_dir() const { return data_dir_; }

  bool has_video(std::string_view bvid) const;
  // The "data" member of the video-info answer, or nullopt for an unknown id.
  std::optional<SampleJson> video(std::string_view bvid) const;
  std::vector<std::string> tag_names(std::string_view bvid) const;
  std::optional<SamplePart> part(std::uint64_t aid, std::uint64_t cid) const;

  // Adds uploader kScaleSpaceMid "规模UP主" owning `count` generated videos
  // (n from kScaleSpaceFirst, titled "规模视频{n}"), listed newest last, for
  // long lists. False (nothing added) for a count outside 1..kScaleSpaceMax or
  // when the space was added already.
  bool add_scale_space(int count);

  // Every listing below leaves out the `held` videos, from its pages and its totals.

  // The "data" member of one uploader-list page (pn from 1), or nullopt for
  // an unknown mid.
  std::optional<SampleJson> uploader_page(std::uint64_t mid, int pn, int ps,
                                          const HeldVideos& held = {}) const;
  // The "data" member of one favourites page, or nullopt for an unknown folder.
  // Past the last page "medias" is null, or [] with `empty_as_array`.
  std::optional<SampleJson> favourites_page(std::uint64_t media_id, int pn, int ps,
                                            bool empty_as_array, const HeldVideos& held = {}) const;
  // The "data" member of one collection page ("archives", "meta", "page"),
  // or nullopt for an unknown season; `mid` is not checked, as the service
  // does not.
  std::optional<SampleJson> collection_page(std::uint64_t season_id, int pn, int ps,
                                            const HeldVideos& held = {}) const;
  // The "data" member of one series page ("archives", "page"), oldest first
  // or with `newest_first` reversed; nullopt for an unknown series or an
  // uploader that does not own it.
  std::optional<SampleJson> series_page(std::uint64_t mid, std::uint64_t series_id, int pn, int ps,
                                        bool newest_first, const HeldVideos& held = {}) const;
  // The "data" member of one page of the watch-later list ("count", "list");
  // ps 0 gives the whole list as the old unpaged call does.
  SampleJson watch_later_page(int pn, int ps, const HeldVideos& held = {}) const;

 private:
  struct Creator {
    std::string name;
    std::string face;
  };
  struct GeneratedRange {
    int first = 0;
    int last = 0;
    std::uint64_t owner = 0;
    std::string title;  // "{n}" stands for the number
    std::int64_t pubdate = 0;
  };
  // A listed video; `deleted` entries stand for videos the service lost.
  struct ListEntry {
    std::string bvid;
    bool deleted = false;
    std::uint64_t aid = 0;
  };
  struct Folder {
    std::string title;
    std::uint64_t owner = 0;
    std::vector<ListEntry> entries;
  };
  // A collection or a series of one uploader.
  struct VideoList {
    std::string name;
    std::uint64_t owner = 0;
    std::vector<ListEntry> entries;
  };

  // n of a generated video's id inside a declared range, else 0.
  int generated_number(std::string_view bvid) const;
  std::optional<SampleJson> generated_video(int n) const;
  std::vector<ListEntry> read_entries(const SampleJson& listing) const;
  SampleJson creator_json(std::uint64_t mid) const;
  SampleJson media_item(const ListEntry& entry) const;
  SampleJson space_item(const ListEntry& entry) const;
  SampleJson count_partitions(const std::vector<ListEntry>& entries) const;
  SampleJson archive_item(const ListEntry& entry) const;
  SampleJson watch_later_item(const ListEntry& entry, std::size_t index) const;
  // `entries` itself when nothing is held, else the others copied to `kept`.
  static const std::vector<ListEntry>& visible(const std::vector<ListEntry>& entries,
                                               const HeldVideos& held,
                                               std::vector<ListEntry>& kept);

  std::filesystem::path data_dir_;
  std::map<std::string, SampleJson, std::less<>> videos_;  // bvid -> data
  std::map<std::uint64_t, std::string> bvid_by_aid_;
  SampleJson template_;
  std::map<std::uint64_t, Creator> creators_;
  std::vector<GeneratedRange> generated_;
  std::map<std::string, std::vector<std::string>, std::less<>> tags_;
  std::vector<std::string> generated_tags_;
  std::map<std::uint64_t, std::vector<ListEntry>> uploaders_;
  // Each uploader's partition counts ("tlist"), made once: a listing page
  // would otherwise look at every one of the uploader's videos.
  std::map<std::uint64_t, SampleJson> partition_counts_;
  std::map<std::uint64_t, Folder> folders_;
  std::map<std::uint64_t, VideoList> collections_;
  std::map<std::uint64_t, VideoList> series_;
  std::vector<ListEntry> watch_later_;
};

// The long uploader space of add_scale_space.
inline constexpr std::uint64_t kScaleSpaceMid = 19999;
inline constexpr int kScaleSpaceFirst = 20001;
inline constexpr int kScaleSpaceMax = 99999 - kScaleSpaceFirst + 1;

// Ids of the generated videos: "BV1PelG" + five digits of n.
std::string generated_bvid(int n);
std::uint64_t generated_aid(int n);
std::uint64_t generated_cid(int n);

}  // namespace pelmora
