#include "download/completeness_check.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "web/http_headers.h"
#include "web/http_text.h"
#include "web/web_request.h"

namespace pelmora {

namespace {

constexpr int kPartialContent = 206;

// The value of the first header line of that name; nullopt when missing.
std::optional<std::string> header_of(std::string_view header_text, std::string_view name) {
  for (std::string_view line : split_text(header_text, "\r\n")) {
    if (equals_ignore_case(header_name(line), name))
      return header_value(line);
  }
  return std::nullopt;
}

// A whole non-negative decimal number; nullopt for anything else.
std::optional<int64_t> whole_number(std::string_view text) {
  text = trim_spaces(text);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0)
    return std::nullopt;
  return value;
}

// The total of "Content-Range: bytes 0-0/TOTAL"; nullopt when missing or unknown ("*").
std::optional<int64_t> range_total(std::string_view header_text) {
  const std::optional<std::string> range = header_of(header_text, "Content-Range");
  if (!range || find_ignore_case(*range, "bytes ") != 0)
    return std::nullopt;
  const std::size_t slash = range->rfind('/');
  if (slash == std::string::npos)
    return std::nullopt;
  return whole_number(std::string_view(*range).substr(slash + 1));
}

WebRequestOptions probe_request(const std::string& address, const RemoteLengthOptions& options,
                                HttpMethod method) {
  WebRequestOptions request;
  request.url = address;
  request.method = static_cast<int>(method);
  request.add_default_headers = false;
  request.headers =
      "User-Agent: " + options.user_agent + "\r\nAccept-Language: zh-cn\r\nConnection: Keep-Alive";
  if (!options.referer.empty())
    request.headers += "\r\nReferer: " + options.referer;
  request.timeout_ms_override = options.phase_limit_ms;
  return request;
}

// The total length a one-byte ranged GET reports: Content-Range of a 206, or
// Content-Length of a 200 from a server that ignores ranges (its body is cut
// after the first byte). Nullopt when the answer tells no total.
std::optional<int64_t> ranged_total(const std::string& address,
                                    const RemoteLengthOptions& options) {
  WebRequestOptions request = probe_request(address, options, HttpMethod::Get);
  request.headers += "\r\nRange: bytes=0-0";
  request.body_limit = 1;
  const WebResponse response = web_request(request);
  if (response.status == kPartialContent)
    return range_total(response.returned_headers);
  if (response.status == 200) {
    if (const auto length = header_of(response.returned_headers, "Content-Length"))
      return whole_number(*length);
  }
  return std::nullopt;
}

}  // namespace

int64_t remote_length(const std::string& address, const RemoteLengthOptions& options) {
  const WebResponse head = web_request(probe_request(address, options, HttpMethod::Head));
  std::optional<std::string> length;
  if (head.status == 200)
    length = header_of(head.returned_headers, "Content-Length");
  if (length)
    return whole_number(*length).value_or(0);
  // No answer at all: a second request would only wait as long again.
  if (head.status == 0)
    return -1;
  // Download hosts may refuse HEAD (404) while GET works.
  if (const std::optional<int64_t> total = ranged_total(address, options))
    return *total;
  return head.status == 200 ? 0 : -1;
}

int64_t local_size(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<int64_t>(size);
}

bool already_downloaded(const std::string& address, const std::string& video_path,
                        const RemoteLengthOptions& options) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(video_path, error))
    return false;
  const int64_t announced = remote_length(address, options);
  return announced > 0 && announced == local_size(video_path);
}

}  // namespace pelmora
