// A picture box: shows image bytes (JPEG, PNG, ...) scaled to fit, keeping
// the aspect ratio; empty or unreadable bytes show nothing.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <string_view>

namespace pelmora {

class PictureBox : public QLabel {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // False when the bytes hold no readable image (the box is then empty).
  bool set_image_bytes(std::string_view bytes);
  bool has_image() const { return !image_.isNull(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void show_scaled();

  QPixmap image_;
};

}  // namespace pelmora
