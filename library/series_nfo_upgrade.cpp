#include "library/series_nfo_upgrade.h"

#include <pugixml.hpp>

#include <fstream>
#include <iterator>

#include "library/library_layout.h"
#include "library/series_folder.h"
#include "web/file_write.h"

namespace pelmora {

namespace {

// Far above any tvshow.nfo we write; a larger file is no series file of ours.
constexpr std::size_t kNfoByteLimit = 1 << 20;

bool read_small_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && text.size() <= kNfoByteLimit;
}

}  // namespace

bool series_nfo_is_outdated(std::string_view nfo_text, std::string_view bvid) {
  if (bvid.empty() || series_nfo_bvid(nfo_text) != bvid)
    return false;
  pugi::xml_document document;
  if (!document.load_buffer(nfo_text.data(), nfo_text.size(), pugi::parse_default,
                            pugi::encoding_utf8)) {
    return false;
  }
  return !document.document_element().child("id").empty();
}

bool upgrade_series_nfo(const std::string& folder, std::string_view bvid,
                        const std::function<std::string()>& series_nfo) {
  const std::string path = series_nfo_path(folder);
  std::string text;
  if (!read_small_file(path, text) || !series_nfo_is_outdated(text, bvid))
    return false;
  const std::string fresh = series_nfo();
  // A text that would not name the video again would give the folder away.
  if (series_nfo_bvid(fresh) != bvid)
    return false;
  return write_file_atomically(path, fresh);
}

}  // namespace pelmora
