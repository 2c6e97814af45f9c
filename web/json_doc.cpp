/*
 * Keeps one ordered nlohmann JSON value behind a pimpl and reads and writes it by text paths: each
 * call parses the path, then Impl::find looks a value up or Impl::slot gives the place a write
 * goes. Readers give empty text, 0 or an empty list when path or type does not fit; writers change
 * nothing on an unreadable path or malformed JSON. The holds flag marks a document that holds
 * nothing, after empty text was parsed or after a move.
 */
#include "web/json_doc.h"

#include <cstdint>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "web/json_path.h"
#include "web/json_reader.h"
#include "web/json_writer.h"

namespace pelmora {

using Json = nlohmann::ordered_json;

struct JsonDoc::Impl {
  Json root = Json::object();
  bool holds = true;  // false after parsing empty text: the document holds nothing

  // A document that holds nothing finds no path, the empty one included.
  const Json* find(std::string_view path) const {
    if (!holds) {
      return nullptr;
    }
    auto steps = parse_json_path(path);
    return steps ? find_json(root, *steps) : nullptr;
  }

  Json* find(std::string_view path) {
    return const_cast<Json*>(static_cast<const Impl*>(this)->find(path));
  }

  // Where a write to the path goes; nullptr when it must change nothing.
  Json* slot(std::string_view path) {
    auto steps = parse_json_path(path);
    if (!steps) {
      return nullptr;
    }
    // The empty path is the root: a write there makes a document that holds nothing hold again,
    // while any other path changes nothing on it.
    if (steps->empty()) {
      holds = true;
      return &root;
    }
    return holds ? json_slot(root, *steps) : nullptr;
  }
};

namespace {

// A value given as text or as raw JSON; nullopt when the raw JSON is malformed.
std::optional<Json> value_from(std::string_view value, bool raw_json) {
  if (!raw_json) {
    // Not raw: the text is stored as a JSON string, so "12" stays the string "12", not a number.
    return Json(std::string(value));
  }
  Json parsed;
  if (!read_json(value, parsed)) {
    return std::nullopt;
  }
  return parsed;
}

void append_to_array(Json& target, Json&& source) {
  if (source.is_array()) {
    for (Json& element : source) {
      target.push_back(std::move(element));
    }
  } else {
    target.push_back(std::move(source));
  }
}

// New members replace missing, text, true/false, number and null members;
// objects merge recursively and arrays take the new elements at their end.
void merge_into(Json& target, Json&& source) {
  if (target.is_array()) {
    append_to_array(target, std::move(source));
    return;
  }
  // Target {"a":[1],"b":{"x":1},"c":2} merged with {"a":[2],"b":{"y":2},"c":3,"d":4} gives
  // {"a":[1,2],"b":{"x":1,"y":2},"c":3,"d":4}.
  for (auto it = source.begin(); it != source.end(); ++it) {
    auto found = target.find(it.key());
    if (found == target.end()) {
      target[it.key()] = std::move(it.value());
    } else if (found->is_array()) {
      append_to_array(*found, std::move(it.value()));
    } else if (found->is_object()) {
      // An object member meeting a non-object keeps its old value; the new one is dropped.
      if (it.value().is_object()) {
        merge_into(*found, std::move(it.value()));
      }
    } else {
      *found = std::move(it.value());
    }
  }
}

void collect_leaves(const Json& value, bool recursive, std::vector<std::string>& out) {
  for (const Json& item : value) {
    // Null is skipped, and containers are entered only when recursive, depth first in document
    // order.
    if (item.is_string() || item.is_number() || item.is_boolean()) {
      out.push_back(plain_text(item));
    } else if (recursive && (item.is_object() || item.is_array())) {
      collect_leaves(item, recursive, out);
    }
  }
}

}  // namespace

JsonDoc::JsonDoc() : impl_(std::make_unique<Impl>()) {}
JsonDoc::~JsonDoc() = default;
JsonDoc::JsonDoc(JsonDoc&&) noexcept = default;
JsonDoc& JsonDoc::operator=(JsonDoc&&) noexcept = default;

// A moved-from document reads as one that holds nothing.
const JsonDoc::Impl& JsonDoc::view() const {
  // Built once and shared by every moved-from document.
  static const Impl nothing{Json(), false};
  return impl_ ? *impl_ : nothing;
}

// A moved-from document gets a fresh Impl that still holds nothing, so only parse, clear or a
// write to the empty path fills it.
JsonDoc::Impl& JsonDoc::edit() {
  if (!impl_) {
    impl_ = std::make_unique<Impl>();
    impl_->holds = false;
  }
  return *impl_;
}

bool JsonDoc::parse(std::string_view text) {
  Impl& d = edit();
  // The old content goes before parsing, so a failed parse of non-empty text leaves a held null,
  // not the previous document.
  d.root = nullptr;
  d.holds = !text.empty();
  if (!d.holds) {
    return false;
  }
  Json value;
  if (!read_json(text, value)) {
    return false;
  }
  d.root = std::move(value);
  // Text that parses to null still returns false.
  return !d.root.is_null();
}

std::string JsonDoc::to_text() const {
  return get_json("");
}

void JsonDoc::set_text(std::string_view path, std::string_view text) {
  if (Json* target = edit().slot(path)) {
    *target = std::string(text);
  }
}

void JsonDoc::set_number(std::string_view path, double number) {
  if (Json* target = edit().slot(path)) {
    *target = number;
  }
}

std::string JsonDoc::get_text(std::string_view path) const {
  const Json* value = view().find(path);
  return value ? plain_text(*value) : std::string();
}

std::string JsonDoc::get_json(std::string_view path) const {
  std::string out;
  if (const Json* value = view().find(path)) {
    append_json(out, *value);
  }
  return out;
}

double JsonDoc::get_number(std::string_view path) const {
  const Json* value = view().find(path);
  // Only JSON numbers convert: a text "5" reads as 0.0.
  return value && value->is_number() ? value->get<double>() : 0.0;
}

std::string JsonDoc::get_id_text(std::string_view path) const {
  const Json* value = view().find(path);
  if (value == nullptr) {
    return {};
  }
  // Unsigned first, since 18446744073709551615 fits only uint64_t; floats go through
  // json_number_text, and text or other types give empty.
  if (value->is_number_unsigned()) {
    return std::to_string(value->get<std::uint64_t>());
  }
  if (value->is_number_integer()) {
    return std::to_string(value->get<std::int64_t>());
  }
  if (value->is_number_float()) {
    return json_number_text(value->get<double>());
  }
  return {};
}

int JsonDoc::count(std::string_view path) const {
  const Json* value = view().find(path);
  return value && value->is_array() ? static_cast<int>(value->size()) : 0;
}

JsonDoc JsonDoc::get_object(std::string_view path) const {
  JsonDoc copy;
  if (const Json* value = view().find(path)) {
    copy.impl_->root = *value;
  } else {
    copy.impl_->holds = false;
  }
  return copy;
}

void JsonDoc::clear() {
  Impl& d = edit();
  d.root = Json::object();
  d.holds = true;
}

bool JsonDoc::exists(std::string_view path) const {
  const Json* value = view().find(path);
  return value != nullptr && !value->is_null();
}

int JsonDoc::type_of(std::string_view path) const {
  const Json* value = view().find(path);
  if (value == nullptr) {
    return 0;
  }
  // Every number kind gives 2, and 3 is never returned.
  switch (value->type()) {
    case Json::value_t::null:
      return 0;
    case Json::value_t::boolean:
      return 1;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return 2;
    case Json::value_t::object:
      return 4;
    case Json::value_t::array:
      return 5;
    case Json::value_t::string:
      return 6;
    default:
      return -1;
  }
}

bool JsonDoc::set_json(std::string_view path, std::string_view json, bool merge) {
  Json value;
  if (!read_json(json, value)) {
    return false;
  }
  // Merge only into an array, which takes any value, or into an object with an object; otherwise
  // the value replaces what is at the path, as without merge.
  if (merge) {
    Json* existing = edit().find(path);
    if (existing != nullptr &&
        (existing->is_array() || (existing->is_object() && value.is_object()))) {
      merge_into(*existing, std::move(value));
      return true;
    }
  }
  Json* target = edit().slot(path);
  if (target == nullptr) {
    return false;
  }
  *target = std::move(value);
  return true;
}

std::vector<std::string> JsonDoc::member_names(std::string_view path) const {
  std::vector<std::string> names;
  const Json* value = view().find(path);
  if (value != nullptr && value->is_object()) {
    for (auto it = value->begin(); it != value->end(); ++it) {
      names.push_back(it.key());
    }
  }
  return names;
}

void JsonDoc::append(std::string_view path, std::string_view value, bool raw_json, bool at_front) {
  std::optional<Json> item = value_from(value, raw_json);
  if (!item) {
    return;
  }
  Json* target = edit().slot(path);
  if (target == nullptr) {
    return;
  }
  // Anything there that is not an array, a missing value included, is replaced by an empty array
  // first, so its old content is lost.
  if (!target->is_array()) {
    *target = Json::array();
  }
  if (at_front) {
    target->insert(target->begin(), std::move(*item));
  } else {
    target->push_back(std::move(*item));
  }
}

std::string JsonDoc::get_element_text(std::string_view path, int index, bool plain) const {
  const Json* array = view().find(path);
  if (array == nullptr || !array->is_array() || index < 0 ||
      static_cast<std::size_t>(index) >= array->size()) {
    return {};
  }
  const Json& element = (*array)[static_cast<std::size_t>(index)];
  if (plain) {
    // plain gives only string elements, unquoted; a number then gives empty text, while the JSON
    // form gives its text.
    return element.is_string() ? element.get<std::string>() : std::string();
  }
  std::string out;
  append_json(out, element);
  return out;
}

JsonDoc JsonDoc::get_element_object(std::string_view path, int index) const {
  JsonDoc copy;
  const Json* array = view().find(path);
  if (array != nullptr && array->is_array() && index >= 0 &&
      static_cast<std::size_t>(index) < array->size()) {
    copy.impl_->root = (*array)[static_cast<std::size_t>(index)];
  } else {
    copy.impl_->holds = false;
  }
  return copy;
}

void JsonDoc::set_element(std::string_view path, int index, std::string_view value, bool raw_json) {
  Json* array = edit().find(path);
  // An index equal to the size appends: on a 3-element array index 3 appends, index 4 changes
  // nothing.
  if (array == nullptr || !array->is_array() || index < 0 ||
      static_cast<std::size_t>(index) > array->size()) {
    return;
  }
  std::optional<Json> item = value_from(value, raw_json);
  if (!item) {
    return;
  }
  if (static_cast<std::size_t>(index) == array->size()) {
    array->push_back(std::move(*item));
  } else {
    (*array)[static_cast<std::size_t>(index)] = std::move(*item);
  }
}

void JsonDoc::remove_at(std::string_view path, int index) {
  Json* array = edit().find(path);
  if (array != nullptr && array->is_array() && index >= 0 &&
      static_cast<std::size_t>(index) < array->size()) {
    array->erase(static_cast<std::size_t>(index));
  }
}

void JsonDoc::remove(std::string_view path) {
  auto steps = parse_json_path(path);
  // The empty path names the root, which remove leaves alone; a document that holds nothing has
  // nothing to remove.
  if (!steps || steps->empty() || !view().holds) {
    return;
  }
  JsonPathStep last = std::move(steps->back());
  steps->pop_back();
  Json* parent = find_json(edit().root, *steps);
  if (parent == nullptr) {
    return;
  }
  if (last.is_index) {
    if (parent->is_array() && last.index < parent->size()) {
      parent->erase(last.index);
    }
  } else if (parent->is_object()) {
    parent->erase(last.name);
  }
}

std::vector<std::string> JsonDoc::leaf_values(std::string_view path, bool recursive) const {
  std::vector<std::string> values;
  const Json* value = view().find(path);
  // A leaf at the path itself gives an empty list; only the members of a container are listed.
  if (value != nullptr && (value->is_object() || value->is_array())) {
    collect_leaves(*value, recursive, values);
  }
  return values;
}

}  // namespace pelmora
