// The pages of the main window: which control sits where, with its caption
// and label. Behaviour is wired in main_window.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/window_lifecycle.h"
#include "service/stream_quality.h"
#include "ui/control_names.h"
#include "widgets/account_page.h"
#include "widgets/download_table_model.h"
#include "widgets/list_columns.h"
#include "widgets/main_window.h"
#include "widgets/picture_box.h"
#include "widgets/progress_delegate.h"
#include "widgets/qt_poster.h"
#include "widgets/side_tab_bar.h"
#include "widgets/subscriptions_page.h"
#include "widgets/window_style.h"
#include "ui/steppers.h"
#include "ui/window_controls.h"

namespace pelmora {

namespace {

// Size of each caption cell on the main side tab bar, passed to SideTabWidget in build_pages.
constexpr int kSideTabWidth = 120;
constexpr int kSideTabHeight = 46;
// Fixed size of every stepper number box; stepper_box places the arrow buttons from these numbers,
// so changing one moves the arrows too.
constexpr int kStepperBoxWidth = 74;
constexpr int kStepperBoxHeight = 26;
// Width of each arrow button, also reserved as the box's right text margin so typed digits never
// run under the arrows.
constexpr int kArrowWidth = 17;

// Help text under the help page's heading; its newlines and leading spaces are shown as written.
constexpr const char* kUsageText =
    "1. 单个视频：BV号或视频页链接\n"
    "    例: BV1ty4y1g7KG\n"
    "    例: https://www.bilibili.com/video/BV1ty4y1g7KG\n"
    "2. UP主视频列表的一页（每页30个视频）\n"
    "    例: https://space.bilibili.com/546195/video?tid=0&page=2&keyword=&order=pubdate\n"
    "3. UP主的全部视频\n"
    "    例: https://space.bilibili.com/546195\n"
    "4. 收藏夹\n"
    "    例: https://space.bilibili.com/546195/favlist?fid=1348655661&ftype=create\n\n"
    "所解析的下载链接官方限速3M/S,此解析不支持登陆账号下载4K片源，默认下载1080P片源。";

constexpr const char* kDisclaimerText =
    "1. 本程序只解析视频的公开地址，不在任何服务器上保存任何内容。\n"
    "2. 本程序不对视频做任何转码或修改，下载的就是网站提供的文件。\n"
    "3. 视频内容及其权利属于各自的UP主和权利人。\n"
    "4. 下载的内容仅供个人学习交流使用，请在24小时内删除。\n"
    "5. 因视频内容的权利问题产生的任何纠纷，本程序及作者不承担任何责任。";

// Field order of a danmaku style line, shown in grey under the style editor as a reference.
constexpr const char* kStyleFieldsText =
    "Style:风格名称, 字体名称, 字体大小, 主题颜色,次要颜色, 边框颜色, 阴影颜色,粗体, 斜体,"
    "下划线, 删除线, 横向缩放, 纵向缩放, 字间距, 旋转, 边框样式, 边框宽度, 阴影距离, "
    "对齐方式,字幕距左边, 字幕距右边, 字幕高度, 编码";

constexpr std::string_view kAllFactsAsGenresTip =
    "勾选：日期、分辨率、aid、cid、地址、分P名和UP主也写成tvshow.nfo的类别（genre）\n"
    "不勾选：类别只有分区和视频标签，其余信息写成标签（tag），仍可搜索；\n"
    "媒体库的“类型”页不会被每个视频各自的信息塞满";

// Sets the Qt object name and returns the same pointer with its own type, so creation, naming and
// further setup chain in one expression; other code finds controls by these names, as
// save_page_screenshots does with findChild.
template <typename W>
W* named(W* widget, std::string_view name) {
  widget->setObjectName(to_qstring(name));
  return widget;
}

QLineEdit* line_edit(std::string_view name) {
  return named(new QLineEdit, name);
}

// A plain text editor of fixed height; the danmaku page uses 120 for blocked words and 60 for the
// style line.
QPlainTextEdit* text_edit(std::string_view name, int height) {
  auto* edit = named(new QPlainTextEdit, name);
  edit->setFixedHeight(height);
  return edit;
}

QPushButton* button(std::string_view name, const char* caption) {
  auto* push = named(new QPushButton(QString::fromUtf8(caption)), name);
  push->setMinimumWidth(76);
  return push;
}

QLabel* caption(const char* text) {
  return new QLabel(QString::fromUtf8(text));
}

// A bold 15-point label; the object name is set only when one is given.
QLabel* heading(const char* text, std::string_view name = {}) {
  auto* label = new QLabel(QString::fromUtf8(text));
  if (!name.empty())
    label->setObjectName(to_qstring(name));
  label->setFont(program_font(15, true));
  return label;
}

// A word-wrapping label whose text the user can select with the mouse, for example to copy it.
QLabel* note(std::string_view name, const char* text) {
  auto* label = named(new QLabel(QString::fromUtf8(text)), name);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// A number box with its two small arrow buttons inside, at its right edge.
QLineEdit* stepper_box(const Stepper& stepper) {
  auto* box = line_edit(stepper.box);
  box->setFixedSize(kStepperBoxWidth, kStepperBoxHeight);
  box->setTextMargins(0, 0, kArrowWidth, 0);
  // Arrow height is half the box minus its 1-pixel top and bottom edges: (26 - 2) / 2 = 12, so the
  // up arrow covers y 1..12 and the down arrow y 13..24.
  const int half = (kStepperBoxHeight - 2) / 2;
  const struct {
    std::string_view name;
    Qt::ArrowType arrow;
    int top;
  } arrows[] = {{stepper.up_button, Qt::UpArrow, 1},
                {stepper.down_button, Qt::DownArrow, 1 + half}};
  for (const auto& a : arrows) {
    // Each arrow is a child of the box, so it is owned, moved and hidden with it, and is named
    // after its Stepper entry.
    auto* arrow = named(new QToolButton(box), a.name);
    arrow->setArrowType(a.arrow);
    arrow->setAutoRaise(true);
    // The arrow cursor replaces the text cursor inherited from the line edit, and NoFocus keeps
    // the caret in the box when an arrow is clicked.
    arrow->setCursor(Qt::ArrowCursor);
    arrow->setFocusPolicy(Qt::NoFocus);
    // x = 74 - 17 - 1 = 56, so the arrow spans 56..72 and leaves the box's 1-pixel right edge
    // visible.
    arrow->setGeometry(kStepperBoxWidth - kArrowWidth - 1, a.top, kArrowWidth, half);
  }
  return box;
}

// Finds the Stepper whose box name matches; an unknown name falls back to the first entry of
// steppers() instead of failing.
const Stepper& stepper_of(std::string_view box) {
  for (const Stepper& stepper : steppers()) {
    if (stepper.box == box)
      return stepper;
  }
  return steppers().front();
}

// Lays the widgets out left to right, and stretch_last adds a trailing stretch that pushes them
// left. Callers that want the first widget to take the spare width call setStretch(0, 1) on the
// result.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretch_last = false) {
  auto* layout = new QHBoxLayout;
  for (QWidget* widget : widgets) layout->addWidget(widget);
  if (stretch_last)
    layout->addStretch(1);
  return layout;
}

// 画质 (the best quality to download, 最高: the best the account may watch)
// and 编码 (which codec first when a quality comes in several; editable).
QHBoxLayout* stream_choice_row() {
  // Item 0 is kNoCeilingText, followed by the qualities from highest to lowest.
  auto* quality = named(new QComboBox, ctl::kQualityCeiling);
  quality->addItem(to_qstring(kNoCeilingText));
  for (const char* text :
       {"8K", "杜比视界", "HDR", "4K", "1080P60", "1080P高码率", "1080P", "720P", "480P", "360P"})
    quality->addItem(QString::fromUtf8(text));
  auto* codecs = named(new QComboBox, ctl::kCodecOrder);
  // Editable, so an order other than the four presets can be typed as comma-separated codec names.
  codecs->setEditable(true);
  for (const char* order : {"AVC,HEVC,AV1", "HEVC,AVC,AV1", "HEVC,AV1,AVC", "AV1,HEVC,AVC"})
    codecs->addItem(QString::fromUtf8(order));
  codecs->setToolTip(
      QStringLiteral("同一画质有多种编码时依次选用；AVC兼容性最好，HEVC、AV1文件更小"));
  auto* line = new QHBoxLayout;
  line->addWidget(quality);
  line->addSpacing(12);
  line->addWidget(caption("编码:"));
  line->addWidget(codecs);
  line->addStretch(1);
  return line;
}

}  // namespace

// Builds the whole window as a zero-margin vertical layout that holds the side tab widget and its
// four pages. The order of the addTab calls fixes indexes 0 to 3, which save_page_screenshots
// relies on, with settings at 3.
void MainWindow::build_pages() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The captions stand on the left edge; the pages start 120 pixels in.
  main_tabs_ = named(new SideTabWidget(QSize(kSideTabWidth, kSideTabHeight)), ctl::kMainTabs);
  main_tabs_->tabBar()->setFont(program_font(14, true));
  main_tabs_->addTab(build_parse_page(), QStringLiteral("视频解析"));
  main_tabs_->addTab(build_download_page(), QStringLiteral("下载管理"));
  main_tabs_->addTab(build_subscriptions_page(), QStringLiteral("订阅"));
  main_tabs_->addTab(build_settings_page(), QStringLiteral("程序设置"));
  layout->addWidget(main_tabs_);
}

