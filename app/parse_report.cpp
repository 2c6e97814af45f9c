#include "app/parse_report.h"

#include "service/parse_and_show.h"

namespace pelmora {

namespace {

std::string escaped(std::string_view value) {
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

}  // namespace

std::string format_parse_report(const Form& form) {
  std::string report;
  for (const PanelControl& control : kParsePanelControls) {
    report += control.name;
    report += '\t';
    if (control.field == PanelField::kPicture)
      report += std::to_string(form.picture(control.name).size());
    else
      report += escaped(form.text(control.name));
    report += '\n';
  }
  return report;
}

}  // namespace pelmora
