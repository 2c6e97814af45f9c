// Shapes the request headers: defaults, name normalisation, caller lines first.
#include "web/request_headers.h"

#include <algorithm>
#include <array>

#include "web/base64.h"
#include "web/cookies.h"
#include "web/http_headers.h"
#include "web/http_text.h"

namespace pelmora {

namespace {

// One line added to the caller's header text when the caller has not named it; post_only limits it
// to requests whose method maps to POST.
struct DefaultHeader {
  std::string_view name;
  std::string_view value;  // empty: the request address
  bool post_only;
};

// Defaults are appended in this order after the caller's lines; Referer's empty value makes it
// carry the request address itself.
constexpr std::array<DefaultHeader, 5> kDefaultHeaders = {{
    {"Accept", "*/*", false},
    {"Referer", "", false},
    {"Accept-Language", "zh-cn", false},
    {"User-Agent", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)", false},
    {"Content-Type", "application/x-www-form-urlencoded", true},
}};

// Starts from the caller's text and appends each missing default as a new CRLF-separated line. A
// default is skipped when "Name:" occurs anywhere in the caller's text, letter case ignored.
// Example: a GET with caller text "Accept: text/html" gains Referer, Accept-Language and
// User-Agent, but not Accept and not the POST-only Content-Type.
std::string header_text_to_send(const WebRequestOptions& options) {
  std::string text = options.headers;
  if (options.add_default_headers) {
    bool post = http_method_from_number(options.method) == HttpMethod::Post;
    for (const DefaultHeader& header : kDefaultHeaders) {
      if (header.post_only && !post)
        continue;
      std::string marker = std::string(header.name) + ":";
      if (find_ignore_case(options.headers, marker) != std::string::npos)
        continue;
      text += "\r\n";
      text += marker;
      text += ' ';
      text += header.value.empty() ? std::string_view(options.url) : header.value;
    }
  }
  // Normalisation runs after the defaults are added, so it reaches default and caller lines alike.
  if (options.normalise_header_names)
    text = normalise_headers(text);
  return text;
}

// A later line of the same name replaces the value in place, as the
// platform client's set-header call did.
void set_field(std::vector<HeaderField>& fields, std::string name, std::string value) {
  // Names compare ignoring letter case, so "accept" and "Accept" share one field, which keeps the
  // first spelling and position and takes the last value.
  auto it = std::find_if(fields.begin(), fields.end(), [&](const HeaderField& field) {
    return equals_ignore_case(field.name, name);
  });
  if (it != fields.end()) {
    it->value = std::move(value);
  } else {
    fields.push_back({std::move(name), std::move(value)});
  }
}

// Unlike set_field, this lets an existing field win: any field of that name, even one with an
// empty value, blocks the addition.
void add_unless_named(std::vector<HeaderField>& fields, std::string name, std::string value) {
  if (!has_field(fields, name))
    fields.push_back({std::move(name), std::move(value)});
}

}  // namespace

bool has_field(const std::vector<HeaderField>& fields, std::string_view name) {
  return std::any_of(fields.begin(), fields.end(), [&](const HeaderField& field) {
    return equals_ignore_case(field.name, name);
  });
}

// Splits the assembled text on CRLF, drops lines with no name and the exact line "Connection:
// keep-alive", and folds repeated names into their first position.
std::vector<HeaderField> request_header_fields(const WebRequestOptions& options) {
  std::vector<HeaderField> fields;
  const std::string text = header_text_to_send(options);
  for (std::string_view line : split_text(text, "\r\n")) {
    std::string name = header_name(line);
    if (name.empty())
      continue;
    std::string value = header_value(line);
    // Both name and value must match this exact spelling for the line to be dropped; other
    // spellings pass this check.
    if (name == "Connection" && value == "keep-alive")
      continue;
    set_field(fields, std::move(name), std::move(value));
  }
  // Needs a proxy, a proxy user and credential flag 1. The value is "Basic " plus base64 of
  // "user:password", e.g. user "a" with password "b" gives "Basic YTpi".
  if (!options.proxy.empty() && !options.proxy_user.empty() && options.proxy_credential_flag == 1) {
    std::string credentials = options.proxy_user + ":" + options.proxy_password;
    add_unless_named(fields, "Proxy-Authorization", "Basic " + base64_encode(credentials));
  }
  // Cookie text is trimmed of surrounding spaces; an empty result still blocks nothing later but
  // is left out by request_header_text.
  if (options.cookies) {
    add_unless_named(fields, "Cookie",
                     std::string(trim_spaces(cookie_text_to_send(*options.cookies))));
  }
  return fields;
}

// Joins fields as "Name: value" with CRLF between them and none at the end, skipping empty values;
// a caller line "Referer:" therefore sends no Referer at all.
std::string request_header_text(const WebRequestOptions& options) {
  std::string text;
  for (const HeaderField& field : request_header_fields(options)) {
    if (field.value.empty())
      continue;
    if (!text.empty())
      text += "\r\n";
    text += field.name + ": " + field.value;
  }
  return text;
}

}  // namespace pelmora