QWidget* MainWindow::build_parse_page() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  auto* link = line_edit(ctl::kParseLink);
  link->setPlaceholderText(QStringLiteral("BV号或视频链接"));
  // The two buttons keep their size while setStretch(0, 1) gives the link field all the spare
  // width.
  auto* top = row({link, button(ctl::kParseButton, "解析"), button(ctl::kDownloadButton, "下载")});
  top->setStretch(0, 1);
  layout->addLayout(top);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(5);
  // Adds a right-aligned caption in column c and its line edit in column c + 1, spanning span
  // columns. The grid has four columns, caption, field, caption, field, so span 3 makes a field
  // run from column 1 to the right edge.
  const auto field = [&](int r, int c, const char* label, std::string_view name, int span = 1) {
    auto* text = caption(label);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(text, r, c);
    grid->addWidget(line_edit(name), r, c + 1, 1, span);
  };
  field(0, 0, "视频标题:", ctl::kVideoTitle, 3);
  field(1, 0, "UP名:", ctl::kUploaderName);
  field(1, 2, "UPID:", ctl::kUploaderId);
  field(2, 0, "视频分区:", ctl::kVideoPartition);
  field(2, 2, "视频数:", ctl::kVideoCount);
  field(3, 0, "发布日期:", ctl::kPublishTime);
  field(3, 2, "分辨率:", ctl::kResolution);
  field(4, 0, "视频类型:", ctl::kVideoType);
  field(4, 2, "AID:", ctl::kAid);
  field(5, 0, "CID:", ctl::kCid, 3);
  field(6, 0, "下载地址:", ctl::kDownloadAddress, 3);
  field(7, 0, "弹幕地址:", ctl::kDanmakuAddress, 3);
  auto* description_label = caption("视频描述:");
  description_label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  // The description caption aligns to the top because its editor is several lines tall.
  grid->addWidget(description_label, 8, 0);
  auto* description = named(new QPlainTextEdit, ctl::kVideoDescription);
  grid->addWidget(description, 8, 1, 1, 3);
  // Row 8 takes the spare height, and columns 1 and 3 split the spare width equally, so paired
  // fields stay the same width.
  grid->setRowStretch(8, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);

  auto* pictures = new QVBoxLayout;
  auto* cover = named(new PictureBox, ctl::kCoverPicture);
  // Both pictures have fixed sizes, so the grid beside them receives all the width the window
  // gains.
  cover->setFixedSize(208, 130);
  cover->setToolTip(QStringLiteral("视频封面"));
  auto* avatar = named(new PictureBox, ctl::kAvatarPicture);
  avatar->setFixedSize(84, 84);
  avatar->setToolTip(QStringLiteral("UP主头像"));
  pictures->addWidget(cover);
  pictures->addWidget(avatar, 0, Qt::AlignHCenter);
  pictures->addStretch(1);

  auto* info = new QHBoxLayout;
  info->addLayout(grid, 1);
  info->addLayout(pictures);
  // Stretch 1 gives the information area the page's spare height, leaving the link row and the
  // statistics strip at their natural height.
  layout->addLayout(info, 1);

  auto* strip = named(new QFrame, ctl::kStatsStrip);
  strip->setFrameShape(QFrame::StyledPanel);
  auto* stats = new QHBoxLayout(strip);
  stats->setContentsMargins(6, 2, 6, 2);
  // Six counters, each an image button with a caption followed by its count label; the buttons are
  // named with the literal strings here and the labels with control names.
  const struct {
    const char* button;
    const char* caption;
    std::string_view label;
  } counts[] = {
      {"超级按钮_点赞", "点赞", ctl::kLikeCount},  {"超级按钮_收藏", "收藏", ctl::kFavouriteCount},
      {"超级按钮_投币", "投币", ctl::kCoinCount},  {"超级按钮_分享", "分享", ctl::kShareCount},
      {"超级按钮_评论", "评论", ctl::kReplyCount}, {"超级按钮_弹幕", "弹幕", ctl::kDanmakuCount},
  };
  for (const auto& c : counts) {
    auto* image_button = named(new QToolButton, c.button);
    image_button->setText(QString::fromUtf8(c.caption));
    image_button->setAutoRaise(true);
    // The label starts with a placeholder count, and its 46-pixel minimum width keeps the strip
    // from shifting between short and long numbers.
    auto* count = named(new QLabel(QStringLiteral("99999")), c.label);
    count->setMinimumWidth(46);
    stats->addWidget(image_button);
    stats->addWidget(count);
  }
  layout->addWidget(strip);
  return page;
}

