#include "ui/service_hosts_file.h"

#include "ui/profile_file.h"
#include "ui/settings_store.h"

namespace pelmora {

ServiceHosts load_service_hosts(const std::string& settings_file_path) {
  ServiceHosts hosts;
  ProfileFile profile = read_profile_file(settings_file_path);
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

}  // namespace pelmora
