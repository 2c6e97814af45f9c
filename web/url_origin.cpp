/*
 * Parses an address with libcurl's URL API and rebuilds its origin from the scheme, host and port
 * libcurl reports for it. Any parse failure, or a scheme other than http or https, gives an empty
 * string.
 */
#include "web/url_origin.h"

#include "web/curl_handles.h"
#include "web/http_text.h"

namespace pelmora {

namespace {

// CURLU_DEFAULT_PORT makes the port part give the scheme's default when the address names none.
// Any error from curl_url_get gives an empty string.
std::string url_part(CURLU* url, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, CURLU_DEFAULT_PORT) != CURLUE_OK)
    return {};
  const CurlText part(raw);
  return raw == nullptr ? std::string() : std::string(raw);
}

}  // namespace

std::string url_origin(std::string_view address) {
  const CurlUrlHandle url(curl_url());
  if (!url)
    return {};
  const std::string text(address);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return {};
  const std::string scheme = ascii_lower(url_part(url.get(), CURLUPART_SCHEME));
  const std::string host = ascii_lower(url_part(url.get(), CURLUPART_HOST));
  const std::string port = url_part(url.get(), CURLUPART_PORT);
  if ((scheme != "http" && scheme != "https") || host.empty() || port.empty())
    return {};
  return scheme + "://" + host + ":" + port;
}

}  // namespace pelmora
