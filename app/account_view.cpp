/*
 * Builds the account tab's view in three steps: the session's login status, then the service's
 * account answer, then the avatar picture. Each step returns early with what it has learned so
 * far.
 */
#include "app/account_view.h"

#include "service/account.h"
#include "service/picture_fetch.h"

namespace pelmora {

AccountView load_account_view(AppContext& ctx) {
  AccountView view;
  ServiceSession& session = *current_session(ctx);
  view.status = session.login_status();
  if (view.status != LoginStatus::kLoggedIn)
    return view;
  const Account account = fetch_account(session);
  // Read again after the call, because fetch_account can change the session's login. An unanswered
  // call still reports this status together with its error.
  view.status = session.login_status();
  if (!account.answered) {
    view.error = account.error;
    return view;
  }
  if (!account.logged_in) {
    // A -101 answer ended the login in the session; any other "no" ends it here.
    view.status = LoginStatus::kExpired;
    return view;
  }
  view.name = account.name;
  view.premium = account.premium;
  if (!account.face.empty()) {
    // The picture is fetched with the session's identity headers. A failed fetch leaves the avatar
    // empty and sets no error.
    HttpGetResult face = fetch_picture(account.face, session.identity_headers());
    if (face.ok)
      view.avatar = std::move(face.body);
  }
  return view;
}

}  // namespace pelmora
