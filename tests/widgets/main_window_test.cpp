// The main window on the offscreen platform: pages, controls, list, steppers,
// list menu, hand-off from worker threads, closing without a tray.
#include <QBuffer>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <thread>

#include "app/list_menu.h"
#include "tests/support/temp_dir.h"
#include "tests/widgets/window_harness.h"
#include "ui/control_names.h"
#include "ui/form_defaults.h"
#include "ui/settings_store.h"
#include "ui/window_controls.h"
#include "widgets/download_table_model.h"
#include "widgets/picture_box.h"
#include "widgets/qt_poster.h"
#include "widgets/window_style.h"

using pelmora::test::TempDir;
using pelmora::test::WindowHarness;
namespace ctl = pelmora::ctl;

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void comesUpOnTheDownloadPageWithEveryControl();
  void listShowsTenColumnsAndFollowsTheModel();
  void steppersStayAtTheirBoundsAndMirrorTheSizes();
  void resetRestoresTheStyleLine();
  void workerChangesReachTheWidgetsOnTheUiThread();
  void listMenuRequeueSetsTheStatusAndQueuesOnce();
  void changeFolderCancelledKeepsThePath();
  void buttonsWithoutTheirProcedureSayNotReady();
  void emptyKeyBoxIsMaskedWithARevealToggle();
  void closingWithoutATray();
  void trayIconTipAndMenu();
  void programIconFromResources();
};

