// The download list on the offscreen platform with many rows: the window's
// place and the column widths kept between runs, titles that fit, a view that
// stays where the user left it or follows the transfers, the progress bar,
// and links dropped on the window or pasted into the list.
#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QScreen>
#include <QTableView>
#include <QtTest>
#include <string>
#include <utility>
#include <vector>

#include "download/progress_cells.h"
#include "tests/support/temp_dir.h"
#include "tests/widgets/window_harness.h"
#include "ui/control_names.h"
#include "ui/profile_file.h"
#include "widgets/download_table_model.h"
#include "widgets/progress_delegate.h"
#include "widgets/qt_poster.h"
#include "ui/settings_store.h"

using pelmora::test::TempDir;
using pelmora::test::WindowHarness;
namespace ctl = pelmora::ctl;

class WindowListTest : public QObject {
  Q_OBJECT

 private slots:
  void placeAndColumnWidthsAreKept();
  void keptPlaceOffEveryScreenComesBackOnOne();
  void longTitlesAreNotCut();
  void addingRowsLeavesTheViewWhereItIs();
  void viewFollowsTheRunningTransfers();
  void rowsHeldBackByTheTimerAreShownAndFollowed();
  void downloadedCellCarriesTheFraction();
  void droppedAndPastedLinksAreAddedOnceEach();
};

namespace {

// Appends `count` rows numbered on from the list's end, titled after their number.
void add_rows(pelmora::AppContext& ctx, int count, const std::string& title = "规模视频") {
  for (int i = 0; i < count; ++i) {
    const int row = ctx.download_list.append_row();
    ctx.download_list.set_cell(row, pelmora::kColumnNumber, std::to_string(row + 1));
    ctx.download_list.set_cell(row, pelmora::kColumnTitle, title + std::to_string(row + 1));
  }
}

void set_status(pelmora::AppContext& ctx, int first, int last, const char* status) {
  for (int row = first; row <= last; ++row)
    ctx.download_list.set_cell(row, pelmora::kColumnStatus, status);
}

// The list's timer tick, then the view's own layout, as the event loop runs them.
void refresh(WindowHarness& h) {
  h.window->refresh_now();
  QCoreApplication::processEvents();
}

int top_row(const QTableView* view) {
  return view->rowAt(0);
}

void scroll_to_top_row(QTableView* view, int row) {
  view->scrollTo(view->model()->index(row, pelmora::kColumnNumber),
                 QAbstractItemView::PositionAtTop);
}

QRect free_screen_area() {
  return QGuiApplication::primaryScreen()->availableGeometry();
}

int columns_width(const QTableView* view) {
  int total = 0;
  for (int c = 0; c < view->model()->columnCount(); ++c)
    total += view->horizontalHeader()->sectionSize(c);
  return total;
}

}  // namespace

void WindowListTest::placeAndColumnWidthsAreKept() {
  const QRect screen = free_screen_area();
  QVERIFY(screen.width() >= 800 && screen.height() >= 580);
  const QRect place(screen.x() + 7, screen.y() + 11, 790, 560);
  TempDir dir;
  {
    WindowHarness h(dir.str());
    h.window->start_up();
    h.window->setGeometry(place);
    h.window->show();
    // The user narrows 清晰度: its neighbour 大小 takes the width it gave up.
    QHeaderView* header = h.window->download_view()->horizontalHeader();
    header->resizeSection(pelmora::kColumnQuality, 40);
    QCOMPARE(header->sectionSize(pelmora::kColumnSize), 90);
    h.window->exit_program();
    QCOMPARE(h.ended, 1);
  }
  const pelmora::ProfileFile saved =
      pelmora::read_profile_file(pelmora::settings_file_path(dir.str()));
  QCOMPARE(saved.value("窗口", "宽度"), std::string("790"));
  QCOMPARE(saved.value("窗口", "最大化"), std::string("假"));

  WindowHarness h(dir.str());
  h.window->start_up();
  h.window->show();
  QCOMPARE(h.window->geometry(), place);
  QTableView* view = h.window->download_view();
  QHeaderView* header = view->horizontalHeader();
  QCOMPARE(header->sectionSize(pelmora::kColumnTask), 1);
  QCOMPARE(header->sectionSize(pelmora::kColumnQuality), 40);
  QCOMPARE(header->sectionSize(pelmora::kColumnSize), 90);
  QCOMPARE(header->sectionSize(pelmora::kColumnNumber), 55);
  QCOMPARE(columns_width(view), view->viewport()->width());
  // The hidden task column cannot be pulled open.
  QCOMPARE(header->sectionResizeMode(pelmora::kColumnTask), QHeaderView::Fixed);
}

