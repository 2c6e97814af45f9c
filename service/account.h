// Who the session's login is: the navigation call as the service's pages ask
// it. It tells logged in or not, the name, avatar, mid and whether the
// account is premium (大会员), which decides the best quality it may watch.
// A -101 answer is "not logged in", and when the call carried the login
// cookies it also ends the session's login (see ServiceSession). Blocking,
// any thread; kind kOther. Never throws.
#pragma once

#include <string>

#include "service/service_session.h"

namespace pelmora {

struct Account {
  bool answered = false;  // false: the call failed, see error
  bool logged_in = false;
  std::string name;  // uname
  std::string face;  // avatar address
  std::string mid;
  bool premium = false;  // vipStatus 1
  std::string error;     // for users; empty when answered
};

Account fetch_account(ServiceSession& session);

// The account of a navigation answer's text; answered stays false for a text
// that is no answer of that call.
Account account_from_nav(std::string_view answer_text);

}  // namespace pelmora