// Each test that needs a window builds its own TempDir and WindowHarness, so folders and settings
// written under one run directory are never seen by another test; start_up comes before any
// lookup, and show() is called where a check depends on visibility or on laid-out sizes.
void MainWindowTest::comesUpOnTheDownloadPageWithEveryControl() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  h.window->show();

  // The window gets a fixed 785 by 545 size once shown, which the column-width checks in
  // listShowsTenColumnsAndFollowsTheModel depend on indirectly through the viewport width.
  QCOMPARE(h.window->size(), QSize(785, 545));
  QCOMPARE(h.window->objectName(), QStringLiteral("窗口EX1"));
  QCOMPARE(h.window->windowTitle(), QStringLiteral("Pelmora"));
  QTabWidget* tabs = h.find<QTabWidget>(ctl::kMainTabs);
  QVERIFY(tabs != nullptr);
  QCOMPARE(tabs->count(), 4);
  QCOMPARE(tabs->tabText(0), QStringLiteral("视频解析"));
  QCOMPARE(tabs->tabText(1), QStringLiteral("下载管理"));
  QCOMPARE(tabs->tabText(2), QStringLiteral("订阅"));
  QCOMPARE(tabs->tabText(3), QStringLiteral("程序设置"));
  // The window opens on the second main page, the download list, and download_view() reports
  // visible only because show() was called above.
  QCOMPARE(tabs->currentIndex(), 1);
  QVERIFY(h.window->download_view()->isVisible());
  QCOMPARE(tabs->tabPosition(), QTabWidget::West);

  QTabWidget* settings = h.find<QTabWidget>(ctl::kSettingsTabs);
  QVERIFY(settings != nullptr);
  const QStringList pages = {"下载", "弹幕", "emby", "说明", "关于", "账号"};
  QCOMPARE(settings->count(), pages.size());
  for (int i = 0; i < pages.size(); ++i) QCOMPARE(settings->tabText(i), pages[i]);
  QCOMPARE(settings->currentIndex(), 0);
  auto* version = h.find<QLabel>(ctl::kCurrentVersion);
  QVERIFY(version != nullptr);
  QCOMPARE(version->text(), QStringLiteral("当前版本: 0.1.0"));
  // The version label must sit on the fifth settings page, index 4, not merely somewhere in the
  // window.
  QVERIFY(settings->widget(4)->isAncestorOf(version));
  QVERIFY(h.find<QLabel>(ctl::kUpdateLabel)->text().startsWith(QStringLiteral("更新:https://")));

  // Object names of every control the window must create; each is looked up by name, so a renamed
  // control fails here.
  const char* names[] = {
      "编辑框_解析链接",     "按钮_解析",           "按钮_下载",           "编辑框_视频标题",
      "编辑框_UP名",         "编辑框_UPID",         "编辑框_视频描述",     "编辑框_弹幕地址",
      "编辑框_下载地址",     "编辑框_视频分区",     "编辑框_视频数",       "编辑框_发布时间",
      "编辑框_分辨率",       "编辑框_视频类型",     "编辑框_AID",          "编辑框_CID",
      "图片框_视频封面",     "图片框_up头像",       "图片框_视频图片1",    "超级按钮_点赞",
      "超级按钮_收藏",       "超级按钮_投币",       "超级按钮_分享",       "超级按钮_评论",
      "超级按钮_弹幕",       "标签_点赞数",         "标签_收藏数",         "标签_投币数",
      "标签_分享数",         "标签_评论数",         "标签_弹幕数",         "编辑框_解析链接2",
      "按钮_下载2",          "按钮_清空",           "超级列表框_下载列表", "图片框_设置背景",
      "按钮_保存路径1",      "编辑框_保存路径",     "按钮_更改目录",       "编辑框_最大线程",
      "按钮_最大线程数加",   "按钮_最大线程数减",   "选择框_按类型分组",   "选择框_按演员分组",
      "选择框_监控剪辑版",   "选择框_最小化到托盘", "图片框EX1",           "编辑框_屏蔽弹幕",
      "标签_屏蔽弹幕",       "编辑框_弹幕样式",     "标签_弹幕样式",       "标签_弹幕样式1",
      "编辑框_滚动弹幕大小", "编辑框_固定弹幕大小", "按钮_滚动弹幕大小加", "按钮_滚动弹幕大小减",
      "按钮_固定弹幕大小加", "按钮_固定弹幕大小减", "按钮_刷新弹幕",       "按钮_初始化",
      "编辑框_emby_url",     "按钮_访问emby",       "编辑框_emby_api",     "按钮_上传头像",
      "标签_当前版本2",      "标签_当前版本",       "按钮_意见反馈",       "标签_检查更新",
      "按钮_检查更新",       "标签_关于声明",       "标签_当前版本1"};
  // The name is the failure message, so a missing control is reported by its own name.
  for (const char* name : names) QVERIFY2(h.find(name) != nullptr, name);

  // Captions and initial contents.
  const struct {
    const char* name;
    const char* text;
  } buttons[] = {
      {"按钮_解析", "解析"},         {"按钮_下载", "下载"},          {"按钮_下载2", "下载"},
      {"按钮_清空", "清空"},         {"按钮_保存路径1", "保存配置"}, {"按钮_更改目录", "更改目录"},
      {"按钮_刷新弹幕", "刷新弹幕"}, {"按钮_初始化", "初始化"},      {"按钮_访问emby", "访问emby"},
      {"按钮_上传头像", "上传头像"}, {"按钮_意见反馈", "意见反馈"},  {"按钮_检查更新", "检查更新"}};
  for (const auto& b : buttons)
    QCOMPARE(h.find<QAbstractButton>(b.name)->text(), QString::fromUtf8(b.text));
  // This default link is what kDownloadButton hands over in
  // buttonsWithoutTheirProcedureSayNotReady, so changing the default breaks that test too.
  QCOMPARE(h.find<QLineEdit>(ctl::kParseLink)->text(), QStringLiteral("BV1ty4y1g7KG"));
  QCOMPARE(h.find<QLineEdit>(ctl::kMaxThreads)->text(), QStringLiteral("5"));
  QCOMPARE(h.find<QLineEdit>(ctl::kScrollSize)->text(), QStringLiteral("25"));
  QCOMPARE(h.find<QLineEdit>(ctl::kFixedSize)->text(), QStringLiteral("18"));
  QCOMPARE(h.find<QLabel>(ctl::kLikeCount)->text(), QStringLiteral("99999"));
  QCOMPARE(h.find<QLabel>(ctl::kDisclaimerHeading)->text(), QStringLiteral("免责申明"));
  // All four option boxes start checked; the box name is the failure message.
  for (const char* box :
       {ctl::kGroupByType, ctl::kGroupByCreator, ctl::kWatchClipboard, ctl::kMinimiseToTray})
    QVERIFY2(h.find<QCheckBox>(box)->isChecked(), box);
  QVERIFY(h.find<QCheckBox>(ctl::kMinimiseToTray)->toolTip().contains(QStringLiteral("最小化")));
  // Genres from the partition and tags only, unless this is checked.
  QVERIFY(!h.find<QCheckBox>(ctl::kAllFactsAsGenres)->isChecked());
  QCOMPARE(h.find<QCheckBox>(ctl::kAllFactsAsGenres)->text(), QStringLiteral("全部信息作类别"));
  QVERIFY(h.find<QCheckBox>(ctl::kAllFactsAsGenres)->toolTip().contains(QStringLiteral("genre")));
  QVERIFY(h.find<QAbstractButton>(ctl::kDownloadButton)->toolTip() ==
          QStringLiteral("添加任务过多出现程序\n未响应时请耐心等待"));
  QVERIFY(h.find<QAbstractButton>(ctl::kClearButton)->toolTip() ==
          QStringLiteral("有任务在下载时\n请勿清空列表"));

  // The folders of the first start.
  QVERIFY(std::filesystem::is_directory(dir / "下载"));
  QVERIFY(std::filesystem::is_directory(dir / "头像"));
  QVERIFY(std::filesystem::is_directory(dir / "配置"));
  // The settings store already holds the same danmaku sizes that the size boxes show, 25 and 18.
  QCOMPARE(h.ctx.settings.get().danmaku.scroll_size, 25);
  QCOMPARE(h.ctx.settings.get().danmaku.fixed_size, 18);
  // The Chinese captions are drawn with a CJK font, not boxes.
  QVERIFY(!pelmora::program_font_family().isEmpty());
}

