// Listing answers (an uploader's signed list, the archive search, a favourites
// page, a collection, a series and watch later) as the listing add loops and
// the sync rounds read them: every id handed on is a plain
// video id (ASCII letters and digits), which the lookup address takes as it
// is; a favourites page never gives more entries than it lists; the end of a
// listing is said only by the answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "service/listing_answers.h"
#include "service/video_listing.h"
#include "web/json_doc.h"

namespace {

using pelmora::fuzz::require;

bool is_plain_id(std::string_view id) {
  return !id.empty() &&
         id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
             std::string_view::npos;
}

void check_uploader_page(const pelmora::UploaderPage& page) {
  for (const std::string& bvid : page.bvids)
    require(is_plain_id(bvid), "uploader list id is no id");
  require(page.error.empty(), "a reader of an answer reports a failed call");
}

// A page never gives more entries than it lists, each with a plain id or
// marked gone, and never reports a failed call; a page that lists nothing
// has no page after it, so a sync round cannot read on forever.
void check_listed_page(const pelmora::ListedPage& page) {
  require(page.listed >= 0, "page lists a negative number");
  require(page.videos.size() <= static_cast<std::size_t>(page.listed),
          "page gives more entries than it lists");
  for (const pelmora::ListedVideo& video : page.videos)
    require(video.bvid.empty() ? video.gone : is_plain_id(video.bvid), "listed id is no id");
  require(page.error.empty(), "a reader of an answer reports a failed call");
  require(page.listed > 0 || !page.has_more, "an empty page says there is more");
  require(page.total >= -1 && page.updated >= -1, "a negative total or time is not unknown");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer_text(reinterpret_cast<const char*>(data), size);
  // One parse for every reader: parsing is most of a run's time, and is
  // fuzzed on its own; one reader still parses the text itself.
  pelmora::JsonDoc answer;
  answer.parse(answer_text);
  check_uploader_page(
      pelmora::read_uploader_page(answer_text, pelmora::UploaderAnswer::kSignedList));
  check_uploader_page(pelmora::read_uploader_page(answer, pelmora::UploaderAnswer::kArchiveSearch));

  const pelmora::FavouritesPage favourites = pelmora::read_favourites_page(answer);
  require(favourites.listed >= 0, "favourites page lists a negative number");
  require(favourites.entries.size() <= static_cast<std::size_t>(favourites.listed),
          "favourites page gives more entries than it lists");
  for (const pelmora::FavouritesEntry& entry : favourites.entries) {
    require(entry.gone || is_plain_id(entry.bvid), "favourites id is no id");
  }
  require(favourites.error.empty(), "a reader of an answer reports a failed call");
  if (!favourites.has_more) {
    require(answer.get_json("data.has_more") == "false", "a favourites listing ends on its own");
  }
  for (int page : {1, 2}) {
    check_listed_page(pelmora::read_collection_page(answer, page));
    check_listed_page(pelmora::read_series_page(answer, page));
    check_listed_page(pelmora::read_watch_later_page(answer, page));
  }
  return 0;
}