QWidget* MainWindow::build_download_page() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* link = line_edit(ctl::kParseLink2);
  link->setPlaceholderText(QStringLiteral("视频、UP主空间或收藏夹链接"));
  auto* download = button(ctl::kDownloadButton2, "下载");
  auto* clear = button(ctl::kClearButton, "清空");
  auto* follow = named(new QCheckBox(QStringLiteral("跟随下载")), ctl::kFollowDownloads);
  follow->setToolTip(to_qstring(kFollowDownloadsTip));
  auto* top = row({link, download, clear, follow});
  top->setStretch(0, 1);
  layout->addLayout(top);

  list_view_ = named(new QTableView, ctl::kDownloadList);
  // The model reads ctx_.download_list and is parented to the window, which deletes it; the header
  // and cell fonts go to the model rather than the view.
  list_model_ = new DownloadTableModel(ctx_.download_list, this);
  list_model_->set_fonts(program_font(kDownloadHeaderFontSize, true),
                         program_font(kDownloadCellFontSize));
  list_view_->setModel(list_model_);
  list_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_view_->setWordWrap(false);
  // With a custom policy the view emits customContextMenuRequested instead of showing a default
  // menu.
  list_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The vertical header is hidden but still sets the row heights below.
  list_view_->verticalHeader()->hide();
  // Fixed row heights let the view place thousands of rows without measuring them.
  list_view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Lowering the minimum to 1 stops kDownloadRowHeight from being raised to the style's minimum
  // section size.
  list_view_->verticalHeader()->setMinimumSectionSize(1);
  list_view_->verticalHeader()->setDefaultSectionSize(kDownloadRowHeight);
  list_view_->horizontalHeader()->setHighlightSections(false);
  // Only the downloaded column gets the progress delegate, which is parented to the view and
  // deleted with it.
  list_view_->setItemDelegateForColumn(kColumnDownloaded, new ProgressDelegate(list_view_));
  list_columns_ = new ListColumns(list_view_);
  layout->addWidget(list_view_, 1);
  return page;
}

