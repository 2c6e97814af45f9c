/*
 * Compresses and decompresses raw deflate streams with zlib, each in a single call that returns
 * empty text on any failure.
 */
#include "tools/sample_service/raw_deflate.h"

#include <zlib.h>

namespace pelmora {

namespace {

// Negative window bits ask zlib for raw deflate with a 32 KiB window and no header or check value.
constexpr int kRawWindowBits = -15;

}  // namespace

std::string raw_deflate(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kRawWindowBits, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  // deflateBound sizes the buffer for the worst case, so one deflate call with Z_FINISH is
  // expected to reach Z_STREAM_END.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END ? out : std::string();
}

std::string raw_inflate(std::string_view data) {
  z_stream stream{};
  if (inflateInit2(&stream, kRawWindowBits) != Z_OK)
    return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[16384];
  int result = Z_OK;
  // Inflates through a 16 KiB buffer until the stream ends; a buffer error with no input left
  // means truncated data, stops the loop and gives empty text.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (result == Z_BUF_ERROR && stream.avail_in == 0)
      break;
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : std::string();
}

}  // namespace pelmora
