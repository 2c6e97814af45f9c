// A media file opened for reading with libavformat and its streams looked at
// (avformat_find_stream_info), closed with the object. For the probe and the
// join only: the header brings in libavformat. One thread at a time per
// object; any number of objects on any threads.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace pelmora {

class MediaInput {
 public:
  MediaInput() = default;
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  enum Reading {
    kParsed,
    // The samples of an MP4-family file as stored, each a whole frame with
    // its times: what a stream copy wants. A parser would read every frame's
    // headers again, zeroing a buffer for each, for nothing it needs. Its
    // streams are looked at in their first packet only: the MP4 header holds
    // the codec parameters, and each frame more decoded costs time.
    kStoredSamples,
  };

  // Empty when the file opened and its streams are known, else why not.
  // Only the file protocol is allowed, whatever the file refers to.
  std::string open(const std::string& path, Reading reading = kParsed);
  AVFormatContext* context() const { return context_; }

 private:
  AVFormatContext* context_ = nullptr;
};

// FFmpeg's text for an AVERROR code.
std::string av_error_text(int code);

}  // namespace pelmora
