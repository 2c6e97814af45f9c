/*
 * Reads the service section of the settings file for the host names and the call spacing. Each
 * function rereads the file by its path. Hosts the file leaves empty keep ServiceHosts' own
 * values, and apply_host_environment runs over them after the file.
 */
#include "ui/service_hosts_file.h"

#include <charconv>

#include "ui/profile_file.h"
#include "ui/settings_store.h"

namespace pelmora {

ServiceHosts load_service_hosts(const std::string& settings_file_path) {
  ServiceHosts hosts;
  ProfileFile profile = read_profile_file(settings_file_path);
  // A missing or empty key keeps the host's default, so a blank value in the file never clears a
  // host.
  const auto take = [&](std::string_view key, std::string& host) {
    std::string value = profile.value(kServiceSection, key);
    if (!value.empty())
      host = std::move(value);
  };
  take("api_host", hosts.api_host);
  take("space_host", hosts.space_host);
  take("video_page_host", hosts.video_page_host);
  take("comment_host", hosts.comment_host);
  apply_host_environment(hosts);
  return hosts;
}

int load_call_spacing_ms(const std::string& settings_file_path, int fallback) {
  const std::string text =
      read_profile_file(settings_file_path).value(kServiceSection, "call_spacing_ms");
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one integer from 0 to 60000. For example, "250" gives 250, while
  // "250ms", "+5", "-1" or "70000" give the fallback.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > 60000) {
    return fallback;
  }
  return value;
}

}  // namespace pelmora
