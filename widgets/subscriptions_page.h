// The 订阅 page: the subscriptions of 配置/订阅.json with each one's last
// round (time, counts, the listing's error), a link and a name box with
// "添加", "删除" of the selected row, "立即同步", and 自动同步 with its
// interval in minutes (form controls, kept in the settings file). The list
// is edited as pelmora-cli subscribe/unsubscribe edit it; rounds run on the
// context's job runner (app/sync_job.h) and the table is read again when
// one ends, through a QtPoster. Create, use and destroy on the UI thread.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/auto_sync.h"
#include "app/sync_job.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace pelmora {

class QtPoster;

// Object names of the page's own widgets (no controls of the form: the list
// lives in its own file).
inline constexpr const char* kSubscriptionTable = "订阅_列表";
inline constexpr const char* kSubscriptionLink = "订阅_链接";
inline constexpr const char* kSubscriptionName = "订阅_名称";
inline constexpr const char* kSubscriptionMessage = "订阅_提示";
inline constexpr const char* kSubscribeButton = "按钮_添加订阅";
inline constexpr const char* kUnsubscribeButton = "按钮_删除订阅";
inline constexpr const char* kSyncNowButton = "按钮_立即同步";

// The table's columns, left to right.
enum SubscriptionColumn {
  kSubscriptionColumnName,
  kSubscriptionColumnLink,
  kSubscriptionColumnTime,
  kSubscriptionColumnListed,
  kSubscriptionColumnFresh,
  kSubscriptionColumnAdded,
  kSubscriptionColumnFailed,
  kSubscriptionColumnError,
  kSubscriptionColumnCount
};

class SubscriptionsPage : public QWidget {
  Q_OBJECT

 public:
  explicit SubscriptionsPage(AppContext& ctx, AutoSyncOptions auto_options = {},
                             QWidget* parent = nullptr);
  ~SubscriptionsPage() override;

  // Reads the list and the last rounds again.
  void refresh();
  // From now on 选择框_自动同步 and 编辑框_同步间隔 rule the timer (the
  // window calls it once the settings are read, and only when it has a
  // dispatcher to download what the rounds add).
  void start_auto_sync();
  // The form's 自动同步 setting changed: applied once started.
  void apply_auto_sync();

  SyncJob& sync_job() { return sync_job_; }
  const AutoSync& auto_sync() const { return auto_sync_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void add_clicked();
  void remove_clicked();
  void sync_clicked();
  void round_ended(const std::string& words);
  void show_message(const std::string& words);

  AppContext& ctx_;
  std::shared_ptr<QtPoster> poster_;
  SyncJob sync_job_;
  AutoSync auto_sync_;
  bool auto_started_ = false;
  QTableWidget* table_ = nullptr;
  QLineEdit* link_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* sync_now_ = nullptr;
};

}  // namespace pelmora
