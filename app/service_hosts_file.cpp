/*
 * Builds the service hosts from the settings file or from ServiceSettings, in the same way for
 * both: start from the built-in hosts, replace each one that has a non-empty value, then apply the
 * environment last so that it overrides both. call_spacing_ms is read from the same section.
 */
#include "app/service_hosts_file.h"

#include <charconv>

#include "ui/settings_store.h"

namespace pelmora {

ServiceHosts service_hosts_from(const ProfileFile& profile) {
  ServiceHosts hosts;
  const auto take = [&](std::string_view key, std::string& host) {
    std::string value = profile.value(kServiceSection, key);
    if (!value.empty())
      host = std::move(value);
  };
  take("api_host", hosts.api_host);
  take("space_host", hosts.space_host);
  take("video_page_host", hosts.video_page_host);
  take("comment_host", hosts.comment_host);
  take("login_host", hosts.login_host);
  apply_host_environment(hosts);
  return hosts;
}

ServiceHosts service_hosts_from(const ServiceSettings& settings) {
  ServiceHosts hosts;
  const auto take = [](const std::string& value, std::string& host) {
    if (!value.empty())
      host = value;
  };
  take(settings.api_host, hosts.api_host);
  take(settings.space_host, hosts.space_host);
  take(settings.video_page_host, hosts.video_page_host);
  take(settings.comment_host, hosts.comment_host);
  take(settings.login_host, hosts.login_host);
  apply_host_environment(hosts);
  return hosts;
}

ServiceHosts load_service_hosts(const std::string& settings_file_path) {
  return service_hosts_from(read_profile_file(settings_file_path));
}

int call_spacing_ms_from(const ProfileFile& profile, int fallback) {
  const std::string text = profile.value(kServiceSection, "call_spacing_ms");
  int value = 0;
  // from_chars takes no spaces, no "+" and no trailing text: "250ms" and "60001" both give the
  // fallback, while "0" is kept.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > 60000) {
    return fallback;
  }
  return value;
}

}  // namespace pelmora
