// The settings page's 账号 tab: who is logged in (avatar, name, 大会员) with a
// button to log out, or "扫码登录", which shows a QR code in the tab and the
// state of the login in words, a new code when one expires, until the phone
// confirms, the codes run out or the user cancels. The service is asked on
// jobs of the context's runner; their results come back through a QtPoster.
// Create, use and destroy on the UI thread.
#pragma once

#include <QWidget>
#include <atomic>
#include <memory>
#include <string>

#include "app/account_view.h"
#include "app/app_context.h"

class QLabel;
class QPushButton;

namespace pelmora {

class QtPoster;

// Object names of the tab's widgets (no control of the form: the tab shows
// the login, which the settings file does not hold).
inline constexpr const char* kAccountAvatar = "账号_头像";
inline constexpr const char* kAccountName = "账号_名称";
inline constexpr const char* kAccountPremium = "账号_大会员";
inline constexpr const char* kAccountState = "账号_状态";
inline constexpr const char* kAccountLoginButton = "按钮_扫码登录";
inline constexpr const char* kAccountLogoutButton = "按钮_退出登录";
inline constexpr const char* kAccountCancelButton = "按钮_取消登录";
inline constexpr const char* kAccountQrCode = "账号_二维码";
inline constexpr const char* kAccountQrState = "账号_扫码状态";

inline constexpr int kAvatarSide = 64;
inline constexpr int kQrModulePixels = 4;

class AccountPage : public QWidget {
  Q_OBJECT

 public:
  explicit AccountPage(AppContext& ctx, QWidget* parent = nullptr);
  ~AccountPage() override;

  // Reads the account again: at once when logged out, else on a job.
  void refresh();
  bool login_running() const { return login_stop_ != nullptr; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void show_view(const AccountView& view);
  void start_login();
  void cancel_login();
  void logout();
  void show_code(const QImage& image);
  void show_login_state(const std::string& words);
  void login_ended(bool logged_in, const std::string& error, const AccountView& view);

  AppContext& ctx_;
  std::shared_ptr<QtPoster> poster_;
  std::shared_ptr<std::atomic<bool>> login_stop_;  // set while a login runs
  bool shown_once_ = false;
  QLabel* avatar_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* premium_ = nullptr;
  QLabel* state_ = nullptr;
  QPushButton* login_ = nullptr;
  QPushButton* logout_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLabel* qr_code_ = nullptr;
  QLabel* qr_state_ = nullptr;
};

}  // namespace pelmora
