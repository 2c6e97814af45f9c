// The 订阅 page against the sample service on 127.0.0.1: a subscription added
// (and refused ones), 立即同步 with its counts in the table, removal, and
// 自动同步 as a kept setting that starts rounds.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>

#include "app/subscription_edits.h"
#include "tests/support/temp_dir.h"
#include "tests/widgets/window_harness.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"
#include "widgets/subscriptions_page.h"
#include "ui/settings_store.h"
#include "ui/window_controls.h"
#include "web/encoding.h"

using pelmora::test::TempDir;
using pelmora::test::WindowHarness;
namespace ctl = pelmora::ctl;

// Runs two Qt test slots, each with its own sample service and temporary folder, so neither sees
// the other's subscriptions or settings.
class WindowSubscriptionsTest : public QObject {
  Q_OBJECT

 private slots:
  // Walks one folder subscription through adding, three refusals, two sync rounds (one clean, one
  // with a failing listing) and removal, checking the table, the message label and the
  // subscriptions file after the steps.
  void addSyncAndRemove();
  // Checks that the automatic-sync box and its interval are saved by one window and restored by a
  // second window built on the same folder, and that the timer follows both widgets.
  void autoSyncIsAKeptSettingThatStartsRounds();
};

namespace {

// Upper bound in milliseconds for every QTRY wait and every wait_idle call, so a slow round fails
// the test instead of hanging it.
constexpr int kWaitMs = 60000;

// Every host on the sample service, so that the start-up's steps stay on 127.0.0.1.
void point_at(const TempDir& dir, const pelmora::SampleService& service) {
  std::filesystem::create_directories(dir / "配置");
  // call_spacing_ms=0 removes any pause between calls so rounds finish quickly; lines end in CRLF
  // and the whole text goes through text_to_settings_encoding before it is written.
  std::string hosts = "[服务]\r\ncall_spacing_ms=0\r\n";
  for (const char* key :
       {"api_host", "space_host", "video_page_host", "comment_host", "login_host"})
    hosts += std::string(key) + "=" + service.origin() + "\r\n";
  pelmora::test::write_file(pelmora::settings_file_path(dir.str()),
                            pelmora::text_to_settings_encoding(hosts));
}

std::string demo_folder(const pelmora::SampleService& service) {
  // A favourites link on the sample service's origin; the later checks expect its listing to add
  // three videos.
  return service.origin() + "/10010/favlist?fid=30001";
}

// Returns an empty QString when the table has no item at that row and column, so checks on blank
// cells compare against QString().
QString cell(const WindowHarness& h, int row, int column) {
  const QTableWidgetItem* item =
      h.find<QTableWidget>(pelmora::kSubscriptionTable)->item(row, column);
  return item != nullptr ? item->text() : QString();
}

int rows(const WindowHarness& h) {
  return h.find<QTableWidget>(pelmora::kSubscriptionTable)->rowCount();
}

QString message(const WindowHarness& h) {
  return h.find<QLabel>(pelmora::kSubscriptionMessage)->text();
}

// Fills both boxes and presses the subscribe button; an empty name leaves the page to choose one,
// which here becomes the folder's title.
void add(const WindowHarness& h, const std::string& link, const QString& name = {}) {
  h.find<QLineEdit>(pelmora::kSubscriptionLink)->setText(QString::fromStdString(link));
  h.find<QLineEdit>(pelmora::kSubscriptionName)->setText(name);
  h.click(pelmora::kSubscribeButton);
}

}  // namespace

