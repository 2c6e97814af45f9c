/*
 * Reads the about page's links from the settings file's service section, keeping each built-in
 * value whose key is missing or empty there, and builds the update caption from the address and
 * access code.
 */
#include "ui/about_links.h"

#include "ui/profile_file.h"
#include "ui/settings_store.h"

namespace pelmora {

AboutLinks load_about_links(const std::string& settings_file_path) {
  AboutLinks links;
  ProfileFile profile = read_profile_file(settings_file_path);
  // An empty stored value keeps the built-in one, so a blank key in the file never blanks a link.
  const auto take = [&](std::string_view key, std::string& value) {
    std::string stored = profile.value(kServiceSection, key);
    if (!stored.empty())
      value = std::move(stored);
  };
  take("update_page_address", links.update_page_address);
  take("update_access_code", links.update_access_code);
  take("feedback_group_address", links.feedback_group_address);
  return links;
}

std::string update_caption(const AboutLinks& links) {
  return "更新:" + links.update_page_address + "  密码:" + links.update_access_code;
}

}  // namespace pelmora
