/*
 * Splits a Content-Encoding value into codings and undoes them last to first, each layer inflated
 * by inflate_all through zlib into a buffer that replaces the previous bytes. window_bits selects
 * zlib, raw or gzip framing, and the size limit is checked on the raw body and inside every
 * inflation.
 */
#include "web/content_decoding.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <vector>

namespace pelmora {
namespace {

enum class Wrapper { Zlib, Raw, Gzip };

// zlib reads MAX_WBITS + 16 as gzip framing, a negative value as raw deflate without header or
// trailer, and MAX_WBITS alone as the zlib wrapper.
int window_bits(Wrapper wrapper) {
  switch (wrapper) {
    case Wrapper::Zlib:
      return MAX_WBITS;
    case Wrapper::Raw:
      return -MAX_WBITS;
    case Wrapper::Gzip:
      break;
  }
  return MAX_WBITS + 16;
}

// Inflates one whole stream; kCorrupt unless it ends properly. Bytes after the
// end of a gzip member start another member (concatenated gzip is legal).
DecodedContent inflate_all(std::string_view data, Wrapper wrapper, std::size_t max_bytes) {
  DecodedContent decoded;
  z_stream stream{};
  if (inflateInit2(&stream, window_bits(wrapper)) != Z_OK) {
    decoded.outcome = DecodeOutcome::kCorrupt;
    return decoded;
  }
  Bytes& out = decoded.bytes;
  // The guess is four times the input, never beyond the limit or 64 MiB, so a huge max_bytes does
  // not reserve memory up front.
  out.reserve(std::min({data.size() * 4, max_bytes, std::size_t{64} << 20}));
  std::vector<unsigned char> chunk(64 * 1024);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int result = Z_OK;
  while (true) {
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream.avail_out);
    // Checked after every 64 KiB chunk, so the output passes the limit by at most one chunk before
    // the call gives up.
    if (out.size() > max_bytes) {
      inflateEnd(&stream);
      return {DecodeOutcome::kTooLarge, {}};
    }
    if (result == Z_STREAM_END) {
      if (wrapper == Wrapper::Gzip && stream.avail_in > 0 && inflateReset(&stream) == Z_OK) {
        continue;
      }
      break;
    }
    if (result != Z_OK)
      break;
    if (stream.avail_in == 0 && stream.avail_out != 0)
      break;  // input ended mid-stream
  }
  inflateEnd(&stream);
  // Any exit other than Z_STREAM_END, including a truncated stream that leaves Z_OK, reports
  // kCorrupt and drops the partial output.
  if (result != Z_STREAM_END)
    return {DecodeOutcome::kCorrupt, {}};
  return decoded;
}

std::string trimmed_lower(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  std::string out(text.substr(begin, end - begin));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

DecodedContent decode_content(std::string_view body, std::string_view content_encoding,
                              std::size_t max_bytes) {
  if (max_bytes == 0)
    max_bytes = std::numeric_limits<std::size_t>::max();
  std::vector<std::string> codings;
  std::size_t start = 0;
  // The <= visits the piece after the last comma; e.g. "gzip, identity" yields only {"gzip"}, and
  // an empty header yields no codings.
  while (start <= content_encoding.size()) {
    std::size_t comma = content_encoding.find(',', start);
    if (comma == std::string_view::npos)
      comma = content_encoding.size();
    std::string coding = trimmed_lower(content_encoding.substr(start, comma - start));
    if (!coding.empty() && coding != "identity")
      codings.push_back(std::move(coding));
    start = comma + 1;
  }
  DecodedContent result{DecodeOutcome::kDecoded, Bytes(body)};
  if (result.bytes.size() > max_bytes)
    return {DecodeOutcome::kTooLarge, {}};
  if (result.bytes.empty())
    return result;  // nothing was coded (e.g. an empty error answer)
  // In reverse: for "deflate, gzip" the gzip layer, applied last, is undone first. A coding that
  // is neither gzip nor deflate leaves layer at kCorrupt, which is returned.
  for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
    DecodedContent layer{DecodeOutcome::kCorrupt, {}};
    if (*it == "gzip" || *it == "x-gzip") {
      layer = inflate_all(result.bytes, Wrapper::Gzip, max_bytes);
    } else if (*it == "deflate") {
      layer = inflate_all(result.bytes, Wrapper::Zlib, max_bytes);
      if (layer.outcome == DecodeOutcome::kCorrupt)
        layer = inflate_all(result.bytes, Wrapper::Raw, max_bytes);
    }
    if (layer.outcome != DecodeOutcome::kDecoded)
      return layer;
    result.bytes = std::move(layer.bytes);
  }
  return result;
}

}  // namespace pelmora
