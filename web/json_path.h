// Paths into a JSON value: "data.pages[0].cid", "[2].name", "" for the root.
// A member name runs up to the next "." or "["; subscripts are 0-based.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelmora {

struct JsonPathStep {
  bool is_index = false;
  std::string name;       // member step
  std::size_t index = 0;  // subscript step
};

// The steps of a path, a stray byte of a member name as U+FFFD (as in a parsed
// document); nullopt for a malformed one (empty member name,
// unclosed or non-numeric subscript, text after "]" that is no step).
std::optional<std::vector<JsonPathStep>> parse_json_path(std::string_view path);

// The value the steps name, or nullptr.
const nlohmann::ordered_json* find_json(const nlohmann::ordered_json& root,
                                        const std::vector<JsonPathStep>& steps);
nlohmann::ordered_json* find_json(nlohmann::ordered_json& root,
                                  const std::vector<JsonPathStep>& steps);

// The place to write the value the steps name: an existing value, a new
// member of an existing object, or a new element just past the end of an
// existing array. nullptr when the parent is missing or of the wrong kind.
nlohmann::ordered_json* json_slot(nlohmann::ordered_json& root,
                                  const std::vector<JsonPathStep>& steps);

}  // namespace pelmora
