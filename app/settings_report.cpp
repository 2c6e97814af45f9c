/*
 * Writes the report one line per setting, in the order given by reported_settings(), then the five
 * hosts and the call spacing. Each value is escaped, so a line split at its first tab always
 * yields the name and one whole value.
 */
#include "app/settings_report.h"

#include "ui/settings_table.h"

namespace pelmora {

namespace {

void add_line(std::string& report, std::string_view name, std::string_view value) {
  report += name;
  report += '\t';
  report += escape_report_value(value);
  report += '\n';
}

}  // namespace

std::string format_settings_report(const Settings& settings, const ServiceHosts& hosts,
                                   int call_spacing_ms) {
  std::string report;
  for (const SettingRow* row : reported_settings()) {
    std::string value = setting_text(*row, settings);
    // The API key is never shown, only whether there is one.
    if (row->secret)
      value = value.empty() ? "(empty)" : "(set)";
    add_line(report, row->key, value);
  }
  add_line(report, "api_host", hosts.api_host);
  add_line(report, "space_host", hosts.space_host);
  add_line(report, "video_page_host", hosts.video_page_host);
  add_line(report, "comment_host", hosts.comment_host);
  add_line(report, "login_host", hosts.login_host);
  add_line(report, "call_spacing_ms", std::to_string(call_spacing_ms));
  return report;
}

// The backslash is doubled as well, so an escape reads back without ambiguity: a tab becomes
// backslash plus "t", while a real backslash followed by "t" becomes two backslashes plus "t".
std::string escape_report_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace pelmora
