/*
 * Builds session options with 1 ms call spacing and retries after 20, 40 and 80 ms, for tests.
 */
#include "tests/support/quick_session.h"

namespace pelmora::test {

ServiceSessionOptions quick_session_options() {
  ServiceSessionOptions options;
  options.call_spacing_ms = 1;
  options.retry_delays_ms = {20, 40, 80};
  return options;
}

void use_service(AppContext& ctx, const ServiceHosts& hosts) {
  ctx.hosts = hosts;
  make_service_session(ctx, quick_session_options());
}

}  // namespace pelmora::test
