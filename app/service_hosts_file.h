// Service hosts from the settings file: section "服务", keys api_host,
// space_host, video_page_host, comment_host and login_host; the same section holds
// call_spacing_ms, the least time between two list or info calls. Saving the settings leaves
// that section alone, so hosts are set by editing the file.
#pragma once

#include <string>

#include "service/service_hosts.h"
#include "ui/profile_file.h"
#include "ui/settings.h"

namespace pelmora {

// The built-in hosts, replaced by each non-empty key of section "服务" in the
// file, then by the environment (apply_host_environment). A missing file
// gives the built-in hosts.
ServiceHosts service_hosts_from(const ProfileFile& profile);
// The built-in hosts, replaced by each non-empty host of the settings, then
// by the environment.
ServiceHosts service_hosts_from(const ServiceSettings& settings);
// The same, read from the file at that path.
ServiceHosts load_service_hosts(const std::string& settings_file_path);

// call_spacing_ms of section "服务" when it is a whole number from 0 to
// 60000, else `fallback`.
int call_spacing_ms_from(const ProfileFile& profile, int fallback);

}  // namespace pelmora