void WindowSubscriptionsTest::addSyncAndRemove() {
  pelmora::SampleService service;
  QVERIFY2(service.start(), service.error().c_str());
  TempDir dir;
  point_at(dir, service);
  WindowHarness h(dir.str());
  h.window->start_up();
  QVERIFY(h.find<QTableWidget>(pelmora::kSubscriptionTable) != nullptr);
  QCOMPARE(rows(h), 0);

  // With no name given, the row and the message take the title the page derived from the link.
  add(h, demo_folder(service));
  QCOMPARE(message(h), QStringLiteral("已订阅: 收藏夹 30001"));
  QVERIFY(h.find<QLineEdit>(pelmora::kSubscriptionLink)->text().isEmpty());
  QCOMPARE(rows(h), 1);
  QCOMPARE(cell(h, 0, pelmora::kSubscriptionColumnName), QStringLiteral("收藏夹 30001"));
  QCOMPARE(cell(h, 0, pelmora::kSubscriptionColumnLink),
           QString::fromStdString(demo_folder(service)));
  QCOMPARE(cell(h, 0, pelmora::kSubscriptionColumnTime), QStringLiteral("从未同步"));
  QCOMPARE(cell(h, 0, pelmora::kSubscriptionColumnListed), QStringLiteral("-"));

  // Refusals in words; the list stays as it was and the link stays in its box.
  const std::string other_spelling = demo_folder(service) + "&ftype=create";
  add(h, other_spelling, QStringLiteral("另一个"));
  QCOMPARE(message(h), QString::fromStdString("已经订阅过: " + other_spelling));
  // A different link under a name already in use is refused as well.
  add(h, service.origin() + "/10001", QStringLiteral("收藏夹 30001"));
  QCOMPARE(message(h), QStringLiteral("已有同名订阅，请另起一个名字"));
  add(h, "BV1PelOne001");
  QCOMPARE(message(h),
           QStringLiteral("不是可订阅的链接（收藏夹、UP主、合集、列表或稍后再看）: BV1PelOne001"));
  // After a refusal the link box keeps its text, unlike the successful add, which cleared it.
  QCOMPARE(h.find<QLineEdit>(pelmora::kSubscriptionLink)->text(), QStringLiteral("BV1PelOne001"));
  QCOMPARE(rows(h), 1);
  // The file on disk agrees with the table: still one subscription after the three refusals.
  QCOMPARE(pelmora::load_subscriptions(pelmora::subscriptions_path(h.ctx)).subscriptions.size(),
           1u);

  h.click(pelmora::kSyncNowButton);
  // The sync runs in the background, hence the polling wait; the listed, fresh and added cells all
  // read 3 once it ends.
  QTRY_COMPARE_WITH_TIMEOUT(message(h), QStringLiteral("同步完成：新增 3 个视频"), kWaitMs);
  QCOMPARE(cell(h, 0, pelmora::kSubscriptionColumnListed), QStringLiteral("3"));
  QCOMPARE(cell(h, 0, pelmora::kSubscriptionColumnFresh), QStringLiteral("3"));
  QCOMPARE(cell(h, 0, pelmora::kSubscriptionColumnAdded), QStringLiteral("3"));
  QCOMPARE(cell(h, 0, pelmora::kSubscriptionColumnFailed), QStringLiteral("0"));
  QCOMPARE(cell(h, 0, pelmora::kSubscriptionColumnError), QString());
  QVERIFY(cell(h, 0, pelmora::kSubscriptionColumnTime) != QStringLiteral("从未同步"));
  QCOMPARE(h.window->windowTitle(), QStringLiteral("Pelmora - 同步完成：新增 3 个视频"));
  QCOMPARE(h.ctx.download_list.row_count(), 5);
  QCOMPARE(h.ctx.task_queue.item_count(), 5);

  // A failing listing shows its error in the row.
  pelmora::Fault refusal;
  refusal.kind = pelmora::FaultKind::kServiceError;
  service.set_fault("/x/v3/fav/resource/list", refusal);
  // Waits for the first round's jobs so the second click starts a new round rather than meeting
  // one still running.
  QVERIFY(h.ctx.jobs.wait_idle(kWaitMs));
  h.click(pelmora::kSyncNowButton);
  QTRY_VERIFY_WITH_TIMEOUT(!cell(h, 0, pelmora::kSubscriptionColumnError).isEmpty(), kWaitMs);
  QCOMPARE(cell(h, 0, pelmora::kSubscriptionColumnFailed), QStringLiteral("1"));
  // A failed listing adds nothing and is counted as one failure in both the row and the message.
  QCOMPARE(message(h), QStringLiteral("同步完成：新增 0 个视频，1 项失败"));
  QVERIFY(h.ctx.jobs.wait_idle(kWaitMs));

  // 删除 without a selected row does nothing; with one, removes it.
  h.click(pelmora::kUnsubscribeButton);
  QCOMPARE(rows(h), 1);
  // Selecting the row is what lets the second click remove it; both the table and the saved file
  // end empty.
  h.find<QTableWidget>(pelmora::kSubscriptionTable)->setCurrentCell(0, 0);
  h.click(pelmora::kUnsubscribeButton);
  QCOMPARE(message(h), QStringLiteral("已取消订阅: 收藏夹 30001"));
  QCOMPARE(rows(h), 0);
  QVERIFY(pelmora::load_subscriptions(pelmora::subscriptions_path(h.ctx)).subscriptions.empty());
}

