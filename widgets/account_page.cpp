/*
 * Builds the account tab's widgets and fills them from an AccountView. Reading the account and the
 * QR login run on jobs of ctx_.jobs. Their results reach the UI thread as lambdas posted through
 * poster_, which call show_view, show_code, show_login_state or login_ended. login_stop_ is the
 * shared stop flag of a running login: start_login sets it only once the job has started,
 * cancel_login and the destructor raise it, and login_ended resets it. login_running() tests its
 * presence, and show_view uses that to show or hide the QR widgets and the cancel button.
 */
#include "widgets/account_page.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_login.h"
#include "app/qr_login_flow.h"
#include "widgets/qr_image.h"
#include "widgets/qt_poster.h"

namespace pelmora {

namespace {

constexpr const char* kLoggedOutText = "未登录";
constexpr const char* kReadingText = "正在读取账号信息…";
constexpr const char* kQualityNote =
    "登录后可下载1080P，大会员可下载4K、HDR等更高画质；"
    "登录信息保存在 配置/登录.json，只有本机用户可读。";

// Sets the object name from UTF-8 text and hands the same widget back, so a widget is created and
// named in one expression.
template <typename W>
W* named(W* widget, const char* name) {
  widget->setObjectName(QString::fromUtf8(name));
  return widget;
}

}  // namespace

AccountPage::AccountPage(AppContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), poster_(std::make_shared<QtPoster>(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(8);

  avatar_ = named(new QLabel, kAccountAvatar);
  avatar_->setFixedSize(kAvatarSide, kAvatarSide);
  avatar_->setAlignment(Qt::AlignCenter);
  name_ = named(new QLabel, kAccountName);
  QFont name_font = name_->font();
  name_font.setBold(true);
  name_->setFont(name_font);
  premium_ = named(new QLabel(QString::fromUtf8(kPremiumMark.data(), kPremiumMark.size())),
                   kAccountPremium);
  premium_->setStyleSheet(
      QStringLiteral("color: white; background: #fb7299; padding: 1px 6px;"
                     "border-radius: 3px;"));
  state_ = named(new QLabel, kAccountState);
  state_->setWordWrap(true);
  auto* who = new QHBoxLayout;
  who->addWidget(name_);
  who->addWidget(premium_);
  who->addStretch(1);
  auto* texts = new QVBoxLayout;
  texts->addLayout(who);
  texts->addWidget(state_);
  texts->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(avatar_);
  top->addLayout(texts, 1);
  layout->addLayout(top);

  login_ = named(new QPushButton(QStringLiteral("扫码登录")), kAccountLoginButton);
  logout_ = named(new QPushButton(QStringLiteral("退出登录")), kAccountLogoutButton);
  cancel_ = named(new QPushButton(QStringLiteral("取消")), kAccountCancelButton);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(login_);
  buttons->addWidget(logout_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  qr_code_ = named(new QLabel, kAccountQrCode);
  qr_code_->setAlignment(Qt::AlignCenter);
  qr_state_ = named(new QLabel, kAccountQrState);
  qr_state_->setAlignment(Qt::AlignCenter);
  layout->addWidget(qr_code_);
  layout->addWidget(qr_state_);
  auto* note = new QLabel(QString::fromUtf8(kQualityNote));
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color: #606060;"));
  layout->addStretch(1);
  layout->addWidget(note);

  connect(login_, &QPushButton::clicked, this, &AccountPage::start_login);
  connect(logout_, &QPushButton::clicked, this, &AccountPage::logout);
  connect(cancel_, &QPushButton::clicked, this, &AccountPage::cancel_login);
  // Sets every widget's visibility from a default view before the first refresh.
  show_view(AccountView{});
}

AccountPage::~AccountPage() {
  // A running login job sees this flag through stop_requested and can end its polling.
  if (login_stop_)
    login_stop_->store(true);
  poster_->close();
}

void AccountPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The service is asked when the tab is first seen, not at every start.
  if (!shown_once_) {
    shown_once_ = true;
    refresh();
  }
}

void AccountPage::refresh() {
  // Set here as well, so a refresh before the tab is first shown keeps showEvent from asking
  // again.
  shown_once_ = true;
  // While a login runs, login_ended shows the resulting view, so nothing is read here.
  if (login_running())
    return;
  // A session that is not logged in is shown at once, without a job.
  if (current_session(ctx_)->login_status() != LoginStatus::kLoggedIn) {
    AccountView view;
    view.status = current_session(ctx_)->login_status();
    show_view(view);
    return;
  }
  state_->setText(QString::fromUtf8(kReadingText));
  state_->show();
  // The job holds its own shared reference to the poster, and show_view runs through it on the UI
  // thread.
  std::shared_ptr<QtPoster> poster = poster_;
  AppContext* ctx = &ctx_;
  ctx_.jobs.start(
      [poster, ctx, this] {
        AccountView view = load_account_view(*ctx);
        poster->post([this, view = std::move(view)] { show_view(view); });
      },
      "account_view");
}

void AccountPage::show_view(const AccountView& view) {
  // Avatar, name and logout appear only when logged in. The premium mark appears only when the
  // account also has premium.
  const bool logged_in = view.status == LoginStatus::kLoggedIn;
  QPixmap face;
  if (logged_in && !view.avatar.empty()) {
    const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(view.avatar.data()),
                                          static_cast<int>(view.avatar.size()));
    if (!image.isNull())
      face = QPixmap::fromImage(
          image.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  avatar_->setPixmap(face);
  avatar_->setVisible(logged_in);
  name_->setText(logged_in ? QString::fromStdString(view.name) : QString());
  name_->setVisible(logged_in);
  premium_->setVisible(logged_in && view.premium);
  QString state;
  // The state text is chosen in order: logged out, then expired, then an error. A logged-in view
  // with no error leaves it empty, which hides the label.
  if (view.status == LoginStatus::kLoggedOut)
    state = QString::fromUtf8(kLoggedOutText);
  else if (view.status == LoginStatus::kExpired)
    state = to_qstring(kLoginExpiredText);
  else if (!view.error.empty())
    state = to_qstring(view.error);
  state_->setText(state);
  state_->setVisible(!state.isEmpty());
  logout_->setVisible(logged_in);
  login_->setVisible(!logged_in);
  login_->setEnabled(!login_running());
  cancel_->setVisible(login_running());
  qr_code_->setVisible(login_running());
  qr_state_->setVisible(login_running());
}

void AccountPage::start_login() {
  if (login_running())
    return;
  // Each login gets a fresh flag, shared by the job and by login_stop_.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<QtPoster> poster = poster_;
  AppContext* ctx = &ctx_;
  const auto interval = qr_poll_interval_from_environment();
  const JobRunner::Start started = ctx_.jobs.start(
      [poster, ctx, stop, interval, this] {
        QrLoginEvents events;
        // These callbacks capture the job lambda's own poster and stop by reference. That holds
        // because run_qr_login calls them only while that lambda is running.
        events.new_code = [&poster, this](const std::string& url) {
          QImage image = qr_image(make_qr_code(url), kQrModulePixels);
          poster->post([this, image] { show_code(image); });
        };
        events.state_changed = [&poster, this](QrLoginState state) {
          poster->post(
              [this, words = std::string(qr_state_text(state))] { show_login_state(words); });
        };
        // The login stops on the tab's cancel or on a stop request from the job runner.
        events.stop_requested = [&stop, ctx] { return stop->load() || ctx->jobs.stop_requested(); };
        const QrLoginOutcome outcome = run_qr_login(*current_session(*ctx), events, interval);
        bool logged_in = outcome.end == QrLoginEnd::kLoggedIn;
        std::string error = outcome.error;
        AccountView view;
        // A login that cannot be saved is reported as not logged in, with kLoginNotSavedText as
        // the error.
        if (logged_in && !save_app_login(*ctx, outcome.cookies)) {
          logged_in = false;
          error = kLoginNotSavedText;
        }
        if (logged_in)
          view = load_account_view(*ctx);
        else
          view.status = current_session(*ctx)->login_status();
        poster->post([this, logged_in, error, view = std::move(view)] {
          login_ended(logged_in, error, view);
        });
      },
      "qr_login");
  // If the runner refuses the job, login_stop_ stays null and the tab stays as it was.
  if (started != JobRunner::Start::kStarted)
    return;
  login_stop_ = stop;
  qr_code_->clear();
  qr_state_->clear();
  login_->setEnabled(false);
  cancel_->show();
  qr_code_->show();
  qr_state_->show();
}

void AccountPage::cancel_login() {
  if (login_stop_)
    login_stop_->store(true);
}

void AccountPage::logout() {
  if (login_running())
    return;
  // The view is reset even when removal failed; the failure text then replaces the state text.
  const bool removed = remove_app_login(ctx_);
  show_view(AccountView{});
  if (!removed)
    state_->setText(to_qstring("无法删除登录信息: " + login_file(ctx_)));
}

void AccountPage::show_code(const QImage& image) {
  qr_code_->setPixmap(QPixmap::fromImage(image));
}

void AccountPage::show_login_state(const std::string& words) {
  qr_state_->setText(to_qstring(words));
}

void AccountPage::login_ended(bool logged_in, const std::string& error, const AccountView& view) {
  // Reset before show_view, so show_view sees no running login: it hides the code, its state and
  // cancel, and enables the login button again.
  login_stop_.reset();
  show_view(view);
  // A failure without error text shows only the view's own state.
  if (!logged_in && !error.empty()) {
    state_->setText(to_qstring(std::string(kLoginFailedText) + ": " + error));
    state_->show();
  }
}

}  // namespace pelmora
