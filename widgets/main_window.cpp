/*
 * Builds the main window, binds its controls to the form through a FormBinder, and connects each
 * named button either to a procedure from the options or to the core; an empty procedure shows a
 * not-ready status. start_up runs the core's start, restores the saved layout and starts the list
 * refresh and the tick timer. exit_program runs only once and saves the layout before the core's
 * exit steps. Status-line changes from other threads reach the title through the shared QtPoster.
 * After each list refresh, follow_transfers may scroll the view to running rows; a right click
 * builds a menu that acts on the row it was built for.
 */
#include "widgets/main_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "app/app_login.h"
#include "app/links_in_text.h"
#include "app/list_menu.h"
#include "app/window_commands.h"
#include "app/window_lifecycle.h"
#include "ui/control_names.h"
#include "ui/settings_form.h"
#include "ui/settings_store.h"
#include "ui/steppers.h"
#include "ui/window_controls.h"
#include "ui/window_layout_store.h"
#include "widgets/download_table_model.h"
#include "widgets/form_binder.h"
#include "widgets/list_columns.h"
#include "widgets/qt_poster.h"
#include "widgets/subscriptions_page.h"
#include "widgets/tray_icon.h"
#include "widgets/window_style.h"

namespace pelmora {

MainWindow::MainWindow(AppContext& ctx, Platform& platform, TrayIcon& tray,
                       MainWindowOptions options, QWidget* parent)
    : QWidget(parent),
      ctx_(ctx),
      platform_(platform),
      tray_(tray),
      options_(std::move(options)),
      poster_(std::make_shared<QtPoster>(this)) {
  setObjectName(to_qstring(ctl::kFrame));
  setWindowIcon(program_icon());
  resize(kWindowWidth, kWindowHeight);
  setMinimumSize(kWindowWidth, kWindowHeight);
  // Needed before dragEnterEvent and dropEvent are called at all.
  setAcceptDrops(true);
  // The follow box is the window's own control: the form holds it (unchecked
  // at the first start) so that the settings file keeps it like the others.
  const std::vector<std::string> checks = ctx_.form.check_names();
  // The box is seeded only when the form lacks it, so a value already in the form is kept.
  if (std::find(checks.begin(), checks.end(), ctl::kFollowDownloads) == checks.end())
    ctx_.form.set_checked(ctl::kFollowDownloads, false);
  // The pages must exist before the binder walks the window's children and before connect_handlers
  // looks buttons up by name.
  build_pages();
  // The settings' boxes show the typed settings; what is typed into them,
  // by a person or a test, goes into the settings at once, on any thread.
  binder_ = std::make_unique<FormBinder>(ctx_.form, this, nullptr, [this](const std::string& name) {
    take_setting_from_form(ctx_.form, name, ctx_.settings);
  });
  // Settings changes flow back into the form, and the binder carries them on to the widgets.
  ctx_.settings.set_observer(
      [this](const Settings& settings) { show_settings_in_form(settings, ctx_.form); });
  binder_->set_change_handler([this](const std::string& name) {
    // Only these two controls change the subscription page's automatic sync; other names are
    // ignored.
    if (name == ctl::kAutoSync || name == ctl::kSyncInterval)
      subscriptions_page_->apply_auto_sync();
  });
  connect_handlers();

  // The title follows the status line, which worker threads write too.
  show_title();
  QThread* ui_thread = thread();
  // The observer holds its own share of the poster, so the QtPoster object stays alive as long as
  // the observer lambda does.
  std::shared_ptr<QtPoster> poster = poster_;
  ctx_.status_line.set_observer([this, ui_thread, poster] {
    if (QThread::currentThread() == ui_thread)
      show_title();
    else
      poster->post([this] { show_title(); });
  });
}

MainWindow::~MainWindow() {
  // Both observers are detached before the poster is closed. binder_ is a member and is destroyed
  // after this body; its destructor detaches the form's observer.
  ctx_.settings.set_observer(nullptr);
  ctx_.status_line.set_observer(nullptr);
  poster_->close();
}

bool MainWindow::tray_available() const {
  return !options_.tray_disabled && TrayIcon::available();
}

void MainWindow::on_button(const QString& name, std::function<void()> handler) {
  // A button missing from the window is passed over without a connection.
  auto* button = findChild<QAbstractButton*>(name);
  if (button != nullptr)
    connect(button, &QAbstractButton::clicked, this, [handler = std::move(handler)] { handler(); });
}

void MainWindow::not_ready() {
  ctx_.status_line.show_status(kNotReadyStatus);
}

void MainWindow::connect_handlers() {
  const WindowProcedures& run = options_.procedures;
  // The procedure and the box's text are both read when the button is clicked, not when it is
  // connected.
  const auto start_add = [this](const char* box, bool switch_to_list) {
    if (options_.procedures.start_add_from_link)
      options_.procedures.start_add_from_link(ctx_, ctx_.form.text(box), switch_to_list);
    else
      not_ready();
  };
  // Only the first download button brings the list's page forward (true); the second leaves the
  // page as it is.
  on_button(ctl::kDownloadButton, [start_add] { start_add(ctl::kParseLink, true); });
  on_button(ctl::kDownloadButton2, [start_add] { start_add(ctl::kParseLink2, false); });
  for (const char* name : {ctl::kDownloadButton, ctl::kDownloadButton2}) {
    if (auto* button = findChild<QAbstractButton*>(name))
      button->setToolTip(to_qstring(kDownloadButtonTip).replace(QLatin1String("\r\n"), "\n"));
  }
  // run refers to options_.procedures, a member, so these lambdas can use it for the window's
  // whole life.
  on_button(ctl::kParseButton,
            [this, &run] { run.parse_link ? run.parse_link(ctx_) : not_ready(); });
  on_button(ctl::kClearButton, [this] {
    clear_download_list(ctx_);
    // Refreshed at once so the cleared list shows without waiting for the next timer drain.
    list_model_->refresh();
  });
  if (auto* clear = findChild<QAbstractButton*>(ctl::kClearButton))
    clear->setToolTip(to_qstring(kClearButtonTip).replace(QLatin1String("\r\n"), "\n"));

  for (const Stepper& stepper : steppers()) {
    for (std::string_view arrow : {stepper.up_button, stepper.down_button}) {
      std::string name(arrow);
      // The arrows step what the box shows (letters step as 0); the
      // setting then takes the box's new number.
      on_button(to_qstring(name), [this, name] {
        bool up = false;
        // find_stepper reports through up which arrow of the pair was pressed; a name it does not
        // know changes nothing.
        if (const Stepper* pressed = find_stepper(name, up)) {
          ctx_.form.set_text(pressed->box,
                             stepped_text(ctx_.form.text(pressed->box), pressed->upper_bound, up));
        }
      });
    }
  }
  on_button(ctl::kResetStyleButton, [this] { reset_danmaku_style(ctx_.settings); });
  on_button(ctl::kRefreshDanmakuButton, [this, &run] {
    run.refresh_danmaku ? run.refresh_danmaku(ctx_, platform_) : not_ready();
  });
  on_button(ctl::kChangeFolderButton, [this] { change_save_folder(ctx_, platform_); });
  on_button(ctl::kSaveSettingsButton, [this] { save_window_settings(ctx_); });
  on_button(ctl::kVisitEmbyButton,
            [this] { visit_emby(ctx_.settings.get().media_server, platform_); });
  on_button(ctl::kUploadAvatarsButton,
            [this, &run] { run.upload_avatars ? run.upload_avatars(ctx_) : not_ready(); });
  on_button(ctl::kCheckUpdateButton, [this] { check_for_update(platform_, about_links_); });
  on_button(ctl::kFeedbackButton, [this] { open_feedback(platform_, about_links_); });

  connect(list_view_, &QWidget::customContextMenuRequested, this, &MainWindow::open_list_menu_at);
  // Added rows never move the view; running transfers may (see app/list_follow.h).
  connect(list_model_, &DownloadTableModel::refreshed, this, &MainWindow::follow_transfers);
  if (auto* follow = findChild<QCheckBox*>(ctl::kFollowDownloads))
    connect(follow, &QCheckBox::toggled, this, &MainWindow::follow_transfers);
  // Lets eventFilter catch the paste keys on the list view.
  list_view_->installEventFilter(this);
  connect(&tray_, &TrayIcon::left_pressed, this, &MainWindow::show_from_tray);
  connect(&tray_, &TrayIcon::exit_chosen, this, &MainWindow::exit_program);
  // Each tick hands the clipboard to the procedure, when there is one.
  connect(&tick_timer_, &QTimer::timeout, this, [this] {
    if (options_.procedures.clipboard_tick)
      options_.procedures.clipboard_tick(ctx_, platform_);
  });
}

void MainWindow::start_up() {
  prepare_window_form(ctx_.form);
  if (!options_.tray_disabled)
    tray_.add_icon(program_icon(), to_qstring(kTrayTip));
  start_up_core(ctx_);
  // The kept login is renewed off the UI thread; a failure keeps it as it is.
  if (current_session(ctx_)->login_status() == LoginStatus::kLoggedIn)
    ctx_.jobs.start([ctx = &ctx_] { refresh_app_login(*ctx); }, "login_refresh");
  // Needs list_columns_, which is built with the pages, to apply the saved column widths.
  restore_layout();
  about_links_ = load_about_links(settings_file(ctx_));
  ctx_.form.set_text(ctl::kUpdateLabel, update_caption(about_links_));
  // The model drains list changes every kListRefreshMs, 100 ms.
  list_model_->start_refreshing(kListRefreshMs);
  tick_timer_.start(kTickMs);
  if (options_.procedures.start_dispatcher) {
    options_.procedures.start_dispatcher(ctx_);
    // The rounds only add: without a dispatcher nothing would download what
    // the timer's rounds add (立即同步 still works).
    subscriptions_page_->start_auto_sync();
  }
}

void MainWindow::exit_program() {
  if (exiting_)
    return;
  // Set first, so a closeEvent raised during the exit steps is accepted instead of running
  // exit_program again.
  exiting_ = true;
  tick_timer_.stop();
  ExitSteps steps;
  steps.remove_tray_icon = [this] { tray_.remove_icon(); };
  // Saved before the exit steps run, while the window still has its geometry.
  save_layout();
  steps.end_process = options_.end_process ? options_.end_process : [] {
    // exit() rather than quit(): quit() would ask the windows to close first.
    QCoreApplication::exit(0);
  };
  pelmora::exit_program(ctx_, steps);
}

void MainWindow::show_from_tray() {
  // Only the minimised bit is cleared, so a maximised window comes back maximised.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (exiting_) {
    event->accept();
    return;
  }
  switch (close_action(ctx_.settings.get().window, tray_available())) {
    case CloseAction::kHide:
      hide();
      // Ignoring the close event keeps the window object alive, so it can be shown again from the
      // tray.
      event->ignore();
      return;
    case CloseAction::kMinimise:
      showMinimized();
      event->ignore();
      return;
    case CloseAction::kExit:
      exit_program();
      event->accept();
      return;
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_view_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
    add_links_from_text(platform_.clipboard_text());
    return true;
  }
  // The update label is matched by object name, so any filtered object with that name opens the
  // update check on a left-button release.
  if (watched->objectName() == to_qstring(ctl::kUpdateLabel) &&
      event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    check_for_update(platform_, about_links_);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QMenu* MainWindow::build_list_menu(int row) {
  menu_row_ = row;
  // At most one menu exists: the previous one goes first.
  if (list_menu_)
    list_menu_->deleteLater();
  list_menu_ = new QMenu(this);
  list_menu_->setObjectName(to_qstring(kListMenuName));
  list_menu_->setFont(program_font(kDownloadCellFontSize));
  for (std::string_view item : kListMenuItems) {
    QAction* action = list_menu_->addAction(to_qstring(item));
    // item views kListMenuItems, so the captured string_view stays valid after the loop.
    connect(action, &QAction::triggered, this, [this, item] { run_list_menu_item(item); });
  }
  return list_menu_;
}

void MainWindow::open_list_menu_at(const QPoint& position) {
  QModelIndex index = list_view_->indexAt(position);
  // A click below the last row, or on no row, opens no menu.
  if (!index.isValid())
    return;
  // The view reports the position in its viewport's coordinates, so the viewport maps it to the
  // screen.
  build_list_menu(index.row())->popup(list_view_->viewport()->mapToGlobal(position));
}

void MainWindow::run_list_menu_item(std::string_view item) {
  if (item == kOpenFolderItem) {
    open_row_folder(ctx_.download_list, platform_, menu_row_);
  } else if (item == kPlayVideoItem) {
    play_row_video(ctx_.download_list, platform_, menu_row_);
  } else if (item == kRequeueItem) {
    if (options_.procedures.requeue_row)
      options_.procedures.requeue_row(ctx_, menu_row_);
    else
      not_ready();
  }
  // Runs after every item, so a requeued row shows its new state without waiting for the timer.
  list_model_->refresh();
}

void MainWindow::refresh_now() {
  list_model_->refresh();
  binder_->flush();
}

void MainWindow::show_title() {
  setWindowTitle(to_qstring(ctx_.status_line.status_title()));
}

void MainWindow::showEvent(QShowEvent* event) {
  // Recorded for save_layout, which keeps nothing for a window never shown.
  shown_ = true;
  QWidget::showEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() || event->mimeData()->hasText())
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  // A browser gives a dragged link both as an address and as text; the
  // links of both are taken, each once.
  const QMimeData* data = event->mimeData();
  QStringList parts;
  for (const QUrl& url : data->urls()) parts << url.toString();
  if (data->hasText())
    parts << data->text();
  event->acceptProposedAction();
  // Both the address and the text are joined with LF into one text for add_links_from_text.
  add_links_from_text(to_text(parts.join(QLatin1Char('\n'))));
}

void MainWindow::add_links_from_text(const std::string& text) {
  const auto& start_add = options_.procedures.start_add_from_link;
  const std::string whole = to_text(to_qstring(text).trimmed());
  // Only a text that is empty after trimming is dropped without any status message.
  if (whole.empty())
    return;
  if (!start_add) {
    not_ready();
    return;
  }
  // links_in_text gets the untrimmed text. Text holding two links starts two adds; text with none
  // is passed once, trimmed.
  const std::vector<std::string> links = links_in_text(text, ctx_.hosts);
  if (links.empty()) {
    start_add(ctx_, whole, true);
    return;
  }
  for (const std::string& link : links) start_add(ctx_, link, true);
}

void MainWindow::restore_layout() {
  const WindowLayout layout = load_window_layout(settings_file(ctx_));
  list_columns_->restore(layout.column_widths);
  if (layout.normal) {
    std::vector<WindowRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
      const QRect free = screen->availableGeometry();
      screens.push_back({free.x(), free.y(), free.width(), free.height()});
    }
    // The saved rectangle is fitted to the free area of the screens present now, never smaller
    // than the window's minimum size.
    const WindowRect placed =
        place_on_screens(*layout.normal, screens, minimumWidth(), minimumHeight());
    setGeometry(placed.x, placed.y, placed.width, placed.height);
  }
  // Maximised is set after the geometry, so restoring down returns to the saved place.
  if (layout.maximised)
    setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::save_layout() const {
  if (!shown_)
    return;
  WindowLayout layout;
  const QRect normal = normalGeometry();
  // An invalid normal geometry saves no rectangle; maximised and the column widths are still
  // saved.
  if (normal.isValid())
    layout.normal = WindowRect{normal.x(), normal.y(), normal.width(), normal.height()};
  layout.maximised = isMaximized();
  layout.column_widths = list_columns_->kept_widths();
  save_window_layout(settings_store(ctx_).settings_path(), layout);
}

void MainWindow::follow_transfers() {
  const int rows = list_model_->rowCount();
  if (rows == 0)
    return;
  // rowAt(0) is the first visible row. The bottom pixel gives -1 when the rows end above it; in
  // that case the last row stands in for it.
  const int first = list_view_->rowAt(0);
  int last = list_view_->rowAt(list_view_->viewport()->height() - 1);
  if (last < 0)
    last = rows - 1;
  // A row may start before the view has it (appended rows are inserted in
  // batches): the step waits for its insertion, so a watching view stays so.
  if (list_model_->running_rows().first() >= rows)
    return;
  const int target = list_follow_.step(list_model_->running_rows(), first, last,
                                       ctx_.form.checked(ctl::kFollowDownloads));
  // A negative target means the view stays where it is.
  if (target < 0)
    return;
  // Rows inserted by this refresh reach the scroll range only at the view's
  // next layout; lay out now so the target can be scrolled to.
  list_view_->doItemsLayout();
  // The target row is put at the top of the view, located through its number column.
  list_view_->scrollTo(list_model_->index(target, kColumnNumber), QAbstractItemView::PositionAtTop);
}

}  // namespace pelmora
