#include "tools/sample_service/sample_answer.h"

namespace pelmora {

SampleJson service_status(int code, std::string_view message) {
  SampleJson value = SampleJson::object();
  value["code"] = code;
  value["message"] = message;
  value["ttl"] = 1;
  return value;
}

SampleAnswer error_page_answer(int status) {
  const std::string code = std::to_string(status);
  return {status, std::string(kSampleHtmlType),
          "<html><head><title>" + code + "</title></head><body><h1>" + code +
              "</h1><hr><center>sample service</center></body></html>"};
}

std::string replace_every(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace pelmora
