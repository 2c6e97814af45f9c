#include "download/media/av_track_join.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "download/media/media_probe_input.h"
#include "download/media/media_probe_log.h"
#include "download/media/track_join_output.h"
#include "download/media/track_join_scan.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
}

namespace pelmora {

namespace {

// The MP4 index goes before the media data. "+faststart" would move it there
// after the fact by reading and writing the whole file a second time (about
// twice the join's time); instead the muxer reserves room for it up front
// ("moov_size") and writes it there at the end, so the data is written once.
// The room is an upper bound from the tracks' sample counts, which a look at
// their fragment headers gives without reading the media. Per sample the MP4
// muxer writes at most stsz 4, stts 8, co64 8 and stsc 12 bytes (every sample
// its own chunk); for video also ctts 8, stss 4 and sdtp 1, for audio a
// pre-roll group 8. Per stream well under 2 KiB of other boxes besides its
// codec configuration. The unused rest stays as a "free" box: about twice
// the index, some 8 MB per hour of 30 fps video with 48 kHz AAC, under 1 % of
// a typical episode, against a second pass over all of it. A track that
// tells no count (not MP4) gets a count guessed from its duration; should it
// bring more packets, the join runs again with the counts it saw.
constexpr int64_t kIndexBytesPerVideoSample = 48;
constexpr int64_t kIndexBytesPerAudioSample = 40;
constexpr int64_t kIndexBytesPerStream = 2048;
constexpr int64_t kIndexBytesFixed = 4096;

struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct OutputFree {
  void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};

struct Failure {
  JoinError kind = JoinError::kNone;
  std::string text;

  explicit operator bool() const { return kind != JoinError::kNone; }
};

// One input track and the one stream taken from it.
struct Track {
  std::string role;  // "video" or "audio", for messages
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  std::string path;
  MediaInput input;
  AVStream* stream = nullptr;
  int64_t samples = 0;   // packets expected at most, for the index room
  bool counted = false;  // samples counted in the file rather than guessed from the duration
  AVStream* out = nullptr;
  std::unique_ptr<AVPacket, PacketFree> next{av_packet_alloc()};
  bool has_next = false;
  int64_t time = 0;  // of `next`, in the stream's time base
  int64_t written = 0;
};

using Tracks = std::vector<std::unique_ptr<Track>>;

std::unique_ptr<Track> track_of(const std::string& role, AVMediaType type,
                                const std::string& path) {
  auto track = std::make_unique<Track>();
  track->role = role;
  track->type = type;
  track->path = path;
  return track;
}

Failure open_track(Track& track) {
  const std::string error = track.input.open(track.path, MediaInput::kStoredSamples);
  if (!error.empty())
    return {JoinError::kOpenTrack, track.role + " track: " + error};
  AVFormatContext& context = *track.input.context();
  const int index = av_find_best_stream(&context, track.type, -1, -1, nullptr, 0);
  if (index < 0)
    return {JoinError::kBadTrack, track.role + " track holds no " + track.role + " stream"};
  track.stream = context.streams[index];
  // The demuxer then skips the data of any other stream.
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    if (context.streams[i] != track.stream)
      context.streams[i]->discard = AVDISCARD_ALL;
  }
  return {};
}

// Packets of a track that tells no count: its duration at its packet rate,
// with a quarter more. A wrong guess costs a second pass (join_tracks).
int64_t guessed_samples(const AVFormatContext& context, const AVStream& stream) {
  double seconds = 0;
  if (context.duration > 0)
    seconds = static_cast<double>(context.duration) / AV_TIME_BASE;
  else if (stream.duration > 0)
    seconds = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
  const AVCodecParameters& codec = *stream.codecpar;
  const auto rate_of = [](AVRational r) { return r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0; };
  double rate = 0;
  if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
    rate = std::max(rate_of(stream.avg_frame_rate), rate_of(stream.r_frame_rate));
  } else if (codec.sample_rate > 0) {
    rate =
        static_cast<double>(codec.sample_rate) / (codec.frame_size > 0 ? codec.frame_size : 1024);
  }
  return static_cast<int64_t>(seconds * rate * 1.25) + 16;
}

