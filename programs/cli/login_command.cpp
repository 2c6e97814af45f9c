// pelmora-cli login: logs in by QR code and keeps the login for later runs;
// pelmora-cli logout: forgets it.
#include <cstdio>
#include <string>

#include "app/app_login.h"
#include "app/qr_login_flow.h"
#include "programs/cli/commands.h"
#include "service/account.h"
#include "ui/qr_code.h"

namespace pelmora {

namespace {

// Each line is flushed at once, so codes and states show up while the login is still waiting.
void print_line(std::FILE* to, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

// Prints the QR picture first, then the same URL as a plain text line.
void print_code(std::FILE* to, const std::string& url) {
  const std::string picture = qr_code_terminal_text(make_qr_code(url));
  std::fwrite(picture.data(), 1, picture.size(), to);
  print_line(to, url);
}

int run_login(CliRun& run) {
  ServiceSession& session = *current_session(run.ctx);
  QrLoginEvents events;
  events.new_code = [&run](const std::string& url) { print_code(run.out, url); };
  // The logged-in line comes once the account is known.
  events.state_changed = [&run](QrLoginState state) {
    // Every state except kLoggedIn is printed as it comes.
    if (state != QrLoginState::kLoggedIn)
      print_line(run.out, qr_state_text(state));
  };
  // Blocks until the QR flow ends, polling at the interval taken from the environment.
  const QrLoginOutcome outcome = run_qr_login(session, events, qr_poll_interval_from_environment());
  // Any end other than kLoggedIn prints the failure text, then the outcome's error, to err and
  // exits 1; nothing is saved.
  if (outcome.end != QrLoginEnd::kLoggedIn) {
    print_line(run.err, std::string(kLoginFailedText) + ": " + outcome.error);
    return kExitFailure;
  }
  // The account is asked with the new login before it is kept, so that the
  // line can name who logged in.
  session.set_login(outcome.cookies);
  const Account account = fetch_account(session);
  // If saving fails, the command exits 1 even though the session already holds the new login for
  // this run.
  if (!save_app_login(run.ctx, outcome.cookies)) {
    print_line(run.err, std::string(kLoginNotSavedText) + ": " + login_file(run.ctx));
    return kExitFailure;
  }
  std::string done(kLoginDoneText);
  // The name is added only when the call answered and said logged in, giving for example the done
  // text, then ": name", then the premium mark in parentheses. Otherwise only the bare done text
  // is printed.
  if (account.logged_in) {
    done += ": " + account.name;
    if (account.premium)
      done += " (" + std::string(kPremiumMark) + ")";
  }
  print_line(run.out, done);
  return kExitOk;
}

int run_logout(CliRun& run) {
  bool had_login = false;
  // remove_app_login reports through had_login whether a login existed. If removal fails, the
  // message names the login file.
  if (!remove_app_login(run.ctx, &had_login)) {
    print_line(run.err, "无法删除登录信息: " + login_file(run.ctx));
    return kExitFailure;
  }
  // Having no login to forget still exits 0.
  print_line(run.out, had_login ? "已退出登录" : "未登录，无需退出");
  return kExitOk;
}

}  // namespace

// Sets refreshes_login to false, as logout_command does.
CliCommand login_command() {
  return {.name = "login",
          .arguments = "",
          .summary =
              "log in by scanning a QR code with the service's phone app; "
              "the login is kept in 配置/登录.json",
          .options = {},
          .min_arguments = 0,
          .max_arguments = 0,
          .run = run_login,
          .refreshes_login = false};
}

CliCommand logout_command() {
  return {.name = "logout",
          .arguments = "",
          .summary = "forget the kept login (removes 配置/登录.json)",
          .options = {},
          .min_arguments = 0,
          .max_arguments = 0,
          .run = run_logout,
          .refreshes_login = false};
}

}  // namespace pelmora
