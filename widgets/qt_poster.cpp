#include "widgets/qt_poster.h"

namespace pelmora {

void QtPoster::post(std::function<void()> task) {
  if (!task)
    return;
  std::lock_guard lock(mutex_);
  if (!open_)
    return;
  // Widgets belong to the UI thread: a queued call crosses over through the
  // context object's event queue instead of touching them from here.
  QMetaObject::invokeMethod(
      context_,
      [task = std::move(task)] {
        try {
          task();
        } catch (...) {
          // One faulty callback must not take the event loop down.
        }
      },
      Qt::QueuedConnection);
}

void QtPoster::close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

}  // namespace pelmora