// Makes sure an MP4-family track is whole (libavformat reads a cut one
// without complaint, up to where it ends) and counts its samples.
Failure check_and_count(Track& track) {
  const AVFormatContext& context = *track.input.context();
  track.samples = track.stream->nb_frames > 0 ? track.stream->nb_frames : 0;
  track.counted = track.samples > 0;
  if (std::strstr(context.iformat->name, "mp4") != nullptr) {
    const TrackScan scan = scan_track(track.path);
    if (!scan.whole)
      return {JoinError::kBadTrack, track.role + " track is cut or broken: " + scan.problem};
    // The demuxer names a stream after its track id. Without fragments of
    // that id, those of every id count: too much room costs bytes, too
    // little a second pass.
    const auto own = scan.fragment_samples.find(static_cast<uint32_t>(track.stream->id));
    if (own != scan.fragment_samples.end()) {
      track.samples += own->second;
    } else {
      for (const auto& [id, samples] : scan.fragment_samples) track.samples += samples;
    }
    track.counted = true;
  }
  if (!track.counted)
    track.samples = guessed_samples(context, *track.stream);
  return {};
}

int64_t index_room(const Tracks& tracks) {
  int64_t room = kIndexBytesFixed;
  for (const auto& track : tracks) {
    const AVCodecParameters& codec = *track->stream->codecpar;
    const bool audio = codec.codec_type == AVMEDIA_TYPE_AUDIO;
    room += kIndexBytesPerStream + 2 * int64_t{codec.extradata_size} +
            (audio ? kIndexBytesPerAudioSample : kIndexBytesPerVideoSample) * track->samples;
#if LIBAVFORMAT_VERSION_INT < AV_VERSION_INT(60, 15, 100)
    for (int i = 0; i < track->stream->nb_side_data; ++i)
      room += static_cast<int64_t>(track->stream->side_data[i].size);
#else
    for (int i = 0; i < codec.nb_coded_side_data; ++i)
      room += static_cast<int64_t>(codec.coded_side_data[i].size);
#endif
  }
  return room;
}

// The sample entry tag in an MP4: HEVC as "hvc1" (Apple's players and many
// TVs refuse "hev1", FFmpeg's default), else the track's own tag when MP4
// knows it, else the muxer's choice.
uint32_t mp4_tag(const AVOutputFormat& mp4, const AVCodecParameters& codec) {
  if (codec.codec_id == AV_CODEC_ID_HEVC)
    return MKTAG('h', 'v', 'c', '1');
  if (codec.codec_tag != 0 && av_codec_get_id(mp4.codec_tag, codec.codec_tag) == codec.codec_id)
    return codec.codec_tag;
  return 0;
}

bool add_streams(AVFormatContext& output, EpisodeContainer container, Tracks& tracks) {
  for (auto& track : tracks) {
    const AVStream& in = *track->stream;
    AVStream* out = avformat_new_stream(&output, nullptr);
    if (out == nullptr || avcodec_parameters_copy(out->codecpar, in.codecpar) < 0)
      return false;
    out->codecpar->codec_tag =
        container == EpisodeContainer::kMp4 ? mp4_tag(*output.oformat, *in.codecpar) : 0;
    // A hint: the MP4 muxer then keeps the track's own timescale.
    out->time_base = in.time_base;
    out->avg_frame_rate = in.avg_frame_rate;
    out->sample_aspect_ratio = in.sample_aspect_ratio;
    out->disposition = AV_DISPOSITION_DEFAULT;
    if (const AVDictionaryEntry* language = av_dict_get(in.metadata, "language", nullptr, 0))
      av_dict_set(&out->metadata, "language", language->value, 0);
#if LIBAVFORMAT_VERSION_INT < AV_VERSION_INT(60, 15, 100)
    // Rotation, HDR and Dolby Vision records; newer FFmpeg copies them with the parameters.
    for (int i = 0; i < in.nb_side_data; ++i) {
      const AVPacketSideData& data = in.side_data[i];
      uint8_t* copy = av_stream_new_side_data(out, data.type, data.size);
      if (copy == nullptr)
        return false;
      std::memcpy(copy, data.data, data.size);
    }
#endif
    track->out = out;
  }
  return true;
}

int null_write(void*, AvioWriteData, int size) {
  return size;
}
int64_t null_seek(void*, int64_t offset, int whence) {
  return whence == AVSEEK_SIZE ? 0 : offset;
}