QWidget* MainWindow::build_subscriptions_page() {
  // A pointer is kept in subscriptions_page_; addTab makes the tab widget its parent.
  subscriptions_page_ = new SubscriptionsPage(ctx_, options_.auto_sync);
  return subscriptions_page_;
}

QWidget* MainWindow::build_settings_page() {
  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  // With zero outer margins, the named background frame fills the whole page.
  outer->setContentsMargins(0, 0, 0, 0);
  auto* background = named(new QFrame, ctl::kSettingsBackground);
  outer->addWidget(background);
  auto* layout = new QVBoxLayout(background);
  // save_page_screenshots captures the first five of these tabs by index, so inserting a tab
  // before them changes which file each page is saved to.
  auto* tabs = named(new QTabWidget, ctl::kSettingsTabs);
  tabs->addTab(build_settings_download_page(), QStringLiteral("下载"));
  tabs->addTab(build_settings_danmaku_page(), QStringLiteral("弹幕"));
  tabs->addTab(build_settings_emby_page(), QStringLiteral("emby"));
  tabs->addTab(build_help_page(), QStringLiteral("说明"));
  tabs->addTab(build_about_page(), QStringLiteral("关于"));
  tabs->addTab(new AccountPage(ctx_), QStringLiteral("账号"));
  layout->addWidget(tabs, 1);
  // The save button sits below the tab widget, so it stays visible whichever settings tab is
  // shown.
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(button(ctl::kSaveSettingsButton, "保存配置"));
  layout->addLayout(bottom);
  return page;
}

