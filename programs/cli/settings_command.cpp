// pelmora-cli settings: prints the settings this run would use, then who is
// logged in.
#include "app/qr_login_flow.h"
#include "app/settings_report.h"
#include "programs/cli/commands.h"
#include "service/account.h"

namespace pelmora {

namespace {

// "账号: <name> (大会员)", "账号: 未登录" or "账号: 登录已过期"; the service
// is asked only when a login is kept.
std::string account_line(ServiceSession& session) {
  std::string line = "账号: ";
  if (session.login_status() == LoginStatus::kLoggedOut)
    return line + "未登录";
  const Account account =
      session.login_status() == LoginStatus::kLoggedIn ? fetch_account(session) : Account{};
  if (session.login_status() == LoginStatus::kExpired || (account.answered && !account.logged_in))
    return line + "登录已过期";
  if (!account.answered)
    return line + "已登录 (无法取得账号信息: " + account.error + ")";
  line += account.name;
  if (account.premium)
    line += " (" + std::string(kPremiumMark) + ")";
  return line;
}

int run_settings(CliRun& run) {
  ServiceSession& session = *current_session(run.ctx);
  std::string report = format_settings_report(run.ctx.settings.get(), run.ctx.hosts,
                                              session.options().call_spacing_ms);
  report += escape_report_value(account_line(session)) + "\n";
  std::fwrite(report.data(), 1, report.size(), run.out);
  return std::fflush(run.out) == 0 ? kExitOk : kExitFailure;
}

}  // namespace

CliCommand settings_command() {
  return {.name = "settings",
          .arguments = "",
          .summary = "print the effective settings (name<TAB>value) of this run, then the account",
          .options = {},
          .min_arguments = 0,
          .max_arguments = 0,
          .run = run_settings};
}

}  // namespace pelmora
