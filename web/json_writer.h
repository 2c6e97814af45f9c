// Compact JSON text of an nlohmann value, written the way the program's
// records have always been written: JavaScript number forms and a fixed set
// of escaped characters. Used by JsonDoc; nlohmann's dump is not used because
// its number and escape forms differ.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace pelmora {

// Appends the compact JSON text of `value`.
void append_json(std::string& out, const nlohmann::ordered_json& value);

// The plain form of a value: a text as itself, a number as JavaScript writes
// it, arrays as their elements' plain forms joined by ",", objects as
// "[object Object]", null as empty text.
std::string plain_text(const nlohmann::ordered_json& value);

}  // namespace pelmora
