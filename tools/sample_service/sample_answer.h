// One answer of the sample service as a route makes it, before a fault
// spoils its delivery, and the small pieces the routes share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/sample_service/sample_catalog.h"

namespace pelmora {

struct SampleAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool synthetic = false;  // the body is synthetic_size bytes made on the fly
  std::uint64_t synthetic_size = 0;
};

inline constexpr std::string_view kSampleJsonType = "application/json; charset=utf-8";
inline constexpr std::string_view kSampleHtmlType = "text/html; charset=utf-8";
// Stands for the service's origin in fixture addresses until an answer is sent.
inline constexpr std::string_view kSampleOriginMarker = "{origin}";

// {"code":code,"message":message,"ttl":1}
SampleJson service_status(int code, std::string_view message);
// {"code":0,"message":"0","ttl":1,"data":data}
SampleJson ok_json(SampleJson data);
// A small HTML page with an error status.
SampleAnswer error_page_answer(int status);
std::string replace_every(std::string text, std::string_view from, std::string_view to);
// A whole decimal number and nothing else.
bool parse_number(std::string_view text, std::uint64_t& value);

}  // namespace pelmora