QWidget* MainWindow::build_settings_download_page() {
  auto* page = new QWidget;
  // Three columns hold a caption, a field and an optional button; column 1 takes the spare width
  // and row 5 the spare height, which keeps the rows packed at the top.
  auto* grid = new QGridLayout(page);
  grid->setVerticalSpacing(10);
  grid->addWidget(caption("默认下载目录:"), 0, 0);
  grid->addWidget(line_edit(ctl::kSavePath), 0, 1);
  grid->addWidget(button(ctl::kChangeFolderButton, "更改目录"), 0, 2);
  grid->addWidget(caption("下载线程数:"), 1, 0);
  // AlignLeft keeps the fixed-size stepper box at the left of its cell instead of centred in the
  // stretched column.
  grid->addWidget(stepper_box(stepper_of(ctl::kMaxThreads)), 1, 1, Qt::AlignLeft);
  grid->addWidget(caption("画质:"), 2, 0);
  // The quality row spans both the field column and the button column.
  grid->addLayout(stream_choice_row(), 2, 1, 1, 2);

  auto* line = named(new QFrame, ctl::kSeparatorLine);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  grid->addWidget(line, 3, 0, 1, 3);

  auto* checks = new QGridLayout;
  // Each check box with its object name, caption and cell in the inner two-column grid.
  const struct {
    std::string_view name;
    const char* caption;
    int r, c;
  } boxes[] = {{ctl::kGroupByType, "按类型分组", 0, 0},
               {ctl::kGroupByCreator, "按演员分组", 0, 1},
               {ctl::kWatchClipboard, "监控剪辑版", 1, 0},
               {ctl::kMinimiseToTray, "最小化到托盘", 1, 1},
               {ctl::kAllFactsAsGenres, "全部信息作类别", 2, 0}};
  for (const auto& b : boxes) {
    auto* box = named(new QCheckBox(QString::fromUtf8(b.caption)), b.name);
    // Tooltips are matched by object name, so only the tray and all-facts check boxes get one.
    if (b.name == ctl::kMinimiseToTray)
      box->setToolTip(to_qstring(kMinimiseToTrayTip));
    if (b.name == ctl::kAllFactsAsGenres)
      box->setToolTip(to_qstring(kAllFactsAsGenresTip));
    checks->addWidget(box, b.r, b.c);
  }
  grid->addLayout(checks, 4, 0, 1, 3);
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

QWidget* MainWindow::build_settings_danmaku_page() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setSpacing(4);
  layout->addWidget(note(ctl::kBlockedWordsLabel, "屏蔽弹幕（关键词之间用英文逗号“,”分隔）:"));
  layout->addWidget(text_edit(ctl::kBlockedWords, 120));
  layout->addWidget(
      note(ctl::kStyleLabel, "弹幕样式:（样式中的“大小参数”几个字请勿修改；0为关闭，1为开启）"));
  layout->addWidget(text_edit(ctl::kDanmakuStyle, 60));
  auto* fields = note(ctl::kStyleFieldsLabel, kStyleFieldsText);
  // The grey colour sets the field list apart from the editable text above it.
  fields->setStyleSheet(QStringLiteral("color: #606060;"));
  layout->addWidget(fields);

  auto* sizes = new QHBoxLayout;
  sizes->addWidget(caption("滚动弹幕大小:"));
  sizes->addWidget(stepper_box(stepper_of(ctl::kScrollSize)));
  sizes->addSpacing(12);
  sizes->addWidget(caption("固定弹幕大小:"));
  sizes->addWidget(stepper_box(stepper_of(ctl::kFixedSize)));
  sizes->addStretch(1);
  // The stretch before them pushes the refresh and reset buttons to the right end of the row.
  sizes->addWidget(button(ctl::kRefreshDanmakuButton, "刷新弹幕"));
  sizes->addWidget(button(ctl::kResetStyleButton, "初始化"));
  layout->addLayout(sizes);
  layout->addStretch(1);
  return page;
}

