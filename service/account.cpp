/*
 * Asks the service's navigation call who the session's login is. fetch_account makes the call and
 * turns a failed call into an error text for users, while account_from_nav reads the answer's
 * JSON. The Account returned has answered false on every failure, so callers can tell "could not
 * ask" apart from "not logged in".
 */
#include "service/account.h"

#include "service/service_call.h"
#include "web/json_doc.h"

namespace pelmora {

namespace {

constexpr std::string_view kNavPath = "/x/web-interface/nav";
constexpr std::string_view kNotLoggedInCode = "-101";

}  // namespace

Account account_from_nav(std::string_view answer_text) {
  Account account;
  JsonDoc doc;
  // Text that does not parse, or whose root is not of the type checked here, returns with answered
  // false.
  if (!doc.parse(answer_text) || doc.type_of("") != 4)
    return account;
  const std::string code = doc.get_json("code");
  // The code is compared as JSON text. "-101" counts as an answer meaning not logged in, while any
  // other code except "0" leaves answered false.
  if (code == kNotLoggedInCode) {
    account.answered = true;
    return account;
  }
  if (code != "0")
    return account;
  account.answered = true;
  // The login is what the service says, not what the caller sent.
  account.logged_in = doc.get_json("data.isLogin") == "true";
  if (!account.logged_in)
    return account;
  account.name = doc.get_text("data.uname");
  account.face = doc.get_text("data.face");
  account.mid = doc.get_id_text("data.mid");
  account.premium = doc.get_json("data.vipStatus") == "1";
  return account;
}

Account fetch_account(ServiceSession& session) {
  const ServiceResponse answer = service_get_json(
      session, service_address(session.options().hosts.api_host, kNavPath), CallKind::kOther);
  // A refused call gets an empty Account, so the error branch below runs.
  Account account = answer.refused ? Account{} : account_from_nav(answer.text);
  if (!account.answered) {
    // HTTP status 0 means there was no connection. Otherwise failure_text is used, and when it is
    // only the bare "错误代码:" prefix, the HTTP status replaces it; a 502, for example, gives "服务回答
    // HTTP 502".
    account.error = answer.http_status == 0 ? std::string("无法连接服务") : failure_text(answer);
    if (account.error == "错误代码:")
      account.error = "服务回答 HTTP " + std::to_string(answer.http_status);
  }
  return account;
}

}  // namespace pelmora
