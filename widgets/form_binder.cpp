/*
 * Keeps named widgets and the Form in step both ways. The constructor walks the root and its
 * descendants, records in widgets_ each widget whose type and name prefix match, pushes the form's
 * value into it through apply, and connects its change signal to widget_changed, which writes the
 * widget's value back to the form. A form observer applies UI-thread changes at once; changes from
 * other threads are gathered in Shared's pending set under its mutex, with one flush posted to the
 * UI thread per batch. The destructor detaches the observer and marks Shared closed, so later
 * notifications are dropped.
 */
#include "widgets/form_binder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QThread>
#include <mutex>
#include <set>

#include "widgets/picture_box.h"
#include "widgets/qt_poster.h"

namespace pelmora {

namespace {

// 1 << 22 is 4,194,304 characters, far above QLineEdit's default limit of 32767, so long form
// texts reach a bound line edit whole.
constexpr int kLineEditMaxLength = 1 << 22;

// Program text keeps CR LF line breaks; Qt's text documents use LF.
std::string from_document(const QString& text) {
  // Each LF becomes CR LF: "a\nb" gives "a\r\nb". apply compares in this shape and widget_changed
  // stores it.
  QString crlf = text;
  crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  return to_text(crlf);
}

bool has_prefix(const std::string& name, std::string_view prefix) {
  // compare clamps the length to the name's size, so a name shorter than the prefix compares
  // unequal instead of throwing.
  return name.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// What the form's observer (any thread) shares with the binder (UI thread).
struct FormBinder::Shared {
  explicit Shared(QObject* context) : poster(context) {}
  // Guards pending, flush_posted and open.
  std::mutex mutex;
  // A set, so a control changed many times before the flush is applied once.
  std::set<std::string> pending;
  // True from posting a flush until flush runs; it limits each batch to a single post.
  bool flush_posted = false;
  // Cleared by the destructor; once false, observer calls drop their changes.
  bool open = true;
  // The binder's own thread, compared with the notifying thread to choose between applying now and
  // queuing.
  QThread* ui_thread = nullptr;
  FormBinder* binder = nullptr;
  QtPoster poster;
};

FormBinder::FormBinder(Form& form, QWidget* root, QObject* parent,
                       std::function<void(const std::string& name)> on_form_change)
    : QObject(parent), form_(form), shared_(std::make_shared<Shared>(this)) {
  // These two are set before the observer is installed, because the observer reads both.
  shared_->ui_thread = thread();
  shared_->binder = this;
  bind(root);
  // findChildren searches recursively, so nested widgets are bound too; widgets created later are
  // not.
  for (QWidget* child : root->findChildren<QWidget*>()) bind(child);

  // The observer holds only a weak pointer: once Shared is gone, a late notification finds nothing
  // to lock and returns.
  std::weak_ptr<Shared> weak = shared_;
  form_.set_observer(
      [weak, on_form_change = std::move(on_form_change)](const std::string& name, Form::Field) {
        std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
          return;
        // Runs on the notifying thread and before the open check, so it sees every change the
        // observer receives.
        if (on_form_change)
          on_form_change(name);
        if (QThread::currentThread() == shared->ui_thread) {
          // The binder is destroyed on this thread too, so `open` cannot change under us.
          bool open;
          {
            std::lock_guard lock(shared->mutex);
            open = shared->open;
          }
          // apply skips widgets that already show the value, so a change that came from
          // widget_changed does not echo back into its widget.
          if (open)
            shared->binder->apply(name);
          return;
        }
        std::lock_guard lock(shared->mutex);
        if (!shared->open)
          return;
        // Three worker writes to the same box before the UI thread runs leave one pending name and
        // one posted flush.
        shared->pending.insert(name);
        if (shared->flush_posted)
          return;
        shared->flush_posted = true;
        FormBinder* binder = shared->binder;
        // The flush runs later on the UI thread, using the binder pointer captured here.
        shared->poster.post([binder] { binder->flush(); });
      });
}

FormBinder::~FormBinder() {
  // Detaching first stops new notifications. Setting open under the mutex means an observer call
  // already holding the lock either finishes queuing first or finds the binder closed.
  form_.set_observer(nullptr);
  std::lock_guard lock(shared_->mutex);
  shared_->open = false;
  shared_->poster.close();
}

void FormBinder::set_change_handler(std::function<void(const std::string& name)> handler) {
  change_handler_ = std::move(handler);
}

QWidget* FormBinder::widget(const std::string& name) const {
  auto it = widgets_.find(name);
  return it == widgets_.end() ? nullptr : it->second.widget.data();
}

// The set is swapped out and flush_posted reset before applying. A worker change that arrives
// during the applies therefore posts a new flush rather than being lost.
void FormBinder::flush() {
  std::set<std::string> names;
  {
    std::lock_guard lock(shared_->mutex);
    names.swap(shared_->pending);
    shared_->flush_posted = false;
  }
  for (const std::string& name : names) apply(name);
}

void FormBinder::bind(QWidget* widget) {
  const std::string name = to_text(widget->objectName());
  // Unnamed widgets are skipped, and so are names already bound: when two widgets share a name,
  // only the first one bound is kept.
  if (name.empty() || widgets_.count(name) != 0)
    return;
  if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && has_prefix(name, "编辑框_")) {
    widgets_[name] = {edit, Kind::LineEdit};
    edit->setMaxLength(kLineEditMaxLength);
    // In every case the form's value is applied before the signal is connected, so this first
    // write does not reach widget_changed.
    apply(name);
    connect(edit, &QLineEdit::textChanged, this, [this, name] { widget_changed(name); });
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget);
             text && has_prefix(name, "编辑框_")) {
    widgets_[name] = {text, Kind::PlainText};
    apply(name);
    connect(text, &QPlainTextEdit::textChanged, this, [this, name] { widget_changed(name); });
  } else if (auto* box = qobject_cast<QCheckBox*>(widget); box && has_prefix(name, "选择框_")) {
    widgets_[name] = {box, Kind::CheckBox};
    apply(name);
    connect(box, &QCheckBox::toggled, this, [this, name] { widget_changed(name); });
  } else if (auto* combo = qobject_cast<QComboBox*>(widget);
             combo && (has_prefix(name, "组合框_") || has_prefix(name, "编辑框_"))) {
    widgets_[name] = {combo, Kind::Combo};
    apply(name);
    connect(combo, &QComboBox::currentTextChanged, this, [this, name] { widget_changed(name); });
  } else if (auto* tabs = qobject_cast<QTabWidget*>(widget); tabs && has_prefix(name, "选择夹")) {
    widgets_[name] = {tabs, Kind::Tabs};
    apply(name);
    connect(tabs, &QTabWidget::currentChanged, this, [this, name] { widget_changed(name); });
  } else if (auto* picture = qobject_cast<PictureBox*>(widget)) {
    widgets_[name] = {picture, Kind::Picture};
    apply(name);
  } else if (auto* label = qobject_cast<QLabel*>(widget); label && has_prefix(name, "标签_")) {
    widgets_[name] = {label, Kind::Label};
    // When the form has no text yet, the label's designed caption is copied into the form, so the
    // apply below keeps the caption instead of blanking it.
    if (form_.text(name).empty() && !label->text().isEmpty())
      form_.set_text(name, to_text(label->text()));
    apply(name);
  }
}

void FormBinder::apply(const std::string& name) {
  auto it = widgets_.find(name);
  // A null QPointer means the widget was destroyed; its entry stays but is ignored.
  if (it == widgets_.end() || it->second.widget.isNull())
    return;
  QWidget* widget = it->second.widget.data();
  switch (it->second.kind) {
    case Kind::LineEdit: {
      auto* edit = static_cast<QLineEdit*>(widget);
      QString value = to_qstring(form_.text(name));
      if (edit->text() != value)
        edit->setText(value);
      break;
    }
    case Kind::PlainText: {
      auto* edit = static_cast<QPlainTextEdit*>(widget);
      std::string value = form_.text(name);
      // Compared in the form's CR LF shape, so an equal text does not reset the cursor.
      if (from_document(edit->toPlainText()) != value)
        edit->setPlainText(to_qstring(value));
      break;
    }
    case Kind::CheckBox: {
      auto* box = static_cast<QCheckBox*>(widget);
      bool checked = form_.checked(name);
      if (box->isChecked() != checked)
        box->setChecked(checked);
      break;
    }
    case Kind::Combo: {
      auto* combo = static_cast<QComboBox*>(widget);
      QString value = to_qstring(form_.text(name));
      if (combo->currentText() == value)
        break;
      // For form text "x": when "x" is at index 2, that item is selected; when it is missing from
      // an editable box, it becomes the edit text; when it is missing from a fixed box, it is
      // appended and selected.
      const int index = combo->findText(value);
      if (index >= 0) {
        combo->setCurrentIndex(index);
      } else if (combo->isEditable()) {
        combo->setEditText(value);
      } else {
        // A value from the file or an option that the list lacks stays as it is.
        combo->addItem(value);
        combo->setCurrentIndex(combo->count() - 1);
      }
      break;
    }
    case Kind::Tabs: {
      auto* tabs = static_cast<QTabWidget*>(widget);
      int page = form_.selected_page(name);
      // A page of -1 or beyond the tab count leaves the current tab as it is.
      if (page >= 0 && page < tabs->count() && tabs->currentIndex() != page)
        tabs->setCurrentIndex(page);
      break;
    }
    case Kind::Label: {
      auto* label = static_cast<QLabel*>(widget);
      QString value = to_qstring(form_.text(name));
      if (label->text() != value)
        label->setText(value);
      break;
    }
    case Kind::Picture:
      // Pictures are set on every apply, with no comparison.
      static_cast<PictureBox*>(widget)->set_image_bytes(form_.picture(name));
      break;
  }
}

void FormBinder::widget_changed(const std::string& name) {
  auto it = widgets_.find(name);
  if (it == widgets_.end() || it->second.widget.isNull())
    return;
  QWidget* widget = it->second.widget.data();
  // The form's own observer then calls apply on this thread, which finds the widget already equal
  // and writes nothing.
  switch (it->second.kind) {
    case Kind::LineEdit:
      form_.set_text(name, to_text(static_cast<QLineEdit*>(widget)->text()));
      break;
    case Kind::PlainText:
      form_.set_text(name, from_document(static_cast<QPlainTextEdit*>(widget)->toPlainText()));
      break;
    case Kind::CheckBox:
      form_.set_checked(name, static_cast<QCheckBox*>(widget)->isChecked());
      break;
    case Kind::Combo:
      form_.set_text(name, to_text(static_cast<QComboBox*>(widget)->currentText()));
      break;
    case Kind::Tabs:
      form_.set_selected_page(name, static_cast<QTabWidget*>(widget)->currentIndex());
      break;
    case Kind::Label:
    case Kind::Picture:
      // Labels and pictures only follow the form, so they never reach the change handler.
      return;
  }
  if (change_handler_)
    change_handler_(name);
}

}  // namespace pelmora
