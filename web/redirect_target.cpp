#include "web/redirect_target.h"

#include "web/curl_handles.h"
#include "web/http_text.h"

namespace pelmora {

bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

RedirectTarget redirect_target(std::string_view base, std::string_view location) {
  const CurlUrlHandle url(curl_url());
  if (!url)
    return {};
  const std::string base_text(base);
  const std::string location_text(location);
  // An address without a scheme is sent as http, so it is read so here too;
  // a Location is taken as libcurl's own redirect following takes it.
  if (curl_url_set(url.get(), CURLUPART_URL, base_text.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location_text.c_str(),
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return {};
  }
  char* raw = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &raw, 0) != CURLUE_OK || raw == nullptr)
    return {};
  const std::string scheme = ascii_lower(CurlText(raw).get());
  if (scheme != "http" && scheme != "https")
    return {.other_protocol = true};
  raw = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK || raw == nullptr)
    return {};
  return {.url = CurlText(raw).get()};
}

}  // namespace pelmora
