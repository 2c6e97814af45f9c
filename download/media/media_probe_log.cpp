#include "download/media/media_probe_log.h"

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace pelmora {

namespace {

thread_local MediaLogCapture* t_capture = nullptr;

void on_log(void* object, int level, const char* format, va_list args) {
  MediaLogCapture* capture = t_capture;
  if (capture == nullptr || level > AV_LOG_ERROR)
    return;
  char line[512];
  int print_prefix = 0;  // the "[mov @ 0x...]" prefix says nothing to a user
  av_log_format_line2(object, level, format, args, line, sizeof line, &print_prefix);
  std::string message(line);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  if (!message.empty())
    capture->keep(std::move(message));
}

}  // namespace

MediaLogCapture::MediaLogCapture() : outer_(t_capture) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    // Less than errors is never shown, and some of FFmpeg skips formatting then.
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(on_log);
  });
  t_capture = this;
}

MediaLogCapture::~MediaLogCapture() {
  t_capture = outer_;
}

}  // namespace pelmora