void MainWindowTest::listShowsTenColumnsAndFollowsTheModel() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  h.window->show();
  QTableView* view = h.window->download_view();
  QAbstractItemModel* model = view->model();
  QCOMPARE(model->columnCount(), 10);
  const QStringList titles = {"",     "序号", "标题", "part", "清晰度",
                              "大小", "下载", "时间", "速度", "状态"};
  // Expected widths of the fixed columns; the title and part columns are left out of the exact
  // check because they stretch.
  const int widths[] = {1, 55, 80, 80, 60, 70, 70, 70, 70, 70};
  QHeaderView* header = view->horizontalHeader();
  // The sum of all ten section widths, compared below with the viewport width.
  int total = 0;
  for (int c = 0; c < 10; ++c) {
    QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), titles[c]);
    total += header->sectionSize(c);
    if (c != pelmora::kColumnTitle && c != pelmora::kColumnPart)
      QCOMPARE(header->sectionSize(c), widths[c]);
  }
  // 标题 and part share the room the other columns leave, so the columns fill the view.
  QCOMPARE(total, view->viewport()->width());
  // The stretched title column must have grown beyond its base width of 80, and the two stretched
  // columns may differ by one pixel when the leftover width is odd.
  QVERIFY(header->sectionSize(pelmora::kColumnTitle) > widths[pelmora::kColumnTitle]);
  QVERIFY(qAbs(header->sectionSize(pelmora::kColumnTitle) -
               header->sectionSize(pelmora::kColumnPart)) <= 1);
  // Only the bold font of the header of column 1 is checked.
  QVERIFY(model->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());

  // Thousands of rows written on a worker thread arrive through the model's drain.
  constexpr int kRows = 3000;
  // The worker writes straight into download_list; the model sees the rows only after its drain
  // runs on the UI thread, which is why the count is checked with QTRY_COMPARE, which keeps the
  // event loop running until the value matches or the wait times out.
  std::thread worker([&] {
    for (int i = 0; i < kRows; ++i) {
      int row = h.ctx.download_list.append_row();
      // The number column holds row + 1, so the last of 3000 rows reads "3000".
      h.ctx.download_list.set_cell(row, pelmora::kColumnNumber, std::to_string(row + 1));
      h.ctx.download_list.set_cell(row, pelmora::kColumnTask,
                                   "{\"任务ID\":" + std::to_string(row) + "}");
    }
  });
  worker.join();
  QTRY_COMPARE(model->rowCount(), kRows);
  QCOMPARE(model->data(model->index(kRows - 1, 1)).toString(), QStringLiteral("3000"));
  // The task text written to kColumnTask comes back as the tool tip of column 0, the one-pixel
  // column.
  QCOMPARE(model->data(model->index(7, 0), Qt::ToolTipRole).toString(),
           QStringLiteral("{\"任务ID\":7}"));
  // Row height is 38 for both the first and the last of the 3000 rows.
  QCOMPARE(view->rowHeight(0), 38);
  QCOMPARE(view->rowHeight(kRows - 1), 38);

  // A progress write changes one cell; a clear empties the view at once.
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  h.ctx.download_list.set_cell(12, pelmora::kColumnStatus, "正在下载");
  h.window->refresh_now();
  // A single cell write yields exactly one dataChanged whose top-left and bottom-right rows are
  // both 12, not a model reset.
  QCOMPARE(changed.count(), 1);
  QCOMPARE(changed[0][0].value<QModelIndex>().row(), 12);
  QCOMPARE(changed[0][1].value<QModelIndex>().row(), 12);
  QCOMPARE(model->data(model->index(12, 9)).toString(), QStringLiteral("正在下载"));
  // The clear button empties the model without a refresh_now, and the backing list as well: the
  // next append_row returns row 0.
  h.click(pelmora::ctl::kClearButton);
  QCOMPARE(model->rowCount(), 0);
  QCOMPARE(h.ctx.download_list.append_row(), 0);
}

