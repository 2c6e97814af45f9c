// The desktop services through Qt: the clipboard, the folder dialog and the
// desktop's default applications. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/platform.h"

namespace pelmora {

class QtPlatform final : public Platform {
 public:
  // Dialogs open over `owner` when it is given and still alive.
  explicit QtPlatform(QWidget* owner = nullptr) : owner_(owner) {}
  void set_owner(QWidget* owner) { owner_ = owner; }

  std::string clipboard_text() override;
  void set_clipboard_text(std::string_view text) override;
  std::string pick_folder(std::string_view title, std::string_view start_folder) override;
  void open_with_shell(std::string_view path) override;
  void open_url(std::string_view address) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace pelmora
