// Points a context at a stand-in service with manners short enough for tests:
// the session keeps the service's identity rules but barely spaces its calls
// and waits out refusals in milliseconds.
#pragma once

#include "app/app_context.h"
#include "service/service_hosts.h"
#include "service/service_session.h"

namespace pelmora::test {

ServiceSessionOptions quick_session_options();

// Sets ctx.hosts and makes the session for them with quick_session_options().
void use_service(AppContext& ctx, const ServiceHosts& hosts);

}  // namespace pelmora::test