void MainWindowTest::steppersStayAtTheirBoundsAndMirrorTheSizes() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  h.window->show();
  // Each case puts a starting text in a box, clicks one arrow, and expects the same result in the
  // widget and in the form.
  const struct {
    const char* box;
    const char* before;
    const char* arrow;
    const char* after;
  } cases[] = {
      {ctl::kMaxThreads, "30", ctl::kMaxThreadsUp, "30"},
      {ctl::kMaxThreads, "1", ctl::kMaxThreadsDown, "1"},
      {ctl::kMaxThreads, "2", ctl::kMaxThreadsDown, "1"},
      {ctl::kMaxThreads, "31", ctl::kMaxThreadsDown, "30"},
      {ctl::kMaxThreads, "abc", ctl::kMaxThreadsUp, "1"},
      {ctl::kScrollSize, "49", ctl::kScrollSizeUp, "50"},
      {ctl::kScrollSize, "50", ctl::kScrollSizeUp, "50"},
      {ctl::kFixedSize, "40", ctl::kFixedSizeUp, "40"},
      {ctl::kFixedSize, "", ctl::kFixedSizeDown, "1"},
  };
  // Worked cases: threads run 1 to 30, so "30" up stays 30 and "31" down gives 30; "abc" up gives
  // the lower bound 1; scroll size tops out at 50 and fixed size at 40; an empty fixed box clicked
  // down gives 1.
  for (const auto& c : cases) {
    auto* box = h.find<QLineEdit>(c.box);
    box->setText(QString::fromUtf8(c.before));
    h.click(c.arrow);
    QCOMPARE(box->text(), QString::fromUtf8(c.after));
    // The form text mirrors the widget after every click.
    QCOMPARE(QString::fromStdString(h.ctx.form.text(c.box)), QString::fromUtf8(c.after));
  }
  // The settings keep the last value written to each size box: 50 from the last scroll case, 1
  // from the empty fixed-size case.
  QCOMPARE(h.ctx.settings.get().danmaku.scroll_size, 50);
  QCOMPARE(h.ctx.settings.get().danmaku.fixed_size, 1);

  // Typing into a size box takes the number at once.
  auto* fixed = h.find<QLineEdit>(ctl::kFixedSize);
  // The box is cleared, then "3" and "33" are typed one key at a time; the settings follow each
  // change, so they end at 33 without any button click.
  fixed->clear();
  QTest::keyClicks(fixed, "33");
  QCOMPARE(h.ctx.settings.get().danmaku.fixed_size, 33);
}

