// Poster for the Qt window: a posted function runs on the thread of the
// context object (the UI thread) from its event loop. Any thread may post.
// close() stops further posts, so an owner being destroyed can shut the door
// before its members go; calls already queued are dropped by Qt together
// with the context object.
#pragma once

#include <QObject>
#include <functional>
#include <mutex>

#include "ui/poster.h"

namespace pelmora {

class QtPoster final : public Poster {
 public:
  // `context` must outlive every post() call made before close().
  explicit QtPoster(QObject* context) : context_(context) {}

  void post(std::function<void()> task) override;
  void close();

 private:
  std::mutex mutex_;
  QObject* context_;
  bool open_ = true;
};

// Converts between program text (UTF-8) and Qt's strings.
inline QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string to_text(const QString& text) {
  return text.toStdString();
}

}  // namespace pelmora
