// The one way a JSON call reaches the video service: the session's identity,
// spacing and pauses, and the risk-control rule. An answer with code -412,
// -352 or -799, a "data.v_voucher" (a refused signature), or HTTP 412 is a
// refusal: calls of that kind pause, the service's message goes to the status
// line, and the call is tried again after each of the session's retry delays.
// Other failures are not retried. An answer -101 ("not logged in") to a call
// made with the login cookies ends the session's login (login_refused).
// Any thread may call; nothing throws.
#pragma once

#include <string>
#include <string_view>

#include "service/service_session.h"
#include "service/wbi_signer.h"
#include "web/transport_failure.h"
#include "web/web_request.h"

namespace pelmora {

struct ServiceResponse {
  std::string text;  // the body as program text
  int http_status = 0;
  TransportFailure transport = TransportFailure::kNone;  // why no answer came, when none did
  std::string code;      // "code" as written ("-412"); empty when missing
  std::string message;   // "message"
  std::string voucher;   // "data.v_voucher": the service refused a signature
  bool refused = false;  // the (last) answer was a risk-control refusal
  int tries = 0;
  // "name=value" pairs of the answer's Set-Cookie lines ("; " between): a
  // login's cookies; never for display.
  std::string set_cookies;

  bool ok() const { return http_status == 200 && code == "0" && !refused; }
};

// Reads one answer; tries stays 0.
ServiceResponse read_service_response(const WebResponse& response);
// What the user sees for a failed call: the service's message, else
// "请求被拦截" for a refusal without a code of its own, else "错误代码:" + the code as written.
std::string failure_text(const ServiceResponse& response);

// What a refused call does: wait and try again (the session's delays for its
// kind), or give the refusal back at once to a caller that has another way.
enum class OnRefusal { kWaitAndRetry, kReturn };

ServiceResponse service_get_json(ServiceSession& session, const std::string& url, CallKind kind,
                                 OnRefusal on_refusal = OnRefusal::kWaitAndRetry);
// `address` without a query; the parameters are signed afresh for every try,
// and a refused signature makes the keys be fetched again.
ServiceResponse service_get_signed_json(ServiceSession& session, const std::string& address,
                                        const QueryParams& params, CallKind kind,
                                        OnRefusal on_refusal = OnRefusal::kWaitAndRetry);
// A POST of `form` (application/x-www-form-urlencoded, values encoded).
ServiceResponse service_post_form(ServiceSession& session, const std::string& url,
                                  const QueryParams& form, CallKind kind,
                                  OnRefusal on_refusal = OnRefusal::kWaitAndRetry);

}  // namespace pelmora
