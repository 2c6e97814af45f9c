// The effective settings as "name<TAB>value" lines for pelmora-cli: the
// settings the logic reads, then the service hosts and the spacing of list
// and info calls. The Emby API key is never
// shown, only "(set)" or "(empty)".
#pragma once

#include <string>
#include <string_view>

#include "service/service_hosts.h"
#include "ui/settings.h"

namespace pelmora {

// Check boxes read "真" or "假". Backslash, tab, CR and LF in a value are
// written as \\, \t, \r and \n so every setting stays on one line.
std::string format_settings_report(const Settings& settings, const ServiceHosts& hosts,
                                   int call_spacing_ms);

// Backslash, tab, CR and LF written as \\, \t, \r and \n: one value, one line.
std::string escape_report_value(std::string_view value);

}  // namespace pelmora
