#include "app/app_login.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace pelmora {

std::string login_file(const AppContext& ctx) {
  return config_dir(ctx) + "/登录.json";
}

LoginFileLoad load_app_login(AppContext& ctx) {
  LoginFileLoad loaded = load_login(login_file(ctx));
  if (loaded.state == LoginFileState::kLoggedIn)
    current_session(ctx)->set_login(loaded.cookies);
  else if (loaded.state == LoginFileState::kBroken)
    ctx.status_line.show_status(loaded.message);
  return loaded;
}

bool save_app_login(AppContext& ctx, const LoginCookies& cookies) {
  const std::string path = login_file(ctx);
  if (!save_login(path, cookies))
    return false;
  // The settings folder may predate the login (or be made by hand): the
  // cookies make it the owner's alone.
  ::chmod(std::filesystem::path(path).parent_path().c_str(), S_IRWXU);
  current_session(ctx)->set_login(cookies);
  return true;
}

bool remove_app_login(AppContext& ctx, bool* had_login) {
  const std::string path = login_file(ctx);
  std::error_code error;
  const bool existed = std::filesystem::exists(std::filesystem::symlink_status(path, error));
  if (had_login != nullptr)
    *had_login = existed;
  if (!remove_login(path))
    return false;
  current_session(ctx)->clear_login();
  return true;
}

LoginRefreshState refresh_app_login(AppContext& ctx, const LoginRefreshOptions& options) {
  ServiceSession* session = current_session(ctx);
  if (session->login_status() != LoginStatus::kLoggedIn)
    return LoginRefreshState::kNotNeeded;
  const LoginRefresh refresh = refresh_login_if_needed(*session, options);
  // The renewed login is in the session already. The confirmation retired
  // the old cookies, so a file that keeps them means logging in again next run.
  if (refresh.state == LoginRefreshState::kRefreshed &&
      !save_login(login_file(ctx), refresh.cookies))
    ctx.status_line.show_status(kLoginNotSavedText);
  return refresh.state;
}

}  // namespace pelmora
