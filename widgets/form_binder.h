// Binds the widgets under a root whose object name is a control name to the
// Form, both ways:
//   编辑框_ QLineEdit / QPlainTextEdit  <-> text (line breaks CR LF in the form)
//   选择框_ QCheckBox                   <-> checked
//   组合框_, 编辑框_ QComboBox          <-> current text (a text not listed is added)
//   选择夹  QTabWidget                  <-> selected page
//   标签_   QLabel                      <-  text (a caption the form lacks is seeded from the
//   label) 图片框_ PictureBox                  <-  picture bytes
// Writes that change nothing are skipped on both sides, so a widget never
// loses its cursor to its own echo. Form changes made on the UI thread reach
// the widgets at once; changes from worker threads are gathered and applied
// on the UI thread from its event loop. Create and destroy on the UI thread;
// the binder must outlive nothing but the form it was given.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/form.h"

namespace pelmora {

class FormBinder : public QObject {
  Q_OBJECT

 public:
  // `on_form_change`, when given, is called with the control's name after
  // every change of the form, on the changing thread, before the widget
  // follows; it must not hold a lock the form's writers hold.
  FormBinder(Form& form, QWidget* root, QObject* parent = nullptr,
             std::function<void(const std::string& name)> on_form_change = {});
  ~FormBinder() override;
  FormBinder(const FormBinder&) = delete;
  FormBinder& operator=(const FormBinder&) = delete;

  // Called on the UI thread after a widget's new text or state reached the
  // form (typed by the user or set through the form).
  void set_change_handler(std::function<void(const std::string& name)> handler);

  // Applies every change gathered from worker threads now.
  void flush();

  // How many widgets are bound, for tests.
  int bound_count() const { return static_cast<int>(widgets_.size()); }
  QWidget* widget(const std::string& name) const;

 private:
  struct Shared;
  enum class Kind { LineEdit, PlainText, CheckBox, Combo, Tabs, Label, Picture };
  struct Bound {
    QPointer<QWidget> widget;
    Kind kind;
  };

  void bind(QWidget* widget);
  void apply(const std::string& name);
  void widget_changed(const std::string& name);

  Form& form_;
  std::shared_ptr<Shared> shared_;
  std::map<std::string, Bound, std::less<>> widgets_;
  std::function<void(const std::string&)> change_handler_;
};

}  // namespace pelmora
