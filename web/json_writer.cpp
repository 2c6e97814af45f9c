/*
 * Turns nlohmann values into compact JSON text and into plain text. append_json recurses through
 * objects and arrays in their stored order, hands every text and member name to append_quoted, and
 * sends every number through number_of and json_number_text, so all numbers share one format
 * whatever kind they are stored as. append_plain follows the same shape for the plain form, and
 * json_quote wraps append_quoted for a single text.
 */
#include "web/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "web/json_doc.h"
#include "web/utf8.h"

namespace pelmora {
namespace {

using Json = nlohmann::ordered_json;

// Invisible and format characters that are written as \u escapes so that the
// text survives tools that drop or reinterpret them.
bool needs_unicode_escape(char32_t c) {
  // Every range here ends at or below 0xFFFF, so append_unicode_escape can write any character
  // this accepts in four hex digits.
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) ||
         c == 0x70F || c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF0 && c <= 0xFFFF);
}

void append_unicode_escape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out.push_back(kHex[(c >> shift) & 0xF]);
  }
}

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // A byte from 0x80 starts a whole UTF-8 sequence; next_code_point moves pos past it, so this
    // branch skips the ++pos below.
    if (byte >= 0x80) {
      const std::size_t start = pos;
      const char32_t c = next_code_point(text, pos);
      // A stray byte is no character; write the replacement so the output stays JSON.
      if (c == kReplacementCharacter && pos - start == 1) {
        append_unicode_escape(out, kReplacementCharacter);
      } else if (needs_unicode_escape(c)) {
        append_unicode_escape(out, c);
      } else {
        out.append(text.substr(start, pos - start));
      }
      continue;
    }
    ++pos;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (needs_unicode_escape(byte)) {
          append_unicode_escape(out, byte);
        } else {
          out.push_back(static_cast<char>(byte));
        }
    }
  }
  out.push_back('"');
}

double number_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
      // Integer kinds are widened to double so that every number passes through json_number_text.
      return static_cast<double>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return static_cast<double>(value.get<std::uint64_t>());
    default:
      return value.get<double>();
  }
}

void append_plain(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      out += value.get_ref<const std::string&>();
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out += json_number_text(number_of(value));
      break;
    case Json::value_t::array: {
      bool first = true;
      for (const Json& element : value) {
        if (!first) {
          out.push_back(',');
        }
        first = false;
        append_plain(out, element);
      }
      break;
    }
    case Json::value_t::object:
      out += "[object Object]";
      break;
    // Null adds nothing, so its plain form is empty.
    default:
      break;
  }
}

}  // namespace

std::string json_number_text(double value) {
  if (!std::isfinite(value)) {
    return "null";
  }
  if (value == 0) {
    return "0";  // -0 too
  }
  std::string out;
  if (value < 0) {
    out.push_back('-');
    value = -value;
  }
  // Shortest round-trip digits as d[.ddd]e±x, then laid out as JavaScript does.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e_pos = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e_pos)) {
    if (c != '.') {
      digits.push_back(c);
    }
  }
  const int exponent = std::atoi(std::string(scientific.substr(e_pos + 1)).c_str());
  const int k = static_cast<int>(digits.size());
  // For 1234.5 the scientific text is 1.2345e+03: digits 12345, k 5, exponent 3, n 4, so the
  // second branch writes 1234.5.
  const int n = exponent + 1;  // value = 0.digits * 10^n
  // Whole values of up to 21 digits get trailing zeros: 100 has digits 1, k 1, n 3, which gives
  // 100.
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

std::string json_quote(std::string_view text) {
  std::string out;
  // Reserves room for the text plus its two quotes; escapes may grow it further.
  out.reserve(text.size() + 2);
  append_quoted(out, text);
  return out;
}

void append_json(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, member] : value.items()) {
        if (!first) {
          out.push_back(',');
        }
        first = false;
        // Member names are escaped exactly like text values.
        append_quoted(out, name);
        out.push_back(':');
        append_json(out, member);
      }
      out.push_back('}');
      break;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& element : value) {
        if (!first) {
          out.push_back(',');
        }
        first = false;
        append_json(out, element);
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::string:
      append_quoted(out, value.get_ref<const std::string&>());
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out += json_number_text(number_of(value));
      break;
    default:
      // Null and any other kind are written as null.
      out += "null";
      break;
  }
}

std::string plain_text(const Json& value) {
  std::string out;
  append_plain(out, value);
  return out;
}

}  // namespace pelmora
