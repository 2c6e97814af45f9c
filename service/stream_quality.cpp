#include "service/stream_quality.h"

#include <algorithm>
#include <charconv>

#include "web/http_text.h"

namespace pelmora {

namespace {

struct CodecName {
  int id;
  std::string_view text;
};

// The first name of each codec is the one written back.
constexpr CodecName kCodecNames[] = {
    {kCodecAvc, "AVC"},    {kCodecAvc, "H.264"}, {kCodecAvc, "H264"}, {kCodecHevc, "HEVC"},
    {kCodecHevc, "H.265"}, {kCodecHevc, "H265"}, {kCodecAv1, "AV1"},
};

constexpr std::string_view kFullWidthComma = "，";

}  // namespace

const std::vector<StreamQuality>& stream_qualities() {
  static const std::vector<StreamQuality> kQualities = {
      {127, "8K"},      {126, "杜比视界"},    {125, "HDR"},  {120, "4K"},
      {116, "1080P60"}, {112, "1080P高码率"}, {80, "1080P"}, {74, "720P60"},
      {64, "720P"},     {32, "480P"},         {16, "360P"},  {6, "240P"},
  };
  return kQualities;
}

std::string_view quality_text(int id) {
  for (const StreamQuality& quality : stream_qualities()) {
    if (quality.id == id)
      return quality.text;
  }
  return {};
}

int ceiling_qn(int ceiling) {
  return ceiling == kNoCeiling ? 127 : ceiling;
}

std::optional<int> parse_quality_ceiling(std::string_view text) {
  text = trim_spaces(text);
  if (text == kNoCeilingText)
    return kNoCeiling;
  int id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  const bool number = !text.empty() && error == std::errc() && end == text.data() + text.size();
  for (const StreamQuality& quality : stream_qualities()) {
    if (number ? quality.id == id : equals_ignore_case(quality.text, text))
      return quality.id;
  }
  return std::nullopt;
}

std::string quality_ceiling_text(int ceiling) {
  if (ceiling == kNoCeiling)
    return std::string(kNoCeilingText);
  const std::string_view text = quality_text(ceiling);
  return text.empty() ? std::to_string(ceiling) : std::string(text);
}

std::string_view codec_text(int codec_id) {
  for (const CodecName& name : kCodecNames) {
    if (name.id == codec_id)
      return name.text;
  }
  return {};
}

std::optional<int> parse_codec(std::string_view text) {
  text = trim_spaces(text);
  for (const CodecName& name : kCodecNames) {
    if (equals_ignore_case(name.text, text))
      return name.id;
  }
  return std::nullopt;
}

std::optional<CodecOrder> parse_codec_order(std::string_view text) {
  std::string plain(text);
  for (std::size_t at = plain.find(kFullWidthComma); at != std::string::npos;
       at = plain.find(kFullWidthComma, at))
    plain.replace(at, kFullWidthComma.size(), ",");
  std::replace(plain.begin(), plain.end(), ' ', ',');
  std::replace(plain.begin(), plain.end(), '\t', ',');
  CodecOrder order;
  for (std::string_view name : split_text(plain, ",")) {
    if (name.empty())
      continue;
    const std::optional<int> codec = parse_codec(name);
    if (!codec)
      return std::nullopt;
    if (std::find(order.begin(), order.end(), *codec) == order.end())
      order.push_back(*codec);
  }
  if (order.empty())
    return std::nullopt;
  return order;
}

std::string codec_order_text(const CodecOrder& order) {
  std::string text;
  for (const int codec : order) {
    const std::string_view name = codec_text(codec);
    if (name.empty())
      continue;
    if (!text.empty())
      text += ',';
    text += name;
  }
  return text;
}

std::size_t codec_rank(const CodecOrder& order, int codec_id) {
  return static_cast<std::size_t>(std::find(order.begin(), order.end(), codec_id) - order.begin());
}

}  // namespace pelmora
