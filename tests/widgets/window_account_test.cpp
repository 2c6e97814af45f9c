// The settings page's 账号 tab and the 画质/编码 boxes, against the sample
// service on 127.0.0.1: logged out, a QR login through the sample's schedule,
// the login shown by the next start, logged out again, and an expired login.
#include <sys/stat.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <filesystem>

#include "service/login_store.h"
#include "tests/support/temp_dir.h"
#include "tests/widgets/window_harness.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"
#include "ui/qr_code.h"
#include "widgets/account_page.h"
#include "widgets/qr_image.h"
#include "ui/settings_store.h"
#include "ui/window_controls.h"
#include "web/encoding.h"

using pelmora::test::TempDir;
using pelmora::test::WindowHarness;
namespace ctl = pelmora::ctl;

// QtTest runs initTestCase before the other private slots, so the environment it sets holds for
// every window these tests build.
class WindowAccountTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void qrImageIsTheModelInWholePixels();
  void loginShownAndLogout();
  void expiredLoginAsksForANewOne();
  void qualityAndCodecAreSavedSettings();
};

namespace {

// QTRY waits return as soon as their condition holds, so this long bound only costs time when a
// check is about to fail.
constexpr int kWaitMs = 60000;

// Keeps only the permission bits, so a file of mode 0100600 gives 0600; a path that stat cannot
// read gives 0, which fails any comparison with 0600 or 0700.
unsigned mode_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777u) : 0u;
}

// Every host of the run directory's settings on the sample service, so that
// even the start-up's login renewal stays on 127.0.0.1.
void point_at(const TempDir& dir, const pelmora::SampleService& service) {
  std::filesystem::create_directories(dir / "配置");
  // Lines end in CRLF under a [服务] section, the same layout the settings test later finds api_host
  // in after a save.
  std::string hosts = "[服务]\r\ncall_spacing_ms=0\r\n";
  for (const char* key :
       {"api_host", "space_host", "video_page_host", "comment_host", "login_host"})
    hosts += std::string(key) + "=" + service.origin() + "\r\n";
  // The text goes through the settings encoding before it is written, since the window reads the
  // file back through that encoding.
  pelmora::test::write_file(pelmora::settings_file_path(dir.str()),
                            pelmora::text_to_settings_encoding(hosts));
}

// findChild gives nullptr when the window has no AccountPage, which the first caller checks.
pelmora::AccountPage* page_of(const WindowHarness& h) {
  return h.window->findChild<pelmora::AccountPage*>();
}

QString text_of(const WindowHarness& h, const char* label) {
  return h.find<QLabel>(label)->text();
}

// isHidden reflects only whether the widget itself was hidden, so these checks work even though
// this window is never shown.
bool shown(const WindowHarness& h, const char* name) {
  return !h.find<QWidget>(name)->isHidden();
}

}  // namespace

void WindowAccountTest::initTestCase() {
  // Set before any slot builds a window, so the QR login polls that the tests wait on run at a
  // short period.
  qputenv("PELMORA_QR_POLL_MS", "100");
}

void WindowAccountTest::qrImageIsTheModelInWholePixels() {
  const pelmora::QrCode code = pelmora::make_qr_code("http://127.0.0.1:1/scan?qrcode_key=ab");
  QVERIFY(!code.empty());
  const QImage image = pelmora::qr_image(code, 3);
  // One image pixel per 3x3 block of each module, with a quiet zone on every side; were the code
  // 21 modules and the zone 4, the side would be (21 + 8) * 3 = 87.
  const int side = (code.size() + 2 * pelmora::kImageQuietZone) * 3;
  QCOMPARE(image.size(), QSize(side, side));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Integer division maps each pixel back to its module, so x = 0..2 all give column
      // -kImageQuietZone; positions in the quiet zone fall outside the code and must read light to
      // match white.
      const bool dark =
          code.dark(x / 3 - pelmora::kImageQuietZone, y / 3 - pelmora::kImageQuietZone);
      QCOMPARE(image.pixel(x, y), dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
  }
  // An empty code gives a null image rather than a blank square.
  QVERIFY(pelmora::qr_image(pelmora::QrCode(), 3).isNull());
}

