// The blocking way to make HTTP requests (see HttpRequest for the rules each
// keeps): one libcurl easy handle, kept from one request to the next so that
// a connection can be reused, performing one request at a time on the
// calling thread. One client belongs to one thread at a time; separate
// clients run in parallel freely. Failures are results; never throws.
#pragma once

#include "web/body_sink.h"
#include "web/http_request.h"
#include "web/http_result.h"

namespace pelmora {

class HttpClient {
 public:
  HttpClient();  // global_http_init first, then the handle
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request, following redirects as it says, and hands the final
  // answer to `sink` before returning.
  HttpResult perform(const HttpRequest& request, BodySink& sink);

 private:
  void* handle_ = nullptr;  // libcurl's CURL*, kept out of this header
};

// One request on a client of its own.
HttpResult http_perform(const HttpRequest& request, BodySink& sink);

}  // namespace pelmora
