#include "download/completeness_check.h"

#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "web/http_text.h"
#include "web/web_request.h"

namespace pelmora {

namespace {

// Content-Length of the response header lines; 0 when missing or no number.
int64_t content_length_of(std::string_view header_text) {
  for (std::string_view line : split_text(header_text, "\r\n")) {
    if (!equals_ignore_case(header_name(line), "Content-Length"))
      continue;
    const std::string value = header_value(line);
    int64_t length = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    return error == std::errc() ? length : 0;
  }
  return 0;
}

}  // namespace

int64_t remote_length(const std::string& address, const RemoteLengthOptions& options) {
  WebRequestOptions request;
  request.url = address;
  request.method = static_cast<int>(HttpMethod::Head);
  request.add_default_headers = false;
  request.headers = std::string("User-Agent: ") + kHeadUserAgent +
                    "\r\nAccept-Language: zh-cn\r\nConnection: Keep-Alive";
  request.timeout_ms_override = options.phase_limit_ms;
  const WebResponse response = web_request(request);
  if (response.status != 200)
    return -1;
  return content_length_of(response.returned_headers);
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
