// The main window: four pages on the left edge (视频解析, 下载管理, 订阅,
// 程序设置), every control named after its control name and bound to the
// Form, the download list over the DownloadList, the status line as the
// title, the list's pop-up menu, the tray icon and the program's end. The
// window's place and the list's column widths are kept in the settings file
// from one run to the next; links dropped on the window or pasted into the
// list are added as the download box adds them.
// Handlers call the core; the window holds no logic of its own beyond
// placing widgets. Create, use and destroy on the UI thread.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>

#include "app/app_context.h"
#include "app/auto_sync.h"
#include "app/list_follow.h"
#include "ui/about_links.h"
#include "ui/platform.h"
#include "widgets/window_procedures.h"

class QTabWidget;

namespace pelmora {

class DownloadTableModel;
class FormBinder;
class ListColumns;
class QtPoster;
class SubscriptionsPage;
class TrayIcon;

inline constexpr int kWindowWidth = 785;
inline constexpr int kWindowHeight = 545;
inline constexpr int kListRefreshMs = 100;
inline constexpr int kTickMs = 1000;

struct MainWindowOptions {
  WindowProcedures procedures;
  // The last step of exit_program; QCoreApplication::exit(0) when empty.
  std::function<void()> end_process;
  // Tests pretend a desktop without a notification area.
  bool tray_disabled = false;
  // Tests make the 自动同步 timer's minutes short.
  AutoSyncOptions auto_sync;
};

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  MainWindow(AppContext& ctx, Platform& platform, TrayIcon& tray, MainWindowOptions options,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // The creation steps in order: version caption, pages, tray icon, "下载",
  // the settings file, the danmaku sizes, "头像", then the timers.
  void start_up();

  // Saves the settings, removes the tray icon, ends the process; once.
  void exit_program();

  // Brings the window back from the tray or the task bar, in front.
  void show_from_tray();

  // Builds the list menu for a row (replacing the previous one) and returns
  // it; the caller pops it up.
  QMenu* build_list_menu(int row);
  // Runs a list menu item on the row the menu was built for.
  void run_list_menu_item(std::string_view item);

  QTabWidget* main_tabs() const { return main_tabs_; }
  QTableView* download_view() const { return list_view_; }
  DownloadTableModel* download_model() const { return list_model_; }
  FormBinder* binder() const { return binder_.get(); }
  SubscriptionsPage* subscriptions_page() const { return subscriptions_page_; }
  bool tray_available() const;

  // Applies pending list changes and form changes from worker threads now.
  void refresh_now();

  // Adds every link in `text` (see app/links_in_text.h) as the download box
  // adds its content, and brings the list's page to the front; a text
  // without a link goes to the box's procedure whole, which says so.
  void add_links_from_text(const std::string& text);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void build_pages();
  QWidget* build_parse_page();
  QWidget* build_download_page();
  QWidget* build_subscriptions_page();
  QWidget* build_settings_page();
  QWidget* build_settings_download_page();
  QWidget* build_settings_danmaku_page();
  QWidget* build_settings_emby_page();
  QWidget* build_help_page();
  QWidget* build_about_page();
  void connect_handlers();
  void on_button(const QString& name, std::function<void()> handler);
  void not_ready();
  void show_title();
  void open_list_menu_at(const QPoint& position);
  // The kept place and column widths, put on the screens present now.
  void restore_layout();
  void save_layout() const;
  // After each list refresh: keeps the running transfers in sight.
  void follow_transfers();

  AppContext& ctx_;
  Platform& platform_;
  TrayIcon& tray_;
  MainWindowOptions options_;
  AboutLinks about_links_;
  std::shared_ptr<QtPoster> poster_;
  std::unique_ptr<FormBinder> binder_;
  QTabWidget* main_tabs_ = nullptr;
  QTableView* list_view_ = nullptr;
  DownloadTableModel* list_model_ = nullptr;
  ListColumns* list_columns_ = nullptr;
  SubscriptionsPage* subscriptions_page_ = nullptr;
  ListFollow list_follow_;
  QPointer<QMenu> list_menu_;
  int menu_row_ = -1;
  QTimer tick_timer_;
  bool exiting_ = false;
  bool shown_ = false;  // a window never shown has no place worth keeping
};

}  // namespace pelmora
