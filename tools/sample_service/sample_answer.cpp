/*
 * Builds the JSON status envelope and HTML error pages the sample routes return, plus text
 * replacement and strict number parsing.
 */
#include "tools/sample_service/sample_answer.h"

#include <charconv>

namespace pelmora {

SampleJson service_status(int code, std::string_view message) {
  SampleJson value = SampleJson::object();
  value["code"] = code;
  value["message"] = message;
  value["ttl"] = 1;
  return value;
}

SampleJson ok_json(SampleJson data) {
  SampleJson value = service_status(0, "0");
  value["data"] = std::move(data);
  return value;
}

SampleAnswer error_page_answer(int status) {
  const std::string code = std::to_string(status);
  return {status, std::string(kSampleHtmlType),
          "<html><head><title>" + code + "</title></head><body><h1>" + code +
              "</h1><hr><center>sample service</center></body></html>"};
}

// Searching resumes after the inserted text, so a replacement containing from is not rescanned:
// "a" to "aa" in "aa" gives "aaaa".
std::string replace_every(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Fails on empty text, a sign, spaces, trailing characters or a value past 64 bits.
bool parse_number(std::string_view text, std::uint64_t& value) {
  if (text.empty())
    return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace pelmora
