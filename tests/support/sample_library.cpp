#include "tests/support/sample_library.h"

#include "tests/support/quick_session.h"
#include "ui/control_names.h"

namespace pelmora::test {

void serve_single_files(SampleService& service) {
  ServiceRules rules = service.rules();
  rules.dash = false;
  service.set_rules(rules);
}

void use_flat_library(AppContext& ctx, const SampleService& service, const std::string& library) {
  use_service(ctx, service.hosts());
  ctx.form.set_text(ctl::kSavePath, library);
  ctx.form.set_checked(ctl::kGroupByType, false);
  ctx.form.set_checked(ctl::kGroupByCreator, false);
}

}  // namespace pelmora::test
