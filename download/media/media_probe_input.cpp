/*
 * Opens a media file through libavformat, allowing only the file protocol, and reads its stream
 * info. Returns an empty string on success, otherwise the reason as text.
 */
#include "download/media/media_probe_input.h"

#include <cstring>

#include "download/media/media_probe_log.h"

namespace pelmora {

MediaInput::~MediaInput() {
  avformat_close_input(&context_);
}

std::string MediaInput::open(const std::string& path, Reading reading) {
  // Closing first lets one object be opened again.
  avformat_close_input(&context_);
  MediaLogCapture log;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // "file:" keeps a name with a colon, such as "a:b.m4s", from reading as a protocol.
  int code = avformat_open_input(&context_, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (code < 0)
    return av_error_text(code);
  // For MP4-family formats this turns off parsing and sets probesize to 32 bytes, because stored
  // samples are already whole frames with their times.
  if (reading == kStoredSamples && std::strstr(context_->iformat->name, "mp4") != nullptr) {
    context_->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    context_->probesize = 32;
  }
  code = avformat_find_stream_info(context_, nullptr);
  if (code < 0) {
    avformat_close_input(&context_);
    // Prefers the last error-level message FFmpeg logged on this thread during this open, falling
    // back to the bare code's text.
    return log.last_error().empty() ? av_error_text(code) : log.last_error();
  }
  return {};
}

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace pelmora
