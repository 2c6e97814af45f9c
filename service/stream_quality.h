// The names of the service's picture qualities and video codecs, and the two
// settings made of them: the quality ceiling (the best quality to download,
// or none) and the codec order (which codec to take when a quality comes in
// several). Texts parse both ways, ASCII letter case ignored. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// A quality is the service's id ("qn"); a higher id is a better picture.
struct StreamQuality {
  int id;
  std::string_view text;
};

// Best first: 8K, 杜比视界, HDR, 4K, 1080P60, 1080P高码率, 1080P, 720P60,
// 720P, 480P, 360P, 240P.
const std::vector<StreamQuality>& stream_qualities();
// "1080P60" for 116; empty for an id the table lacks.
std::string_view quality_text(int id);

// The ceiling: a quality id from the table, or kNoCeiling (最高).
inline constexpr int kNoCeiling = 0;
inline constexpr std::string_view kNoCeilingText = "最高";
// The qn a play call asks for under a ceiling: the ceiling, or 8K (127).
int ceiling_qn(int ceiling);
// "最高", a quality's text ("1080p60" too) or its id ("116"); nullopt for
// anything else.
std::optional<int> parse_quality_ceiling(std::string_view text);
std::string quality_ceiling_text(int ceiling);

enum VideoCodec : int { kCodecAvc = 7, kCodecHevc = 12, kCodecAv1 = 13 };
// "AVC", "HEVC", "AV1"; empty for another codecid.
std::string_view codec_text(int codec_id);
// "AVC"/"H.264"/"H264", "HEVC"/"H.265"/"H265", "AV1"; nullopt otherwise.
std::optional<int> parse_codec(std::string_view text);

// Codec ids, most wanted first; a codec left out is taken only when no
// listed one has the quality.
using CodecOrder = std::vector<int>;
inline const CodecOrder kDefaultCodecOrder = {kCodecAvc, kCodecHevc, kCodecAv1};
// "AVC,HEVC,AV1" (commas, "，" or blanks between; a repeat counts once);
// nullopt when empty or a name is unknown.
std::optional<CodecOrder> parse_codec_order(std::string_view text);
std::string codec_order_text(const CodecOrder& order);
// Place of a codec in the order: 0 for the first; order.size() for a codec
// the order leaves out.
std::size_t codec_rank(const CodecOrder& order, int codec_id);

}  // namespace pelmora
