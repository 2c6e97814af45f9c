#include "library/library_names.h"

#include "web/text_helpers.h"

namespace pelmora {

namespace {

constexpr std::size_t kExtensionBytes = 4;

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string fit_name(std::string_view name, std::string_view suffix, std::size_t limit) {
  if (suffix.size() >= limit)
    return std::string(suffix.substr(0, limit));
  std::size_t keep = name.size();
  if (keep + suffix.size() > limit) {
    keep = limit - suffix.size();
    while (keep > 0 && is_continuation_byte(name[keep])) --keep;
  }
  std::string out(name.substr(0, keep));
  out += suffix;
  return out;
}

std::string episode_stem(std::string_view part_name, int k) {
  return fit_name(clean_file_name(part_name), "S1E" + std::to_string(k),
                  kNameByteLimit - kExtensionBytes);
}

std::string series_folder_name(std::string_view title, std::string_view bvid) {
  const std::string cleaned = clean_file_name(title, true);
  return fit_name(cleaned.empty() ? clean_file_name(bvid) : cleaned, "");
}

std::string series_folder_name_with_id(std::string_view title, std::string_view bvid) {
  const std::string cleaned = clean_file_name(title, true);
  const std::string id = clean_file_name(bvid);
  return fit_name(cleaned.empty() ? id : cleaned, " [" + id + "]");
}

}  // namespace pelmora