void WindowAccountTest::loginShownAndLogout() {
  pelmora::SampleService service;
  QVERIFY2(service.start(), service.error().c_str());
  // A premium sample account, so the name 样例大会员 and the premium badge are what the page shows
  // after login.
  service.set_login_account(pelmora::SampleAccountKind::kPremium);
  TempDir dir;
  point_at(dir, service);
  // The file where the kept login lands; the first window writes it and the second one reads and
  // deletes it.
  const std::string login_file = dir / "配置/登录.json";
  {
    // Scoped so this window is gone before the second start reads the kept login.
    WindowHarness h(dir.str());
    h.window->start_up();
    pelmora::AccountPage* page = page_of(h);
    QVERIFY(page != nullptr);
    page->refresh();
    QCOMPARE(text_of(h, pelmora::kAccountState), QStringLiteral("未登录"));
    QVERIFY(shown(h, pelmora::kAccountLoginButton));
    QVERIFY(!shown(h, pelmora::kAccountLogoutButton));
    QVERIFY(!shown(h, pelmora::kAccountName));
    QVERIFY(!shown(h, pelmora::kAccountQrCode));

    // Each state in words as the poll reaches it, the code as a picture.
    QStringList states;
    QLabel* qr_state = h.find<QLabel>(pelmora::kAccountQrState);
    // Clicking starts the QR login at once: the code and the cancel button appear, and the login
    // button stays disabled while it runs.
    h.click(pelmora::kAccountLoginButton);
    QVERIFY(page->login_running());
    QVERIFY(shown(h, pelmora::kAccountQrCode));
    QVERIFY(shown(h, pelmora::kAccountCancelButton));
    QVERIFY(!h.find<QPushButton>(pelmora::kAccountLoginButton)->isEnabled());
    // The lambda runs on every QTRY poll and records each new QR state text, until the login stops
    // running.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          const QString now = qr_state->text();
          // Repeats are dropped, so readings 等待扫码, 等待扫码, 登录成功 leave two entries; states that
          // change between polls are missed, which is why either waiting state is accepted below.
          if (!now.isEmpty() && (states.isEmpty() || states.back() != now))
            states << now;
          return !page->login_running();
        }(),
        kWaitMs);
    // The picture is still set on the label even though it is hidden once the login succeeds.
    QVERIFY(!h.find<QLabel>(pelmora::kAccountQrCode)->pixmap().isNull());
    QCOMPARE(states.back(), QStringLiteral("登录成功"));
    QVERIFY2(states.contains(QStringLiteral("已扫码，请在手机上确认")) ||
                 states.contains(QStringLiteral("等待扫码")),
             qPrintable(states.join(QLatin1Char(','))));

    QCOMPARE(text_of(h, pelmora::kAccountName), QStringLiteral("样例大会员"));
    QVERIFY(shown(h, pelmora::kAccountPremium));
    QVERIFY(!h.find<QLabel>(pelmora::kAccountAvatar)->pixmap().isNull());
    QVERIFY(shown(h, pelmora::kAccountLogoutButton));
    QVERIFY(!shown(h, pelmora::kAccountLoginButton));
    QVERIFY(!shown(h, pelmora::kAccountQrCode));
    QCOMPARE(pelmora::load_login(login_file).state, pelmora::LoginFileState::kLoggedIn);
    // The kept login is readable by its owner only.
    QCOMPARE(mode_of(login_file), 0600u);
  }

  // The next start shows the kept login, and 退出登录 forgets it.
  WindowHarness h(dir.str());
  h.window->start_up();
  page_of(h)->refresh();
  // A wait, since the name is not necessarily set when refresh returns.
  QTRY_COMPARE_WITH_TIMEOUT(text_of(h, pelmora::kAccountName), QStringLiteral("样例大会员"),
                            kWaitMs);
  h.click(pelmora::kAccountLogoutButton);
  // Logging out deletes the kept file before the click returns.
  QVERIFY(!std::filesystem::exists(login_file));
  QCOMPARE(text_of(h, pelmora::kAccountState), QStringLiteral("未登录"));
  QVERIFY(shown(h, pelmora::kAccountLoginButton));
  QVERIFY(!shown(h, pelmora::kAccountPremium));
  QCOMPARE(pelmora::current_session(h.ctx)->login_status(), pelmora::LoginStatus::kLoggedOut);
}

