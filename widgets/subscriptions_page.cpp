/*
 * Builds the subscriptions page: a link and name row, a table of subscriptions with each one's
 * last round, and below it remove, sync-now and automatic-sync controls above a message line. The
 * table is always rebuilt by refresh(), which runs at construction, on every show, after an add or
 * a removal, and when a round ends. The button handlers call subscribe, unsubscribe or the SyncJob
 * and show the message they return. A finished round reaches the page through the QtPoster as the
 * text for round_ended. The timer follows the settings only after start_auto_sync() has been
 * called.
 */
#include "widgets/subscriptions_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/subscription_edits.h"
#include "ui/control_names.h"
#include "ui/download_list.h"
#include "widgets/qt_poster.h"
#include "widgets/window_style.h"
#include "web/date_time_format.h"

namespace pelmora {

namespace {

constexpr const char* kNeverSyncedText = "从未同步";
constexpr int kIntervalBoxWidth = 60;

template <typename W>
W* named(W* widget, const char* name) {
  widget->setObjectName(QString::fromUtf8(name));
  return widget;
}

// Cells are selectable but not editable. Counts are right-aligned, and only text cells carry a
// tooltip.
QTableWidgetItem* cell(const QString& text, bool number = false) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  if (number)
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  else
    item->setToolTip(text);  // links and errors are often cut short
  return item;
}

}  // namespace

