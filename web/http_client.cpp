/*
 * Owns one libcurl easy handle per client and runs each request on it synchronously. perform
 * builds an HttpTransfer that attaches to the handle and is driven by curl_easy_perform until
 * finish says it is done. The handle is then reset, so the next request starts from fresh options
 * while the connection cache stays.
 */
#include "web/http_client.h"

#include <curl/curl.h>

#include "web/curl_failure.h"
#include "web/http_global.h"
#include "web/http_transfer.h"

namespace pelmora {

HttpClient::HttpClient() {
  global_http_init();
  handle_ = curl_easy_init();
}

HttpClient::~HttpClient() {
  if (handle_ != nullptr)
    curl_easy_cleanup(handle_);
}

HttpResult HttpClient::perform(const HttpRequest& request, BodySink& sink) {
  HttpResult result;
  // curl_easy_init may have failed in the constructor; that comes back as a CURLE_FAILED_INIT
  // result rather than an exception.
  if (handle_ == nullptr) {
    result.step = HttpStep::kHandle;
    result.curl_code = CURLE_FAILED_INIT;
    result.transport = transport_failure_of(CURLE_FAILED_INIT);
    result.message = "could not create a request handle";
    return result;
  }
  try {
    HttpTransfer transfer(request, sink);
    if (transfer.attach(handle_)) {
      // finish takes each curl_easy_perform code and returns true to run the handle again; the
      // loop body is empty because finish does the work.
      while (transfer.finish(handle_, curl_easy_perform(handle_))) {
      }
    }
    result = transfer.result();
  } catch (...) {
    result = HttpResult{};
    result.step = HttpStep::kSend;
    result.curl_code = CURLE_OUT_OF_MEMORY;
    result.transport = transport_failure_of(CURLE_OUT_OF_MEMORY);
    result.message = "request failed inside the client";
  }
  // No setting may point into the transfer once it is gone; the connection stays.
  curl_easy_reset(handle_);
  return result;
}

// A fresh client per call, so no connection is shared between calls.
HttpResult http_perform(const HttpRequest& request, BodySink& sink) {
  HttpClient client;
  return client.perform(request, sink);
}

}  // namespace pelmora
