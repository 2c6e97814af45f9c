/*
 * Fetches one picture with a body limit and only the identity header lines it is given.
 */
#include "service/picture_fetch.h"

#include "web/http_text.h"

namespace pelmora {

HttpGetResult fetch_picture(std::string_view address, std::string_view identity_headers) {
  if (address.empty())
    return {.error = "no address"};
  HttpGetOptions options;
  options.max_body_bytes = kPictureMaxBytes;
  // Empty pieces, such as the one after a trailing CR LF, are skipped.
  for (std::string_view line : split_text(identity_headers, "\r\n")) {
    if (!line.empty())
      options.headers.emplace_back(line);
  }
  return http_get(address, options);
}

}  // namespace pelmora