void WindowListTest::keptPlaceOffEveryScreenComesBackOnOne() {
  const QRect screen = free_screen_area();
  TempDir dir;
  const std::string file = pelmora::SettingsStore(dir.str()).settings_path();
  pelmora::ProfileFile profile;
  // A monitor that is gone, a size larger than any screen, and maximised.
  const std::pair<const char*, std::string> kept[] = {
      {"左边", std::to_string(screen.right() + 3000)},
      {"顶边", std::to_string(screen.bottom() + 2000)},
      {"宽度", "5000"},
      {"高度", "4000"},
      {"最大化", "真"},
      {"列宽", "60,not,a,width"}};
  for (const auto& [key, value] : kept) profile.set_value("窗口", key, value);
  QVERIFY(pelmora::write_profile_file(file, profile));

  WindowHarness h(dir.str());
  h.window->start_up();
  h.window->show();
  QVERIFY(h.window->isMaximized());
  const QRect normal = h.window->normalGeometry();
  QVERIFY2(screen.contains(normal), qPrintable(QDebug::toString(normal)));
  QVERIFY(normal.width() >= h.window->minimumWidth());
  // A malformed width list leaves the first widths.
  QHeaderView* header = h.window->download_view()->horizontalHeader();
  QCOMPARE(header->sectionSize(pelmora::kColumnNumber), 55);
  QCOMPARE(header->sectionSize(pelmora::kColumnStatus), 70);
}

void WindowListTest::longTitlesAreNotCut() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  h.window->show();
  // The width a user picks for a list of long titles.
  h.window->resize(1280, 720);
  const std::string title = "规模视频0001 一个相当长的标题，后面还有";
  add_rows(h.ctx, 3, title);
  h.ctx.download_list.set_cell(1, pelmora::kColumnPart, "第一集 开始的地方");
  h.window->refresh_now();
  QTableView* view = h.window->download_view();
  QAbstractItemModel* model = view->model();
  for (int column : {pelmora::kColumnTitle, pelmora::kColumnPart}) {
    const QModelIndex cell = model->index(1, column);
    QVERIFY2(view->columnWidth(column) >= view->sizeHintForIndex(cell).width(),
             qPrintable(model->data(cell).toString()));
  }
  QCOMPARE(columns_width(view), view->viewport()->width());

  // Dragging 标题 wider takes from part alone, like a splitter between them.
  QHeaderView* header = view->horizontalHeader();
  const int part = header->sectionSize(pelmora::kColumnPart);
  const int quality = header->sectionSize(pelmora::kColumnQuality);
  header->resizeSection(pelmora::kColumnTitle, header->sectionSize(pelmora::kColumnTitle) + 50);
  QCOMPARE(header->sectionSize(pelmora::kColumnPart), part - 50);
  QCOMPARE(header->sectionSize(pelmora::kColumnQuality), quality);
  QCOMPARE(columns_width(view), view->viewport()->width());
}

void WindowListTest::addingRowsLeavesTheViewWhereItIs() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  h.window->show();
  QTableView* view = h.window->download_view();
  add_rows(h.ctx, 5);
  refresh(h);
  QCOMPARE(top_row(view), 0);

  // At row 1, a thousand rows arrive below.
  add_rows(h.ctx, 1000);
  refresh(h);
  QCOMPARE(view->model()->rowCount(), 1005);
  QCOMPARE(top_row(view), 0);

  // Further down, the same.
  scroll_to_top_row(view, 400);
  QCOMPARE(top_row(view), 400);
  add_rows(h.ctx, 1000);
  refresh(h);
  QCOMPARE(view->model()->rowCount(), 2005);
  QCOMPARE(top_row(view), 400);
}

void WindowListTest::viewFollowsTheRunningTransfers() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  h.window->show();
  QTableView* view = h.window->download_view();
  add_rows(h.ctx, 300);
  set_status(h.ctx, 0, 4, pelmora::kStatusRunning);
  refresh(h);
  QCOMPARE(top_row(view), 0);

  // The view showed the transfers: when they end it goes with the next ones.
  set_status(h.ctx, 0, 4, pelmora::kStatusDone);
  set_status(h.ctx, 60, 64, pelmora::kStatusRunning);
  refresh(h);
  QCOMPARE(top_row(view), 60);

  // A view the user took elsewhere stays there.
  scroll_to_top_row(view, 10);
  set_status(h.ctx, 60, 64, pelmora::kStatusDone);
  set_status(h.ctx, 100, 104, pelmora::kStatusStarted);
  refresh(h);
  QCOMPARE(top_row(view), 10);

  // Unless 跟随下载 asks to follow: at once, and as transfers move on.
  auto* follow = h.find<QCheckBox>(ctl::kFollowDownloads);
  QVERIFY(follow != nullptr);
  QVERIFY(!follow->isChecked());
  follow->setChecked(true);
  QCOMPARE(top_row(view), 100);
  scroll_to_top_row(view, 20);
  set_status(h.ctx, 100, 104, pelmora::kStatusDone);
  set_status(h.ctx, 200, 204, pelmora::kStatusRunning);
  refresh(h);
  QCOMPARE(top_row(view), 200);
  QVERIFY(h.ctx.form.checked(ctl::kFollowDownloads));
}

