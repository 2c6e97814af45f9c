// Parses arbitrary text, writes it out and reads the output again: a document
// that parsed must give valid JSON that parses to the very same text.
// An input of the form "#path\njson" also writes and reads through that path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "web/json_doc.h"

namespace {

void check_round_trip(const pelmora::JsonDoc& doc) {
  const std::string text = doc.to_text();
  if (text.empty()) {
    return;  // holds nothing
  }
  if (!nlohmann::json::accept(text)) {
    std::abort();
  }
  pelmora::JsonDoc again;
  if (!again.parse(text) && text != "null") {
    std::abort();
  }
  if (again.to_text() != text) {
    std::abort();
  }
}

void read_around(const pelmora::JsonDoc& doc, std::string_view path) {
  (void)doc.get_text(path);
  (void)doc.get_json(path);
  (void)doc.get_number(path);
  (void)doc.get_id_text(path);
  (void)doc.count(path);
  (void)doc.type_of(path);
  (void)doc.leaf_values(path, true);
  (void)doc.get_element_text(path, 0, true);
  (void)doc.get_object(path).to_text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view path = "data.list[0].aid";
  if (!input.empty() && input[0] == '#') {
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos) {
      return 0;
    }
    path = input.substr(1, end - 1);
    input.remove_prefix(end + 1);
  }

  pelmora::JsonDoc doc;
  const bool ok = doc.parse(input);
  const std::string text = doc.to_text();
  if (ok) {
    check_round_trip(doc);
  } else if (text != "null" && text != "") {
    std::abort();
  }

  read_around(doc, "");
  read_around(doc, path);
  for (const std::string& name : doc.member_names("")) {
    read_around(doc, name);
  }

  doc.set_text(path, input.substr(0, 64));
  doc.set_number(std::string(path) + ".n", static_cast<double>(size) / 3);
  doc.append(path, input.substr(0, 16), ok);
  doc.set_json(path, input, true);
  check_round_trip(doc);
  doc.remove(path);
  check_round_trip(doc);
  return 0;
}