void WindowAccountTest::expiredLoginAsksForANewOne() {
  pelmora::SampleService service;
  QVERIFY2(service.start(), service.error().c_str());
  TempDir dir;
  point_at(dir, service);
  // Real cookies from the sample, copied field by field; the sample's dede_user_id_ckmd5 goes into
  // dede_user_id_md5.
  const pelmora::SampleLoginCookies sample = service.sign_in(pelmora::SampleAccountKind::kNormal);
  pelmora::LoginCookies login;
  login.sessdata = sample.sessdata;
  login.bili_jct = sample.bili_jct;
  login.dede_user_id = sample.dede_user_id;
  login.dede_user_id_md5 = sample.dede_user_id_ckmd5;
  login.sid = sample.sid;
  login.refresh_token = sample.refresh_token;
  QVERIFY(pelmora::save_login(dir / "配置/登录.json", login));
  // Expired after saving, so the kept login is stale by the time start_up checks it.
  service.expire_sessions();

  WindowHarness h(dir.str());
  h.window->start_up();
  page_of(h)->refresh();
  QTRY_COMPARE_WITH_TIMEOUT(text_of(h, pelmora::kAccountState),
                            QStringLiteral("登录已过期，请重新扫码登录"), kWaitMs);
  QVERIFY(shown(h, pelmora::kAccountLoginButton));
  QVERIFY(!shown(h, pelmora::kAccountName));
  // The title says so too.
  QTRY_COMPARE_WITH_TIMEOUT(h.window->windowTitle(),
                            QStringLiteral("Pelmora - 登录已过期，请重新扫码登录"), kWaitMs);
}

void WindowAccountTest::qualityAndCodecAreSavedSettings() {
  TempDir dir;
  {
    WindowHarness h(dir.str());
    h.window->start_up();
    auto* quality = h.find<QComboBox>(ctl::kQualityCeiling);
    auto* codecs = h.find<QComboBox>(ctl::kCodecOrder);
    QVERIFY(quality != nullptr && codecs != nullptr);
    QCOMPARE(quality->currentText(), QStringLiteral("最高"));
    // Eleven entries before and after the form is set to 4K, so setting a listed value selects it
    // and adds nothing.
    QCOMPARE(quality->count(), 11);
    QCOMPARE(codecs->currentText(), QStringLiteral("AVC,HEVC,AV1"));
    // Both ways: the form follows the boxes, the boxes the form.
    quality->setCurrentText(QStringLiteral("1080P高码率"));
    QCOMPARE(h.ctx.form.text(ctl::kQualityCeiling), "1080P高码率");
    codecs->setEditText(QStringLiteral("AV1,AVC"));
    QCOMPARE(h.ctx.form.text(ctl::kCodecOrder), "AV1,AVC");
    h.ctx.form.set_text(ctl::kQualityCeiling, "4K");
    QCOMPARE(quality->currentText(), QStringLiteral("4K"));
    QCOMPARE(quality->count(), 11);
    // Saved inside the scope, so the next window starts from the written file.
    h.click(ctl::kSaveSettingsButton);
  }
  WindowHarness h(dir.str());
  h.window->start_up();
  QCOMPARE(h.find<QComboBox>(ctl::kQualityCeiling)->currentText(), QStringLiteral("4K"));
  QCOMPARE(h.find<QComboBox>(ctl::kCodecOrder)->currentText(), QStringLiteral("AV1,AVC"));
  // A value the list lacks (typed into the file or set by an option) stays.
  h.ctx.form.set_text(ctl::kQualityCeiling, "116");
  // 116 is not in the list, yet it shows as the current text.
  QCOMPARE(h.find<QComboBox>(ctl::kQualityCeiling)->currentText(), QStringLiteral("116"));
}

QTEST_MAIN(WindowAccountTest)
#include "window_account_test.moc"