QWidget* MainWindow::build_settings_emby_page() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setVerticalSpacing(10);
  grid->addWidget(caption("emby_url:"), 0, 0);
  grid->addWidget(line_edit(ctl::kEmbyUrl), 0, 1);
  grid->addWidget(button(ctl::kVisitEmbyButton, "访问emby"), 0, 2);

  grid->addWidget(caption("emby_api:"), 1, 0);
  // The key is a secret: masked unless the user asks to see it.
  auto* key = line_edit(ctl::kEmbyApiKey);
  // Password echo masks the key, and the reveal button's toggled signal switches between masked
  // and plain.
  key->setEchoMode(QLineEdit::Password);
  auto* reveal = new QToolButton;
  // Named with a literal string, not a control-name constant.
  reveal->setObjectName(QStringLiteral("显示密钥"));
  reveal->setText(QStringLiteral("显示"));
  reveal->setCheckable(true);
  reveal->setToolTip(QStringLiteral("显示或隐藏API密钥"));
  // The connection's context is key, so it is dropped when the key field is destroyed; the caption
  // always names the action of the next click.
  connect(reveal, &QToolButton::toggled, key, [key, reveal](bool on) {
    key->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    reveal->setText(on ? QStringLiteral("隐藏") : QStringLiteral("显示"));
  });
  auto* key_row = row({key, reveal});
  key_row->setStretch(0, 1);
  key_row->setSpacing(2);
  grid->addLayout(key_row, 1, 1);
  grid->addWidget(button(ctl::kUploadAvatarsButton, "上传头像"), 1, 2);
  // Row 2 takes the spare height so both rows stay at the top.
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

QWidget* MainWindow::build_help_page() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(heading("可解析链接类型"));
  layout->addWidget(note(ctl::kUsageLabel, kUsageText));
  layout->addStretch(1);
  return page;
}

QWidget* MainWindow::build_about_page() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setSpacing(6);
  layout->addWidget(heading("关于Pelmora"));
  auto* version = named(new QLabel, ctl::kCurrentVersion);
  auto* version_row = row({version, button(ctl::kFeedbackButton, "意见反馈")});
  version_row->setStretch(0, 1);
  layout->addLayout(version_row);
  // Starts with empty text. NoTextInteraction replaces the mouse selection that note() enables, so
  // a click is not taken as the start of a selection; the pointing cursor and blue colour make the
  // label look clickable.
  auto* update = note(ctl::kUpdateLabel, "");
  update->setTextInteractionFlags(Qt::NoTextInteraction);
  update->setCursor(Qt::PointingHandCursor);
  update->setStyleSheet(QStringLiteral("color: #1a5fb4;"));
  update->setToolTip(QStringLiteral("点击复制密码并打开更新页面"));
  // The window filters this label's events, so its clicks reach MainWindow::eventFilter before the
  // label handles them.
  update->installEventFilter(this);
  auto* update_row = row({update, button(ctl::kCheckUpdateButton, "检查更新")});
  update_row->setStretch(0, 1);
  layout->addLayout(update_row);
  // Unlike the other headings, this one is named, so it can be found by object name.
  layout->addWidget(heading("免责申明", ctl::kDisclaimerHeading));
  layout->addWidget(note(ctl::kDisclaimerLabel, kDisclaimerText));
  layout->addStretch(1);
  return page;
}

}  // namespace pelmora