// Whether the MP4 muxer takes these streams as this join would give them:
// avformat_query_codec knows the codecs MP4 can name, and a trial set-up of
// the muxer (writing nowhere) catches the ones it still refuses, such as FLAC
// while FFmpeg calls it experimental in MP4.
bool mp4_takes(Tracks& tracks) {
  const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
  if (mp4 == nullptr)
    return false;
  for (const auto& track : tracks) {
    if (avformat_query_codec(mp4, track->stream->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
      return false;
  }
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, mp4, nullptr, nullptr) < 0)
    return false;
  std::unique_ptr<AVFormatContext, OutputFree> trial(raw);
  constexpr int kTrialBuffer = 4096;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kTrialBuffer));
  AVIOContext* io = buffer == nullptr ? nullptr
                                      : avio_alloc_context(buffer, kTrialBuffer, 1, nullptr,
                                                           nullptr, null_write, null_seek);
  if (io == nullptr) {
    av_free(buffer);
    return false;
  }
  trial->pb = io;
  trial->flags |= AVFMT_FLAG_CUSTOM_IO;
  const bool takes = add_streams(*trial, EpisodeContainer::kMp4, tracks) &&
                     avformat_init_output(trial.get(), nullptr) >= 0;
  trial.reset();
  for (auto& track : tracks) track->out = nullptr;
  av_freep(&io->buffer);
  avio_context_free(&io);
  return takes;
}

Failure open_tracks(const std::string& video_path, const std::string& audio_path, Tracks& tracks) {
  tracks.push_back(track_of("video", AVMEDIA_TYPE_VIDEO, video_path));
  if (!audio_path.empty())
    tracks.push_back(track_of("audio", AVMEDIA_TYPE_AUDIO, audio_path));
  for (auto& track : tracks) {
    if (Failure failure = open_track(*track))
      return failure;
  }
  return {};
}

// Reads the next packet of the track's stream into `next`; none at the end.
Failure advance(Track& track) {
  track.has_next = false;
  AVPacket* packet = track.next.get();
  for (;;) {
    const int code = av_read_frame(track.input.context(), packet);
    if (code == AVERROR_EOF)
      return {};
    if (code < 0)
      return {JoinError::kBadTrack, track.role + " track: " + av_error_text(code)};
    if (packet->stream_index != track.stream->index) {
      av_packet_unref(packet);
      continue;
    }
    if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0)
      return {JoinError::kBadTrack, track.role + " track holds a corrupt packet"};
    if (packet->dts != AV_NOPTS_VALUE)
      track.time = packet->dts;
    else if (packet->pts != AV_NOPTS_VALUE)
      track.time = packet->pts;
    track.has_next = true;
    return {};
  }
}

// The track whose next packet comes first in time; null when all have ended.
Track* earliest(const Tracks& tracks) {
  Track* first = nullptr;
  for (const auto& track : tracks) {
    if (track->has_next &&
        (first == nullptr || av_compare_ts(track->time, track->stream->time_base, first->time,
                                           first->stream->time_base) < 0))
      first = track.get();
  }
  return first;
}

struct Attempt {
  TrackJoinResult result;
  bool miscounted = false;       // more packets than the room was reserved for
  std::vector<int64_t> written;  // packets per track
};

TrackJoinResult failed(const Failure& failure) {
  TrackJoinResult result;
  result.kind = failure.kind;
  result.error = failure.text;
  return result;
}

Failure write_failure(const JoinOutput& output, const MediaLogCapture& log, const char* step,
                      int code) {
  if (output.write_errno() != 0)
    return {JoinError::kWrite,
            std::string("writing failed: ") + std::strerror(output.write_errno())};
  return {JoinError::kMux, std::string(step) + ": " +
                               (log.last_error().empty() ? av_error_text(code) : log.last_error())};
}

// Writes the packets of all tracks, the earliest first, to a muxer whose
// header is written.
Failure copy_packets(AVFormatContext& muxer, Tracks& tracks, const TrackJoinOptions& options,
                     const JoinOutput& output, const MediaLogCapture& log) {
  for (auto& track : tracks) {
    if (Failure failure = advance(*track))
      return failure;
  }
  while (Track* track = earliest(tracks)) {
    if (options.cancel && options.cancel())
      return {JoinError::kCanceled, "canceled"};
    AVPacket* packet = track->next.get();
    av_packet_rescale_ts(packet, track->stream->time_base, track->out->time_base);
    packet->stream_index = track->out->index;
    packet->pos = -1;
    const int code = av_interleaved_write_frame(&muxer, packet);
    if (code < 0)
      return write_failure(output, log, "the muxer refused a packet", code);
    ++track->written;
    if (Failure failure = advance(*track))
      return failure;
  }
  return {};
}

bool is_track(const std::string& output_path, const Tracks& tracks) {
  for (const auto& track : tracks) {
    std::error_code error;
    if (std::filesystem::equivalent(output_path, track->path, error))
      return true;
  }
  return false;
}