void WindowSubscriptionsTest::autoSyncIsAKeptSettingThatStartsRounds() {
  pelmora::SampleService service;
  QVERIFY2(service.start(), service.error().c_str());
  TempDir dir;
  point_at(dir, service);
  {
    WindowHarness h(dir.str());
    h.window->start_up();
    auto* automatic = h.find<QCheckBox>(ctl::kAutoSync);
    auto* interval = h.find<QLineEdit>(ctl::kSyncInterval);
    QVERIFY(automatic != nullptr && interval != nullptr);
    QVERIFY(!automatic->isChecked());
    // Defaults on a fresh folder: automatic sync off and an interval of 30.
    QCOMPARE(interval->text(), QStringLiteral("30"));
    // Subscribes through the app function with an empty name, bypassing the page's boxes.
    QVERIFY(pelmora::subscribe(h.ctx, demo_folder(service), "").changed);
    interval->setText(QStringLiteral("45"));
    automatic->setChecked(true);
    // The form values follow the widgets at once, before the settings are saved.
    QVERIFY(h.ctx.form.checked(ctl::kAutoSync));
    QCOMPARE(h.ctx.form.text(ctl::kSyncInterval), "45");
    // Without a dispatcher to download what rounds add, the timer stays off.
    QVERIFY(!h.window->subscriptions_page()->auto_sync().on());
    h.click(ctl::kSaveSettingsButton);
  }

  pelmora::MainWindowOptions options;
  // A start_dispatcher that does nothing still counts as a dispatcher, which lets the timer switch
  // on in this window.
  options.procedures.start_dispatcher = [](pelmora::AppContext&) {};
  WindowHarness h(dir.str(), options);
  h.window->start_up();
  QVERIFY(h.find<QCheckBox>(ctl::kAutoSync)->isChecked());
  QCOMPARE(h.find<QLineEdit>(ctl::kSyncInterval)->text(), QStringLiteral("45"));
  const pelmora::AutoSync& timer = h.window->subscriptions_page()->auto_sync();
  QVERIFY(timer.on());
  QCOMPARE(timer.minutes(), 45);
  // Switched on at the start: the first round runs at once.
  QTRY_COMPARE_WITH_TIMEOUT(cell(h, 0, pelmora::kSubscriptionColumnAdded), QStringLiteral("3"),
                            kWaitMs);
  // The interval edit reaches the running timer directly, without saving.
  h.find<QLineEdit>(ctl::kSyncInterval)->setText(QStringLiteral("5"));
  QCOMPARE(timer.minutes(), 5);
  h.find<QCheckBox>(ctl::kAutoSync)->setChecked(false);
  QVERIFY(!timer.on());
  // Lets the round's jobs end before the harness and the service are torn down.
  QVERIFY(h.ctx.jobs.wait_idle(kWaitMs));
}

QTEST_MAIN(WindowSubscriptionsTest)
#include "window_subscriptions_test.moc"
