/*
 * Shows an image decoded from raw bytes, scaled to the box's inner area. set_image_bytes keeps the
 * decoded original, and every resize draws a new scaled copy from that original, so repeated
 * resizes never add up scaling loss.
 */
#include "widgets/picture_box.h"

#include <QResizeEvent>

namespace pelmora {

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  setFrameShape(QFrame::StyledPanel);
  setMinimumSize(1, 1);
}

bool PictureBox::set_image_bytes(std::string_view bytes) {
  image_ = QPixmap();
  bool loaded = !bytes.empty() && image_.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                                      static_cast<uint>(bytes.size()));
  if (!loaded)
    image_ = QPixmap();
  show_scaled();
  return loaded;
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  show_scaled();
}

void PictureBox::show_scaled() {
  if (image_.isNull()) {
    clear();
    return;
  }
  setPixmap(image_.scaled(contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace pelmora