// One pass over the tracks. `counts`, when not empty, are the packets per
// track an earlier pass wrote: exact sample counts for the index room.
Attempt join_once(const std::string& video_path, const std::string& audio_path,
                  const std::string& output_path, const TrackJoinOptions& options,
                  const std::vector<int64_t>& counts, MediaLogCapture& log) {
  Attempt attempt;
  Tracks tracks;
  if (Failure failure = open_tracks(video_path, audio_path, tracks)) {
    attempt.result = failed(failure);
    return attempt;
  }
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (Failure failure = check_and_count(*tracks[i])) {
      attempt.result = failed(failure);
      return attempt;
    }
    if (i < counts.size())
      tracks[i]->samples = counts[i];
  }
  if (is_track(output_path, tracks)) {
    attempt.result = failed({JoinError::kWrite, "the output is one of the tracks"});
    return attempt;
  }
  const EpisodeContainer container =
      mp4_takes(tracks) ? EpisodeContainer::kMp4 : EpisodeContainer::kMatroska;
  attempt.result.container = container;

  JoinOutput output;
  switch (output.open(output_path)) {
    case JoinOutput::Open::kOpened:
      break;
    case JoinOutput::Open::kBusy:
      attempt.result = failed({JoinError::kBusy, "another join writes " + output_path});
      return attempt;
    case JoinOutput::Open::kFailed:
      attempt.result = failed({JoinError::kWrite, "cannot create " + output.path() + ": " +
                                                      std::strerror(output.write_errno())});
      return attempt;
  }
  AVFormatContext* raw = nullptr;
  avformat_alloc_output_context2(&raw, nullptr,
                                 container == EpisodeContainer::kMp4 ? "mp4" : "matroska", nullptr);
  // Freed before `output`, which owns the AVIOContext.
  std::unique_ptr<AVFormatContext, OutputFree> muxer(raw);
  if (muxer == nullptr || !add_streams(*muxer, container, tracks)) {
    attempt.result = failed({JoinError::kMux, "cannot set up the muxer"});
    return attempt;
  }
  muxer->pb = output.io();
  muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The stream choice travels in the file, where a later run reads it back.
  if (!options.record.empty())
    av_dict_set(&muxer->metadata, "comment", options.record.c_str(), 0);
  AVDictionary* muxer_options = nullptr;
  if (container == EpisodeContainer::kMp4)
    av_dict_set_int(&muxer_options, "moov_size", index_room(tracks), 0);
  log.clear();
  int code = avformat_write_header(muxer.get(), &muxer_options);
  av_dict_free(&muxer_options);
  if (code < 0) {
    attempt.result = failed(write_failure(output, log, "the muxer refused the streams", code));
    return attempt;
  }

  if (Failure failure = copy_packets(*muxer, tracks, options, output, log)) {
    attempt.result = failed(failure);
    return attempt;
  }
  for (const auto& track : tracks) {
    attempt.written.push_back(track->written);
    if (track->written == 0) {
      attempt.result = failed({JoinError::kBadTrack, track->role + " track holds no packet"});
      return attempt;
    }
    attempt.miscounted |= container == EpisodeContainer::kMp4 && track->written > track->samples;
  }
  if (attempt.miscounted) {
    attempt.result = failed({JoinError::kMux, "more packets than the index had room for"});
    return attempt;
  }
  code = av_write_trailer(muxer.get());
  if (code < 0) {
    attempt.result = failed(write_failure(output, log, "the muxer could not end the file", code));
    return attempt;
  }
  muxer.reset();
  const int64_t bytes = output.size();
  if (const int error = output.commit()) {
    attempt.result = failed({JoinError::kWrite, std::string("cannot put the episode in place: ") +
                                                    std::strerror(error)});
    return attempt;
  }
  attempt.result.ok = true;
  attempt.result.bytes = bytes;
  return attempt;
}

}  // namespace

namespace av {

ContainerChoice choose_container(const std::string& video_path, const std::string& audio_path) {
  MediaLogCapture log;
  ContainerChoice choice;
  Tracks tracks;
  if (Failure failure = open_tracks(video_path, audio_path, tracks)) {
    choice.kind = failure.kind;
    choice.error = failure.text;
    return choice;
  }
  choice.ok = true;
  choice.container = mp4_takes(tracks) ? EpisodeContainer::kMp4 : EpisodeContainer::kMatroska;
  return choice;
}

TrackJoinResult join_tracks(const std::string& video_path, const std::string& audio_path,
                            const std::string& output_path, const TrackJoinOptions& options) {
  MediaLogCapture log;
  Attempt attempt = join_once(video_path, audio_path, output_path, options, {}, log);
  if (attempt.miscounted)
    attempt = join_once(video_path, audio_path, output_path, options, attempt.written, log);
  return attempt.result;
}

}  // namespace av
}  // namespace pelmora