// auto_sync_ is declared after sync_job_, so the job already exists when the timer's callback is
// built. That callback starts a round only when none is running.
SubscriptionsPage::SubscriptionsPage(AppContext& ctx, AutoSyncOptions auto_options, QWidget* parent)
    : QWidget(parent),
      ctx_(ctx),
      poster_(std::make_shared<QtPoster>(this)),
      sync_job_(ctx),
      auto_sync_([this] { sync_job_.start_unless_running(); }, auto_options) {
  auto* layout = new QVBoxLayout(this);

  link_ = named(new QLineEdit, kSubscriptionLink);
  link_->setPlaceholderText(QStringLiteral("收藏夹、UP主空间、合集、列表或稍后再看的链接"));
  name_ = named(new QLineEdit, kSubscriptionName);
  name_->setPlaceholderText(QStringLiteral("名称（可不填）"));
  name_->setFixedWidth(140);
  auto* add = named(new QPushButton(QStringLiteral("添加")), kSubscribeButton);
  auto* top = new QHBoxLayout;
  top->addWidget(link_, 1);
  top->addWidget(name_);
  top->addWidget(add);
  layout->addLayout(top);

  table_ = named(new QTableWidget(0, kSubscriptionColumnCount), kSubscriptionTable);
  table_->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("链接"),
                                     QStringLiteral("上次同步"), QStringLiteral("列出"),
                                     QStringLiteral("新增"), QStringLiteral("添加"),
                                     QStringLiteral("失败"), QStringLiteral("错误")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  // Drawn like the download list.
  table_->setFont(program_font(kDownloadCellFontSize));
  table_->horizontalHeader()->setFont(program_font(kDownloadHeaderFontSize, true));
  table_->horizontalHeader()->setHighlightSections(false);
  // The counts take what they need; the link and the error share the rest.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // After the resize-to-contents default, these two columns are switched to stretch, so they take
  // whatever width the other columns leave.
  for (int column : {kSubscriptionColumnLink, kSubscriptionColumnError})
    table_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
  layout->addWidget(table_, 1);

  auto* remove = named(new QPushButton(QStringLiteral("删除")), kUnsubscribeButton);
  remove->setToolTip(QStringLiteral("删除所选订阅；已下载的视频留在媒体库中"));
  sync_now_ = named(new QPushButton(QStringLiteral("立即同步")), kSyncNowButton);
  auto* automatic = named(new QCheckBox(QStringLiteral("自动同步，每")), ctl::kAutoSync);
  auto* interval = named(new QLineEdit, ctl::kSyncInterval);
  interval->setValidator(
      new QIntValidator(kMinSyncIntervalMinutes, kMaxSyncIntervalMinutes, interval));
  interval->setFixedWidth(kIntervalBoxWidth);
  interval->setToolTip(QStringLiteral("两轮同步之间的分钟数（1到1440）"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(remove);
  bottom->addWidget(sync_now_);
  bottom->addStretch(1);
  bottom->addWidget(automatic);
  bottom->addWidget(interval);
  bottom->addWidget(new QLabel(QStringLiteral("分钟")));
  layout->addLayout(bottom);

  message_ = named(new QLabel, kSubscriptionMessage);
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(message_);

  connect(add, &QPushButton::clicked, this, &SubscriptionsPage::add_clicked);
  connect(link_, &QLineEdit::returnPressed, this, &SubscriptionsPage::add_clicked);
  connect(remove, &QPushButton::clicked, this, &SubscriptionsPage::remove_clicked);
  connect(sync_now_, &QPushButton::clicked, this, &SubscriptionsPage::sync_clicked);

  // The observer holds its own reference to the poster. Only the text made by sync_end_text is
  // carried into the posted call, and round_ended shows it.
  std::shared_ptr<QtPoster> poster = poster_;
  sync_job_.set_end_observer([poster, this](const SyncRoundResult& result) {
    poster->post([this, words = sync_end_text(result)] { round_ended(words); });
  });
  refresh();
}

// The posted lambdas capture this. The poster is closed here, before the page's members are
// destroyed.
SubscriptionsPage::~SubscriptionsPage() {
  poster_->close();
}

void SubscriptionsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Another program (pelmora-cli) may have changed the list or run a round.
  refresh();
}

// A read error is shown, but the table is still refilled from whatever lines were read, which may
// be none.
void SubscriptionsPage::refresh() {
  const SubscriptionLines read = read_subscription_lines(ctx_);
  if (!read.error.empty())
    show_message(read.error);
  // The selection is remembered by name before the rows change. For example, if "B" was selected
  // at row 2 and "A" above it was removed, "B" is found again at row 1 and made current. With
  // duplicate names, the last matching row wins.
  const QString selected =
      table_->currentRow() >= 0 && table_->item(table_->currentRow(), kSubscriptionColumnName)
          ? table_->item(table_->currentRow(), kSubscriptionColumnName)->text()
          : QString();
  table_->setRowCount(static_cast<int>(read.lines.size()));
  for (int row = 0; row < static_cast<int>(read.lines.size()); ++row) {
    const SubscriptionLine& line = read.lines[static_cast<std::size_t>(row)];
    const QString name = to_qstring(line.subscription.name);
    table_->setItem(row, kSubscriptionColumnName, cell(name));
    table_->setItem(row, kSubscriptionColumnLink, cell(to_qstring(line.subscription.link)));
    // Reads one count through a member pointer. For example, listed = 12 gives "12", and a
    // subscription with no last round shows "-".
    const auto count = [&line](int RoundRecord::*field) {
      return line.last ? QString::number((*line.last).*field) : QStringLiteral("-");
    };
    // The end time of the last round is shown in local time; a subscription with no round shows
    // kNeverSyncedText.
    table_->setItem(row, kSubscriptionColumnTime,
                    cell(line.last ? to_qstring(format_date_time(
                                         local_date_time(line.last->finished), "-", ":", 3))
                                   : QString::fromUtf8(kNeverSyncedText)));
    table_->setItem(row, kSubscriptionColumnListed, cell(count(&RoundRecord::listed), true));
    table_->setItem(row, kSubscriptionColumnFresh, cell(count(&RoundRecord::fresh), true));
    table_->setItem(row, kSubscriptionColumnAdded, cell(count(&RoundRecord::added), true));
    table_->setItem(row, kSubscriptionColumnFailed, cell(count(&RoundRecord::failed), true));
    table_->setItem(row, kSubscriptionColumnError,
                    cell(line.last ? to_qstring(line.last->error) : QString()));
    if (name == selected)
      table_->setCurrentCell(row, kSubscriptionColumnName);
  }
}

// An empty or whitespace-only link does nothing. The message is shown either way, but the boxes
// are cleared only when the list changed, so a refused link stays in place to be corrected.
void SubscriptionsPage::add_clicked() {
  const std::string link = to_text(link_->text().trimmed());
  if (link.empty())
    return;
  const SubscriptionEdit edit = subscribe(ctx_, link, to_text(name_->text().trimmed()));
  show_message(edit.message);
  if (!edit.changed)
    return;
  link_->clear();
  name_->clear();
  refresh();
}

// Without a selected row nothing happens. Otherwise the subscription is removed by the text of its
// name cell.
void SubscriptionsPage::remove_clicked() {
  const int row = table_->currentRow();
  QTableWidgetItem* item = row >= 0 ? table_->item(row, kSubscriptionColumnName) : nullptr;
  if (item == nullptr)
    return;
  const SubscriptionEdit edit = unsubscribe(ctx_, to_text(item->text()));
  show_message(edit.message);
  refresh();
}

// start() returns false while a round is already running, and the busy text is shown instead.
void SubscriptionsPage::sync_clicked() {
  if (sync_job_.start())
    show_message(std::string(kSyncRunningText));
  else
    show_message(std::string(kSyncBusyText));
}

void SubscriptionsPage::round_ended(const std::string& words) {
  show_message(words);
  refresh();
}

void SubscriptionsPage::show_message(const std::string& words) {
  message_->setText(to_qstring(words));
}

// Until this runs, apply_auto_sync ignores changes to the setting, so the timer cannot start
// before the window is ready.
void SubscriptionsPage::start_auto_sync() {
  auto_started_ = true;
  apply_auto_sync();
}

void SubscriptionsPage::apply_auto_sync() {
  if (auto_started_)
    auto_sync_.apply(auto_sync_setting(ctx_.settings.get().sync));
}

}  // namespace pelmora
