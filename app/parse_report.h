// The info panel of the parse tab as "control-name<TAB>value" lines for
// pelmora-cli parse, in the order parse_and_show fills it. Pictures show
// their size in bytes. Backslash, tab, CR and LF in a value are written as
// \\, \t, \r and \n so every control stays on one line.
#pragma once

#include <string>

#include "ui/form.h"

namespace pelmora {

std::string format_parse_report(const Form& form);

}  // namespace pelmora
