#include "web/json_reader.h"

#include <string>

#include "web/utf8.h"

namespace pelmora {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of "\uXXXX" at `pos`, or -1.
long escaped_unit(std::string_view text, std::size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') {
    return -1;
  }
  long unit = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) {
      return -1;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

// Mends the parser's two needless refusals inside texts (stray bytes, lone
// surrogates) and checks the nesting depth, which keeps copies and the
// writer's recursion bounded. Copies only when something needs mending.
class Mender {
 public:
  explicit Mender(std::string_view text) : text_(text) {}

  bool run() {
    int depth = 0;
    bool in_text = false;
    std::size_t pos = 0;
    while (pos < text_.size()) {
      const char c = text_[pos];
      if (!in_text) {
        if (c == '"') {
          in_text = true;
        } else if (c == '[' || c == '{') {
          if (++depth > kMaxJsonDepth) {
            return false;
          }
        } else if ((c == ']' || c == '}') && depth > 0) {
          --depth;
        }
        ++pos;
        continue;
      }
      if (c == '"') {
        in_text = false;
        ++pos;
      } else if (c == '\\') {
        pos = escape(pos);
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        std::size_t next = pos;
        if (next_code_point(text_, next) == kReplacementCharacter && next - pos == 1) {
          replace(pos, next, kReplacementUtf8);
        }
        pos = next;
      } else {
        ++pos;
      }
    }
    return true;
  }

  bool changed() const { return changed_; }

  std::string result() {
    out_.append(text_.substr(copied_));
    return std::move(out_);
  }

 private:
  // Handles the escape at `pos`; returns the position after it.
  std::size_t escape(std::size_t pos) {
    const long unit = escaped_unit(text_, pos);
    if (unit < 0) {
      return pos + 2;  // other escapes are the parser's business
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low = escaped_unit(text_, pos + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        return pos + 12;
      }
      replace(pos, pos + 6, "\\ufffd");
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      replace(pos, pos + 6, "\\ufffd");
    }
    return pos + 6;
  }

  void replace(std::size_t begin, std::size_t end, std::string_view with) {
    if (!changed_) {
      out_.reserve(text_.size() + 16);
      changed_ = true;
    }
    out_.append(text_.substr(copied_, begin - copied_));
    out_.append(with);
    copied_ = end;
  }

  std::string_view text_;
  std::string out_;
  std::size_t copied_ = 0;
  bool changed_ = false;
};

}  // namespace

bool read_json(std::string_view text, nlohmann::ordered_json& out) {
  try {
    Mender mender(text);
    if (!mender.run()) {
      return false;
    }
    std::string mended;
    if (mender.changed()) {
      mended = mender.result();
      text = mended;
    }
    auto value = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
      return false;
    }
    out = std::move(value);
    return true;
  } catch (...) {
    return false;  // allocation failure or a parser surprise: treat as malformed
  }
}

}  // namespace pelmora