void WindowListTest::rowsHeldBackByTheTimerAreShownAndFollowed() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  h.window->show();
  QTableView* view = h.window->download_view();
  add_rows(h.ctx, 5);
  set_status(h.ctx, 0, 4, pelmora::kStatusRunning);
  refresh(h);
  QCOMPARE(top_row(view), 0);

  // Just after an insertion the list's own timer holds appended rows back;
  // a transfer starting on one of them is followed once the view has it.
  set_status(h.ctx, 0, 4, pelmora::kStatusDone);
  add_rows(h.ctx, 300);
  set_status(h.ctx, 200, 204, pelmora::kStatusRunning);
  QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 305, 10000);
  QTRY_COMPARE_WITH_TIMEOUT(top_row(view), 200, 10000);
}

void WindowListTest::downloadedCellCarriesTheFraction() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  h.window->show();
  QTableView* view = h.window->download_view();
  QVERIFY(qobject_cast<pelmora::ProgressDelegate*>(
              view->itemDelegateForColumn(pelmora::kColumnDownloaded)) != nullptr);
  add_rows(h.ctx, 3);
  h.ctx.download_list.set_cell(0, pelmora::kColumnSize, "10.00MB");
  h.ctx.download_list.set_cell(0, pelmora::kColumnDownloaded, "2.50MB");
  h.ctx.download_list.set_cell(1, pelmora::kColumnDownloaded, "2.50MB");
  h.window->refresh_now();
  QAbstractItemModel* model = view->model();
  const QModelIndex first = model->index(0, pelmora::kColumnDownloaded);
  QCOMPARE(model->data(first, pelmora::kProgressRole).toDouble(), 0.25);
  QCOMPARE(model->data(first).toString(), QStringLiteral("2.50MB"));
  // No size yet: plain text, no bar.
  QVERIFY(
      !model->data(model->index(1, pelmora::kColumnDownloaded), pelmora::kProgressRole).isValid());
  QVERIFY(!model->data(model->index(0, pelmora::kColumnSize), pelmora::kProgressRole).isValid());
  QVERIFY(!view->grab().isNull());
}

void WindowListTest::droppedAndPastedLinksAreAddedOnceEach() {
  TempDir dir;
  std::vector<std::pair<std::string, bool>> started;
  pelmora::MainWindowOptions options;
  options.procedures.start_add_from_link = [&](pelmora::AppContext&, const std::string& link,
                                               bool switch_to_list) {
    started.emplace_back(link, switch_to_list);
  };
  WindowHarness h(dir.str(), options);
  h.window->start_up();
  h.window->show();

  // A browser's drag: the address, and a message around it with two more links.
  QMimeData mime;
  mime.setUrls({QUrl(QStringLiteral("https://www.bilibili.com/video/BV1ty4y1g7KG"))});
  mime.setText(
      QStringLiteral("看这个：https://www.bilibili.com/video/BV1ty4y1g7KG，还有BV1Tr5y347Ub和"
                     "\nhttps://space.bilibili.com/546195 都不错"));
  QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(h.window.get(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(h.window.get(), &drop);
  QCOMPARE(started, (std::vector<std::pair<std::string, bool>>{
                        {"https://www.bilibili.com/video/BV1ty4y1g7KG", true},
                        {"还有BV1Tr5y347Ub和", true},
                        {"https://space.bilibili.com/546195", true}}));

  // Ctrl+V in the list takes the clipboard's text the same way.
  started.clear();
  h.platform.clipboard = "https://space.bilibili.com/546195/favlist?fid=1348655661&ftype=create";
  QTest::keyClick(h.window->download_view(), Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(started,
           (std::vector<std::pair<std::string, bool>>{
               {"https://space.bilibili.com/546195/favlist?fid=1348655661&ftype=create", true}}));

  // A text without a link goes to the download box's procedure whole, which
  // says it understands none of it.
  TempDir dir2;
  pelmora::MainWindowOptions core;
  core.procedures = pelmora::core_procedures(nullptr);
  WindowHarness w(dir2.str(), core);
  w.window->start_up();
  w.window->show();
  w.platform.clipboard = "  只是一段话  ";
  QTest::keyClick(w.window->download_view(), Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(w.window->windowTitle(), QStringLiteral("Pelmora - 无法解析链接..."));
  QCOMPARE(w.ctx.jobs.count(), 0);
}

QTEST_MAIN(WindowListTest)
#include "window_list_test.moc"