// No show() here: the reset works on a hidden window.
void MainWindowTest::resetRestoresTheStyleLine() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  auto* style = h.find<QPlainTextEdit>(ctl::kDanmakuStyle);
  // The widget's line break is stored in the form as \r\n.
  style->setPlainText(QStringLiteral("Style: 改过的\n第二行"));
  QCOMPARE(QString::fromStdString(h.ctx.form.text(ctl::kDanmakuStyle)),
           QStringLiteral("Style: 改过的\r\n第二行"));
  // Reset writes the default style into both the widget and the form, not just one of them.
  h.click(pelmora::ctl::kResetStyleButton);
  QCOMPARE(style->toPlainText(), pelmora::to_qstring(pelmora::kDefaultDanmakuStyle));
  QCOMPARE(h.ctx.form.text(ctl::kDanmakuStyle), pelmora::kDefaultDanmakuStyle);
}

void MainWindowTest::workerChangesReachTheWidgetsOnTheUiThread() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  // A 40 by 30 red image is encoded as PNG bytes in memory to serve as picture data for the form.
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");

  // The worker touches only the form and the status line, never a widget; the widgets change later
  // on the UI thread, which the QTRY checks wait for.
  std::thread worker([&] {
    h.ctx.form.set_text(ctl::kVideoTitle, "某个视频");
    h.ctx.form.set_text(ctl::kLikeCount, "12");
    h.ctx.form.set_picture(ctl::kCoverPicture, png.toStdString());
    h.ctx.form.set_selected_page(ctl::kMainTabs, 0);
    h.ctx.status_line.show_status("解析失败");
  });
  worker.join();
  QTRY_COMPARE(h.find<QLineEdit>(ctl::kVideoTitle)->text(), QStringLiteral("某个视频"));
  // The status text appears in the window title after "Pelmora - ".
  QTRY_COMPARE(h.window->windowTitle(), QStringLiteral("Pelmora - 解析失败"));
  // These checks run after the QTRY waits have let the event loop hand over the worker's changes.
  QCOMPARE(h.find<QLabel>(ctl::kLikeCount)->text(), QStringLiteral("12"));
  QVERIFY(h.find<pelmora::PictureBox>(ctl::kCoverPicture)->has_image());
  QCOMPARE(h.window->main_tabs()->currentIndex(), 0);

  // A user's edit goes into the form; the form's echo leaves the cursor alone.
  auto* link = h.find<QLineEdit>(ctl::kParseLink2);
  QTest::keyClicks(link, "BV1xx");
  link->setCursorPosition(2);
  h.window->refresh_now();
  QCOMPARE(h.ctx.form.text(ctl::kParseLink2), "BV1xx");
  QCOMPARE(link->cursorPosition(), 2);
}

void MainWindowTest::listMenuRequeueSetsTheStatusAndQueuesOnce() {
  TempDir dir;
  pelmora::MainWindowOptions options;
  // The real procedures are installed so the list menu's actions have handlers.
  options.procedures = pelmora::core_procedures(nullptr);
  WindowHarness h(dir.str(), options);
  h.window->start_up();
  h.window->show();
  // The raw string keeps the JSON quotes unescaped; its directory and video path keys are what the
  // open and play actions pass on at the end of this test.
  const std::string task =
      R"({"aid":"1","cid":"2","目录路径":"/lib/a/","视频路径":"/lib/a/b.mp4","任务ID":0})";
  int row = h.ctx.download_list.append_row();
  h.ctx.download_list.set_cell(row, pelmora::kColumnTask, task);
  h.ctx.download_list.set_cell(row, pelmora::kColumnStatus, "完成");
  h.window->refresh_now();

  // The right click on the row builds the menu the user picks from.
  QTableView* view = h.window->download_view();
  // The context-menu signal is emitted directly at the centre of the row's column 1 cell instead
  // of sending a mouse event; the window builds a child menu named "列表菜单".
  QPoint at = view->visualRect(view->model()->index(row, 1)).center();
  emit view->customContextMenuRequested(at);
  auto* menu = h.window->findChild<QMenu*>(QStringLiteral("列表菜单"));
  QVERIFY(menu != nullptr);
  QStringList items;
  for (QAction* action : menu->actions()) items << action->text();
  QCOMPARE(items, (QStringList{"打开路径", "重新下载", "播放视频"}));
  QAction* requeue = menu->actions()[1];
  // The first requeue sets the status cell and pushes one item; the second sees that status
  // already set and leaves the queue at one item.
  requeue->trigger();
  QCOMPARE(h.ctx.download_list.get_cell(row, pelmora::kColumnStatus), "重新下载");
  QCOMPARE(h.ctx.task_queue.item_count(), 1);
  requeue->trigger();  // already "重新下载": nothing more
  QCOMPARE(h.ctx.task_queue.item_count(), 1);
  std::string queued;
  // pop_text returns whether an item was taken and fills queued, which must equal the task text
  // exactly.
  QVERIFY(h.ctx.task_queue.pop_text(queued));
  QCOMPARE(queued, task);
  // Column 9 is the status column, so the model already shows the requeued status.
  QCOMPARE(h.window->download_model()->data(h.window->download_model()->index(row, 9)).toString(),
           QStringLiteral("重新下载"));

  // Open path and play pass the directory and the video path to the platform, which records them
  // in call order.
  menu->actions()[0]->trigger();
  menu->actions()[2]->trigger();
  QCOMPARE(h.platform.opened_paths, (std::vector<std::string>{"/lib/a/", "/lib/a/b.mp4"}));
}

