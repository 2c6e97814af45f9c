/*
 * Sends every JSON call to the service through one retry loop. Each public entry hands
 * call_with_retries a URL maker (the fixed address, or one signed afresh) and, for a POST, the
 * form body. The loop waits the session's turn, prepares the request with its cookies, sends it
 * and reads the answer with read_service_response. A -101 answer is reported with the login
 * generation the request carried. A refusal drops the signing keys if the signature was refused,
 * pauses the kind and tries again while delays remain. failure_text turns a failed answer into
 * user text.
 */
#include "service/service_call.h"

#include <array>
#include <chrono>
#include <functional>

#include "web/cookies.h"
#include "web/json_doc.h"

namespace pelmora {

namespace {

constexpr std::array<std::string_view, 3> kRefusalCodes = {"-412", "-352", "-799"};
constexpr int kHttpPreconditionFailed = 412;
constexpr std::string_view kNotLoggedInCode = "-101";

// Only a voucher or -352 count as a refused signature, so -412, -799 and HTTP 412 refusals keep
// the current keys.
bool signature_refused(const ServiceResponse& response) {
  return !response.voucher.empty() || response.code == "-352";
}

ServiceResponse call_with_retries(ServiceSession& session, CallKind kind,
                                  const std::function<std::string()>& make_url, bool signed_call,
                                  OnRefusal on_refusal, const std::string* post_form = nullptr) {
  // kReturn gets an empty delay list, so the first refusal already meets attempt >= delays.size()
  // and is returned.
  static const std::vector<int> kNoDelays;
  const std::vector<int>& delays =
      on_refusal == OnRefusal::kReturn ? kNoDelays : session.retry_delays(kind);
  ServiceResponse result;
  // With delays {5000, 15000, 40000}, refused tries 1 to 3 are followed by pauses of 5, 15 and 40
  // s, and a refused fourth try is returned: at most delays.size() + 1 tries.
  for (std::size_t attempt = 0;; ++attempt) {
    session.wait_turn(kind);
    // make_url runs on every try, so a signed call after forget_keys is signed with the newly
    // fetched keys.
    PreparedRequest request = session.prepare(make_url());
    if (post_form != nullptr) {
      request.options.method = static_cast<int>(HttpMethod::Post);
      request.options.post_text = *post_form;
    }
    const WebResponse web = web_request(request.options);
    result = read_service_response(web);
    result.tries = static_cast<int>(attempt) + 1;
    // login_generation is 0 when no login cookies were sent; login_refused ignores that and any
    // older generation.
    if (result.code == kNotLoggedInCode)
      session.login_refused(request.login_generation);
    // Any answer that is not a refusal is returned whatever its code; other failures are never
    // retried.
    if (!result.refused)
      return result;
    // The keys may have changed before the day did.
    if (signed_call && signature_refused(result))
      session.signer().forget_keys();
    if (attempt >= delays.size())
      return result;
    session.show_status(failure_text(result));
    // The pause holds back every thread's calls of this kind, and wait_turn at the top of the next
    // try waits it out.
    session.pause(kind, std::chrono::milliseconds(delays[attempt]));
  }
}

}  // namespace

ServiceResponse read_service_response(const WebResponse& response) {
  ServiceResponse result;
  result.http_status = response.status;
  result.transport = response.transport;
  result.text = decode_utf8_body(response.body);
  result.set_cookies = response_cookies(response.returned_headers);
  JsonDoc answer;
  // A body that is not JSON leaves code empty, so only HTTP 412 can make it a refusal.
  if (answer.parse(result.text)) {
    result.code = answer.get_json("code");
    result.message = answer.get_text("message");
    result.voucher = answer.get_text("data.v_voucher");
  }
  bool refusal_code = false;
  for (std::string_view code : kRefusalCodes) refusal_code = refusal_code || result.code == code;
  result.refused =
      refusal_code || !result.voucher.empty() || response.status == kHttpPreconditionFailed;
  return result;
}

// A message of "0" is passed over. An HTTP 412 page without JSON gives "请求被拦截"; a plain failure
// with code -404 and no message gives "错误代码:-404".
std::string failure_text(const ServiceResponse& response) {
  if (!response.message.empty() && response.message != "0")
    return response.message;
  // HTTP 412 brings a challenge page, a refused signature only a voucher.
  if (response.refused && (response.code.empty() || response.code == "0"))
    return "请求被拦截";
  return "错误代码:" + response.code;
}

ServiceResponse service_get_json(ServiceSession& session, const std::string& url, CallKind kind,
                                 OnRefusal on_refusal) {
  // The lambda holds url by reference, which is safe because call_with_retries returns before url
  // goes away.
  return call_with_retries(
      session, kind, [&url] { return url; }, false, on_refusal);
}

ServiceResponse service_get_signed_json(ServiceSession& session, const std::string& address,
                                        const QueryParams& params, CallKind kind,
                                        OnRefusal on_refusal) {
  return call_with_retries(
      session, kind, [&] { return address + "?" + session.signer().sign(params); }, true,
      on_refusal);
}

ServiceResponse service_post_form(ServiceSession& session, const std::string& url,
                                  const QueryParams& form, CallKind kind, OnRefusal on_refusal) {
  // Fields a=1 and b=2 give "a=1&b=2": "&" goes only between fields. An empty form still goes out
  // as a POST with an empty body.
  std::string body;
  for (const QueryParam& field : form) {
    body += body.empty() ? "" : "&";
    body += wbi_percent_encode(field.name) + "=" + wbi_percent_encode(field.value);
  }
  return call_with_retries(
      session, kind, [&url] { return url; }, false, on_refusal, &body);
}

}  // namespace pelmora
