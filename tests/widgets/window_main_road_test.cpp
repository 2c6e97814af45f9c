// The window's buttons on the main road, against the sample service on
// 127.0.0.1: parse fills the info panel, download adds rows that the
// dispatcher's thread downloads while the list view follows.
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include "download/dispatcher.h"
#include "download/download_engine.h"
#include "tests/support/quick_session.h"
#include "tests/support/temp_dir.h"
#include "tests/widgets/window_harness.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"
#include "widgets/download_table_model.h"
#include "widgets/picture_box.h"
#include "widgets/qt_poster.h"
#include "ui/window_controls.h"

using pelmora::test::TempDir;
using pelmora::test::WindowHarness;
namespace ctl = pelmora::ctl;

// One slot runs the whole main road in order, since each step depends on the state the one before
// left.
class WindowMainRoadTest : public QObject {
  Q_OBJECT

 private slots:
  void parseFillsThePanelAndDownloadFillsTheList();
};

void WindowMainRoadTest::parseFillsThePanelAndDownloadFillsTheList() {
  pelmora::SampleService service;
  QVERIFY2(service.start(), service.error().c_str());
  TempDir dir;
  pelmora::MainWindowOptions options;
  // The buttons run the procedures from core_procedures instead of the harness defaults.
  options.procedures = pelmora::core_procedures(nullptr);
  WindowHarness h(dir.str(), options);
  h.window->start_up();
  h.window->show();
  // Pointed at the sample after start_up, so the hosts start-up loaded are replaced.
  pelmora::test::use_service(h.ctx, service.hosts());
  {
    // Engine and dispatcher live in this block and are destroyed before wait_idle below.
    pelmora::DownloadEngine engine(pelmora::task_board(h.ctx));
    pelmora::DispatcherOptions tick;
    tick.period_ms = 100;
    pelmora::Dispatcher dispatcher(pelmora::dispatcher_inputs(h.ctx), engine, tick);

    // 按钮_解析: the panel fills from the parse thread through the form.
    const QString link = QStringLiteral("https://www.bilibili.com/video/") +
                         pelmora::to_qstring(pelmora::sample::kThreePartBvid);
    h.find<QLineEdit>(ctl::kParseLink)->setText(link);
    h.window->main_tabs()->setCurrentIndex(0);
    h.click(ctl::kParseButton);
    // The parse runs on another thread, so the field is polled until it fills.
    QTRY_COMPARE_WITH_TIMEOUT(h.find<QLineEdit>(ctl::kAid)->text(), QStringLiteral("170001002"),
                              10000);
    QTRY_VERIFY(h.find<pelmora::PictureBox>(ctl::kCoverPicture)->has_image());
    QTRY_VERIFY(h.find<pelmora::PictureBox>(ctl::kAvatarPicture)->has_image());
    QCOMPARE(h.find<QLabel>(ctl::kLikeCount)->text(), QStringLiteral("8840"));
    QVERIFY(!h.find<QLineEdit>(ctl::kVideoTitle)->text().isEmpty());

    // 按钮_下载: the list's page comes to the front and the three parts arrive.
    h.click(ctl::kDownloadButton);
    QCOMPARE(h.window->main_tabs()->currentIndex(), 1);
    QAbstractItemModel* model = h.window->download_view()->model();
    // The rows must all be in the list before the dispatcher starts downloading them.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 3, 10000);
    QVERIFY(dispatcher.start());
    for (int row = 0; row < 3; ++row) {
      QTRY_COMPARE_WITH_TIMEOUT(model->data(model->index(row, pelmora::kColumnStatus)).toString(),
                                QStringLiteral("完成"), 20000);
    }
    QCOMPARE(model->data(model->index(0, pelmora::kColumnNumber)).toString(), QStringLiteral("1"));
    // Stopped before the block ends so the dispatcher is not running while it and the engine are
    // destroyed.
    dispatcher.stop();

    // An unrecognised link only says so.
    h.window->main_tabs()->setCurrentIndex(0);
    h.find<QLineEdit>(ctl::kParseLink)->setText(QStringLiteral("no link here"));
    h.click(ctl::kDownloadButton);
    QCOMPARE(h.window->windowTitle(), QStringLiteral("Pelmora - 无法解析链接..."));
    // An unparsed link leaves the parse tab in front instead of switching to the list.
    QCOMPARE(h.window->main_tabs()->currentIndex(), 0);
  }
  // Waits for the background jobs to finish, at most 10 seconds.
  QVERIFY(h.ctx.jobs.wait_idle(10000));
}

QTEST_MAIN(WindowMainRoadTest)
#include "window_main_road_test.moc"
