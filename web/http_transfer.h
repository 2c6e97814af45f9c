// One HTTP transfer on a libcurl easy handle: the one place a handle is set
// up for a request (see HttpRequest for the rules every request keeps). It
// reads each answer's head, follows redirects itself and hands the final
// answer to a BodySink.
//
// It drives nothing: a blocking caller performs the handle (HttpClient), an
// event loop adds it to a multi handle. Either way, once the handle's
// transfer ended, finish() says whether the handle was set up again for
// another request (a redirect to follow: perform or add it again) or the
// result is final. attach and finish reset the handle, so it must not be in a
// multi handle while they run, and a driver's own options (CURLOPT_PRIVATE)
// are set again after each. The transfer must outlive the handle's use
// for it (libcurl keeps pointers into it until the handle is reset or
// cleaned up). Everything, the sink's calls included, happens on the driving
// thread; only the request's abort flag is set from elsewhere.
//
// For use inside web/: it shows libcurl's types.
#pragma once

#include <curl/curl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/body_sink.h"
#include "web/curl_failure.h"
#include "web/curl_handles.h"
#include "web/http_request.h"
#include "web/http_result.h"
#include "web/response_head.h"

namespace pelmora {

class HttpTransfer {
 public:
  HttpTransfer(HttpRequest request, BodySink& sink);
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Resets `handle` and sets it up for the request; false when a setting
  // failed (result() says which).
  bool attach(CURL* handle);
  // The handle's transfer ended with `code`. True: a redirect is followed and
  // the handle is set up for it. False: result() is final.
  bool finish(CURL* handle, CURLcode code);
  const HttpResult& result() const { return result_; }

 private:
  static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t body_callback(char* data, std::size_t size, std::size_t count, void* self);
  static int progress_callback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  bool build_header_lists();
  bool set_options(CURL* handle);
  bool on_header_line(std::string_view line);
  bool on_head_end();
  std::size_t on_body(const char* data, std::size_t size);
  bool over_cap(std::size_t size) const;
  bool aborted() const;
  void stop(HttpStep step, CURLcode code, std::string message = {});
  HttpStep failed_step(CURL* handle, CURLcode code) const;
  CurlEndFacts end_facts(CURL* handle) const;
  void go_on_to_redirect_target();
  void end_with(HttpStep step, CURLcode code, std::string message, const CurlEndFacts& facts = {});

  HttpRequest request_;  // of the request under way; a followed redirect rewrites it
  BodySink& sink_;
  CurlHeaderList server_headers_;
  CurlHeaderList proxy_headers_;
  std::array<char, CURL_ERROR_SIZE> error_{};

  // The answer being read.
  ResponseHead head_;
  std::optional<std::uint64_t> announced_;  // its Content-Length (saturated)
  bool in_head_ = false;
  bool head_delivered_ = false;  // head_ is the final answer's and went to the sink
  bool following_ = false;       // head_ is a redirect to next_url_: its body is dropped
  std::string next_url_;
  std::size_t body_bytes_ = 0;
  int redirects_ = 0;

  // What a callback stopped the transfer for.
  HttpStep stopped_ = HttpStep::kNone;
  CURLcode stop_code_ = CURLE_OK;
  std::string stop_message_;

  HttpResult result_;
};

}  // namespace pelmora
