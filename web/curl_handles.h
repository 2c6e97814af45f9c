// Owning handles for libcurl's easy handle, header list, URL handle and the
// texts it allocates, and growing a header list without leaking it when an
// append fails. For use inside web/.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace pelmora {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFreeDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlListDeleter>;
using CurlUrlHandle = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlText = std::unique_ptr<char, CurlFreeDeleter>;

// Appends one line; false (the list unchanged) when curl has no memory for it.
inline bool append_header_line(CurlHeaderList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr)
    return false;
  (void)list.release();  // now owned through `grown`
  list.reset(grown);
  return true;
}

}  // namespace pelmora
