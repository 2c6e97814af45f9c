/*
 * Opens a file through MediaInput and fills a MediaInfo from libavformat's context: the format
 * name, the duration, the "comment" metadata as the record, and one entry per stream. Each entry
 * holds the codec name and, for video, the picture size and frame rate. A failed open returns its
 * error text with ok false, and a file without streams is an error too.
 */
#include "download/media/av_media_probe.h"

#include <algorithm>

#include "download/media/media_probe_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace pelmora {

namespace {

StreamKind kind_of(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      return StreamKind::kVideo;
    case AVMEDIA_TYPE_AUDIO:
      return StreamKind::kAudio;
    default:
      return StreamKind::kOther;
  }
}

double frame_rate_of(const AVStream& stream) {
  // The average rate is preferred; when it is unknown the real base rate is used, and 0 when
  // neither is known.
  const AVRational rate =
      stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
  return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
}

// The container's duration, else the longest stream's.
double duration_of(const AVFormatContext& context) {
  // The container's duration is in AV_TIME_BASE units, so 90000000 gives 90 seconds.
  if (context.duration != AV_NOPTS_VALUE && context.duration > 0)
    return static_cast<double>(context.duration) / AV_TIME_BASE;
  double longest = 0;
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    const AVStream& stream = *context.streams[i];
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
      longest = std::max(longest, static_cast<double>(stream.duration) * av_q2d(stream.time_base));
  }
  return longest;
}

}  // namespace

namespace av {

MediaInfo probe_media(const std::string& path) {
  MediaInfo info;
  MediaInput input;
  info.error = input.open(path);
  if (!info.error.empty())
    return info;
  const AVFormatContext& context = *input.context();
  info.format = context.iformat->name;
  info.duration_seconds = duration_of(context);
  if (const AVDictionaryEntry* comment = av_dict_get(context.metadata, "comment", nullptr, 0))
    info.record = comment->value;
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    const AVStream& stream = *context.streams[i];
    const AVCodecParameters& codec = *stream.codecpar;
    // Every stream gets an entry, including kOther ones, so entries follow the context's stream
    // order.
    MediaStream& out = info.streams.emplace_back();
    out.kind = kind_of(codec.codec_type);
    out.codec = avcodec_get_name(codec.codec_id);
    if (out.kind == StreamKind::kVideo) {
      out.width = codec.width;
      out.height = codec.height;
      out.frame_rate = frame_rate_of(stream);
    }
  }
  if (info.streams.empty()) {
    info.error = "no stream";
    return info;
  }
  info.ok = true;
  return info;
}

}  // namespace av
}  // namespace pelmora
