// The header fields of one request, shared by WebRequest and its tests.
#pragma once

#include <string>
#include <vector>

#include "web/web_request.h"

namespace pelmora {

struct HeaderField {
  std::string name;
  std::string value;  // empty: the field is not sent (and no later default takes its place)
};

// Fields in wire order: the caller's lines, the missing defaults, then
// Proxy-Authorization and Cookie unless the caller's lines set them already.
std::vector<HeaderField> request_header_fields(const WebRequestOptions& options);

bool has_field(const std::vector<HeaderField>& fields, std::string_view name);

}  // namespace pelmora
