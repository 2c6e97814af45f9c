#include "web/json_path.h"

#include "web/utf8.h"

namespace pelmora {
namespace {

using Json = nlohmann::ordered_json;

// Subscripts beyond this are no index any document can have.
constexpr std::size_t kMaxIndex = 1'000'000'000;

Json* child(Json& parent, const JsonPathStep& step) {
  if (step.is_index) {
    if (!parent.is_array() || step.index >= parent.size()) {
      return nullptr;
    }
    return &parent[step.index];
  }
  if (!parent.is_object()) {
    return nullptr;
  }
  auto it = parent.find(step.name);
  return it == parent.end() ? nullptr : &*it;
}

Json* walk(Json& root, const std::vector<JsonPathStep>& steps, std::size_t count) {
  Json* current = &root;
  for (std::size_t i = 0; i < count && current != nullptr; ++i) {
    current = child(*current, steps[i]);
  }
  return current;
}

}  // namespace

std::optional<std::vector<JsonPathStep>> parse_json_path(std::string_view path) {
  std::vector<JsonPathStep> steps;
  std::size_t pos = 0;
  bool expect_member = true;  // at the start or after "."
  while (pos < path.size()) {
    if (path[pos] == '[') {
      const std::size_t close = path.find(']', pos);
      if (close == std::string_view::npos || close == pos + 1) {
        return std::nullopt;
      }
      JsonPathStep step;
      step.is_index = true;
      for (std::size_t i = pos + 1; i < close; ++i) {
        const char c = path[i];
        if (c < '0' || c > '9') {
          return std::nullopt;
        }
        step.index = step.index * 10 + static_cast<std::size_t>(c - '0');
        if (step.index > kMaxIndex) {
          return std::nullopt;
        }
      }
      steps.push_back(std::move(step));
      pos = close + 1;
      expect_member = false;
      continue;
    }
    if (!expect_member) {
      if (path[pos] != '.') {
        return std::nullopt;
      }
      ++pos;
    }
    const std::size_t end = path.find_first_of(".[", pos);
    const std::size_t stop = end == std::string_view::npos ? path.size() : end;
    if (stop == pos) {
      return std::nullopt;
    }
    JsonPathStep step;
    // Mended as the reader mends the names of a document's text: a stray
    // byte would name a member apart from the one written and read back as
    // U+FFFD, and the output would hold that name twice.
    step.name = mend_utf8(path.substr(pos, stop - pos));
    steps.push_back(std::move(step));
    pos = stop;
    expect_member = false;
  }
  return steps;
}

const Json* find_json(const Json& root, const std::vector<JsonPathStep>& steps) {
  // The walk does not change anything; one body serves both constnesses.
  return walk(const_cast<Json&>(root), steps, steps.size());
}

Json* find_json(Json& root, const std::vector<JsonPathStep>& steps) {
  return walk(root, steps, steps.size());
}

Json* json_slot(Json& root, const std::vector<JsonPathStep>& steps) {
  if (steps.empty()) {
    return &root;
  }
  Json* parent = walk(root, steps, steps.size() - 1);
  if (parent == nullptr) {
    return nullptr;
  }
  const JsonPathStep& last = steps.back();
  if (last.is_index) {
    if (!parent->is_array() || last.index > parent->size()) {
      return nullptr;
    }
    if (last.index == parent->size()) {
      parent->push_back(nullptr);
    }
    return &(*parent)[last.index];
  }
  if (!parent->is_object()) {
    return nullptr;
  }
  return &(*parent)[last.name];
}

}  // namespace pelmora
