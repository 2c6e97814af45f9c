// Program text <-> UTF-8, UTF-16LE, the settings file's GB18030 and named charsets.
#include "web/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "web/utf8.h"

namespace pelmora {
namespace {

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

struct Converter {
  const char* to;
  const char* from;
  std::string_view replacement;  // in the target encoding, for undecodable input
  bool from_utf8;                // skip a whole UTF-8 sequence on a failure
};

// nullopt when iconv does not know one of the encodings.
std::optional<std::string> convert(std::string_view bytes, const Converter& converter) {
  iconv_t handle = iconv_open(converter.to, converter.from);
  if (handle == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  std::string out;
  out.reserve(bytes.size() * 2);
  std::string input(bytes);
  char* in_ptr = input.data();
  std::size_t in_left = input.size();
  char chunk[4096];
  const auto drain = [&](char* out_end) {
    out.append(chunk, static_cast<std::size_t>(out_end - chunk));
  };
  while (in_left > 0) {
    char* out_ptr = chunk;
    std::size_t out_left = sizeof chunk;
    const std::size_t result = iconv(handle, &in_ptr, &in_left, &out_ptr, &out_left);
    const int error = errno;
    drain(out_ptr);
    if (result != static_cast<std::size_t>(-1) || error == E2BIG)
      continue;
    // An undecodable or unencodable sequence, or one cut off at the end.
    out.append(converter.replacement);
    std::size_t skip = 1;
    if (converter.from_utf8) {
      skip = 0;
      next_code_point(std::string_view(in_ptr, in_left), skip);
    }
    skip = std::min(skip, in_left);
    in_ptr += skip;
    in_left -= skip;
  }
  // Stateful encodings may still owe a shift sequence.
  char* out_ptr = chunk;
  std::size_t out_left = sizeof chunk;
  iconv(handle, nullptr, nullptr, &out_ptr, &out_left);
  drain(out_ptr);
  iconv_close(handle);
  return out;
}

void put_unit(Bytes& out, char32_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

std::string trimmed_lower(std::string_view name) {
  const auto junk = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; };
  while (!name.empty() && junk(name.front())) name.remove_prefix(1);
  while (!name.empty() && junk(name.back())) name.remove_suffix(1);
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

Bytes text_to_utf16(std::string_view text, bool no_terminator) {
  Bytes out;
  if (text.empty())
    return out;
  out.reserve(text.size() * 2 + 2);
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = next_code_point(text, pos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put_unit(out, 0xD800 + (cp >> 10));
      put_unit(out, 0xDC00 + (cp & 0x3FF));
    } else {
      put_unit(out, cp);
    }
  }
  if (!no_terminator)
    put_unit(out, 0);
  return out;
}

std::string text_from_utf16(std::string_view bytes) {
  std::string text;
  const auto unit_at = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = unit_at(i);
    if (unit == 0)
      break;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A lone surrogate is not a character.
    append_utf8(text, unit >= 0xD800 && unit <= 0xDFFF ? kReplacementCharacter : unit);
  }
  return text;
}

Bytes text_to_settings_encoding(std::string_view text) {
  // Clean the text first so every sequence that reaches iconv is encodable.
  const std::string clean = text_from_utf8(text);
  return convert(clean, {"GB18030", "UTF-8", "?", true}).value_or(Bytes());
}

std::string text_from_settings_encoding(std::string_view bytes) {
  return convert(bytes, {"UTF-8", "GB18030", kUtf8Replacement, false}).value_or(std::string());
}

std::string text_from_charset(std::string_view bytes, const std::string& charset) {
  std::string name = trimmed_lower(charset);
  // Charset names are plain tokens; iconv suffixes such as "//IGNORE" are not names.
  if (name.empty() ||
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789._:-") != std::string::npos) {
    return {};
  }
  // Pages labelled with the older Chinese sets use GBK characters freely.
  if (name == "gb2312" || name == "gbk" || name == "x-gbk" || name == "cp936")
    name = "gb18030";
  const bool from_utf8 = name == "utf-8" || name == "utf8";
  return convert(bytes, {"UTF-8", name.c_str(), kUtf8Replacement, from_utf8})
      .value_or(std::string());
}

std::string text_from_utf8(std::string_view bytes) {
  std::size_t end = bytes.find('\0');
  if (end != std::string_view::npos)
    bytes = bytes.substr(0, end);
  return mend_utf8(bytes);
}

Bytes text_to_utf8(std::string_view text) {
  return Bytes(text);
}

}  // namespace pelmora