void MainWindowTest::changeFolderCancelledKeepsThePath() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  auto* path = h.find<QLineEdit>(ctl::kSavePath);
  path->setText(QStringLiteral("/media/视频"));
  // An empty pick makes the click leave the path box as it was.
  h.platform.picked_folder = "";
  h.click(pelmora::ctl::kChangeFolderButton);
  // The picker is opened exactly once, with this title.
  QCOMPARE(h.platform.picker_titles, std::vector<std::string>{"选择下载目录"});
  QCOMPARE(path->text(), QStringLiteral("/media/视频"));
  // The settings file exists by this point, whereas closingWithoutATray shows that start_up and
  // show alone leave none.
  QVERIFY(std::filesystem::exists(pelmora::settings_file_path(h.ctx.run_directory)));
  h.platform.picked_folder = "/srv/新";
  h.click(pelmora::ctl::kChangeFolderButton);
  QCOMPARE(path->text(), QStringLiteral("/srv/新"));
}

void MainWindowTest::buttonsWithoutTheirProcedureSayNotReady() {
  TempDir dir;
  WindowHarness h(dir.str());  // no procedures at all
  h.window->start_up();
  for (const char* button : {ctl::kDownloadButton, ctl::kDownloadButton2, ctl::kParseButton,
                             ctl::kRefreshDanmakuButton, ctl::kUploadAvatarsButton}) {
    // Clearing the status before each click means a pass cannot come from the previous button's
    // message.
    h.ctx.status_line.show_status("");
    h.click(button);
    QCOMPARE(h.window->windowTitle(), QStringLiteral("Pelmora - 功能尚未就绪"));
  }

  // With procedures, the buttons hand over the link boxes' contents.
  TempDir dir2;
  std::vector<std::pair<std::string, bool>> started;
  pelmora::MainWindowOptions options;
  // Only start_add_from_link is supplied; the lambda records the link and the flag of each call.
  options.procedures.start_add_from_link = [&](pelmora::AppContext&, const std::string& link,
                                               bool switch_to_list) {
    started.emplace_back(link, switch_to_list);
  };
  WindowHarness w(dir2.str(), options);
  w.window->start_up();
  w.find<QLineEdit>(ctl::kParseLink2)->setText(QStringLiteral("BV1Tr5y347Ub"));
  // kDownloadButton passes the first link box with true, kDownloadButton2 the second link box with
  // false.
  w.click(ctl::kDownloadButton);
  w.click(ctl::kDownloadButton2);
  QCOMPARE(started, (std::vector<std::pair<std::string, bool>>{{"BV1ty4y1g7KG", true},
                                                               {"BV1Tr5y347Ub", false}}));
}

