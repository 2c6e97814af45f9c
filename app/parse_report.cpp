/*
 * Walks kParsePanelControls in order and writes one line per control: its name, a tab, then a
 * picture's byte count or the text value passed through escape_report_value.
 */
#include "app/parse_report.h"

#include "app/parse_and_show.h"
#include "app/settings_report.h"

namespace pelmora {

std::string format_parse_report(const Form& form) {
  std::string report;
  for (const PanelControl& control : kParsePanelControls) {
    report += control.name;
    report += '\t';
    if (control.field == PanelField::kPicture)
      report += std::to_string(form.picture(control.name).size());
    else
      report += escape_report_value(form.text(control.name));
    report += '\n';
  }
  return report;
}

}  // namespace pelmora