void MainWindowTest::emptyKeyBoxIsMaskedWithARevealToggle() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  auto* key = h.find<QLineEdit>(ctl::kEmbyApiKey);
  // The key box starts masked; the button named "显示密钥" toggles between masked and plain on each
  // click.
  QCOMPARE(key->echoMode(), QLineEdit::Password);
  auto* reveal = h.window->findChild<QAbstractButton*>(QStringLiteral("显示密钥"));
  QVERIFY(reveal != nullptr);
  reveal->click();
  QCOMPARE(key->echoMode(), QLineEdit::Normal);
  reveal->click();
  QCOMPARE(key->echoMode(), QLineEdit::Password);
}

void MainWindowTest::closingWithoutATray() {
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  h.window->show();
  // The harness has no tray, so minimising to tray cannot hide the window.
  QVERIFY(!h.window->tray_available());
  const std::string file = pelmora::settings_file_path(h.ctx.run_directory);

  // Box checked, no tray: the window is minimised, never lost, and goes on.
  QVERIFY(!h.window->close());
  QVERIFY(h.window->isVisible());
  QVERIFY(h.window->isMinimized());
  QCOMPARE(h.ended, 0);
  QVERIFY(!std::filesystem::exists(file));
  // show_from_tray also restores the window when there is no tray.
  h.window->show_from_tray();
  QVERIFY(!h.window->isMinimized());
  QVERIFY(h.window->isVisible());

  // Box unchecked: the settings are saved and the program ends, once.
  h.find<QCheckBox>(ctl::kMinimiseToTray)->setChecked(false);
  h.find<QLineEdit>(ctl::kEmbyUrl)->setText(QStringLiteral("http://nas:8096"));
  QVERIFY(h.window->close());
  QCOMPARE(h.ended, 1);
  QVERIFY(std::filesystem::exists(file));
  QVERIFY(pelmora::test::read_file(file).find("http://nas:8096") != std::string::npos);
  // A later exit_program does not end the program a second time.
  h.window->exit_program();
  QCOMPARE(h.ended, 1);
}

// The PNG set lives in a resource of a static library: a resource whose
// registration the linker dropped would give an empty icon.
void MainWindowTest::programIconFromResources() {
  const QIcon icon = pelmora::program_icon();
  QVERIFY(!icon.isNull());
  // Every one of the six sizes must be present and render at exactly that size.
  for (int size : {16, 32, 48, 64, 128, 256}) {
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage image = icon.pixmap(size, size).toImage();
    QCOMPARE(image.size(), QSize(size, size));
    // The middle of the play mark is white, a corner transparent.
    QCOMPARE(image.pixelColor(size * 2 / 5, size / 2), QColor(Qt::white));
    QCOMPARE(image.pixelColor(0, size - 1).alpha(), 0);
  }
}

void MainWindowTest::trayIconTipAndMenu() {
  pelmora::TrayIcon tray;
  // add_icon returns whether a tray exists, so this check holds both with and without a system
  // tray.
  QCOMPARE(tray.add_icon(pelmora::program_icon(), QStringLiteral("Pelmora")),
           pelmora::TrayIcon::available());
  QCOMPARE(tray.tip(), QStringLiteral("Pelmora"));
  // A 200-character tip is cut to 127 characters.
  tray.add_icon(pelmora::program_icon(), QString(200, QLatin1Char('x')));
  QCOMPARE(tray.tip().size(), 127);
  QCOMPARE(tray.menu()->actions().size(), 1);
  QCOMPARE(tray.menu()->actions()[0]->text(), QStringLiteral("退出程序"));

  // The tray menu's "退出程序" runs the window's exit.
  TempDir dir;
  WindowHarness h(dir.str());
  h.window->start_up();
  h.window->show();
  // Triggering the harness tray's only action ends the program once, saves the settings, and
  // leaves the tray icon hidden.
  h.tray.menu()->actions()[0]->trigger();
  QCOMPARE(h.ended, 1);
  QVERIFY(std::filesystem::exists(pelmora::settings_file_path(h.ctx.run_directory)));
  QVERIFY(!h.tray.shown());
}

// QTEST_MAIN creates the application and runs the private slots in declaration order; the moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
