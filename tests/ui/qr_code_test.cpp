/*
 * Checks make_qr_code and qr_code_terminal_text. A code grows through the QR versions as its text
 * lengthens, and every code carries finder patterns in three corners. Empty or oversized text
 * gives an empty code. The terminal text packs two module rows into each line of block characters.
 * The helpers read finders through QrCode::dark and decode drawn lines back to code points, so
 * that each cell can be compared with the two modules it covers.
 */
#include "ui/qr_code.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "web/display_width.h"

namespace pelmora {
namespace {

// A finder pattern: a dark 7x7 ring, a light ring inside, a dark 3x3 core.
bool finder_at(const QrCode& code, int left, int top) {
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
      const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
      // Any cell that differs fails the match, so the light ring is checked too: cell (1,1) is
      // neither ring nor core and must be light.
      if (code.dark(left + x, top + y) != (ring || core))
        return false;
    }
  }
  return true;
}

// getline drops the final newline, so text ending in '\n' gives no empty last line, and the line
// count check depends on that.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The code points of a UTF-8 text of the four characters drawn.
std::u32string utf32_of(const std::string& text) {
  std::u32string out;
  // Only one-byte and three-byte sequences are read, which covers the space and the block
  // characters. For example, E2 96 88 gives (2<<12)|(0x16<<6)|0x08 = 0x2588, the full block.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char32_t>(lead);
      ++i;
    } else {
      // "█", "▀", "▄" are three bytes each.
      out += static_cast<char32_t>(((lead & 0x0f) << 12) |
                                   ((static_cast<unsigned char>(text[i + 1]) & 0x3f) << 6) |
                                   (static_cast<unsigned char>(text[i + 2]) & 0x3f));
      i += 3;
    }
  }
  return out;
}

// The text is longer than the short video id and much shorter than the 600-byte text, so it should
// give a code between their sizes.
const std::string kLoginUrl =
    "http://127.0.0.1:8123/h5-app/passport/login/scan?navhide=1&qrcode_key="
    "0123456789abcdef0123456789abcdef&from=";

TEST(QrCode, GrowsWithTheTextAndHasThreeFinders) {
  const QrCode small = make_qr_code("BV1PelOne001");
  const QrCode login = make_qr_code(kLoginUrl);
  const QrCode large = make_qr_code(std::string(600, 'x'));
  ASSERT_FALSE(small.empty());
  // Versions step by four modules: 21 for the smallest.
  EXPECT_EQ(small.size(), 21);
  EXPECT_LT(small.size(), login.size());
  EXPECT_LT(login.size(), large.size());
  for (const QrCode* code : {&small, &login, &large}) {
    // This is the left or top edge of a finder that touches the far side: 14 for a 21-module code.
    const int far = code->size() - 7;
    EXPECT_TRUE(finder_at(*code, 0, 0));
    EXPECT_TRUE(finder_at(*code, far, 0));
    EXPECT_TRUE(finder_at(*code, 0, far));
    // The bottom-right corner has no finder, which also shows that finder_at does not match an
    // arbitrary square.
    EXPECT_FALSE(finder_at(*code, far, far));
    // Sizes are 17 plus four per version, so 21 is version 1.
    EXPECT_EQ((code->size() - 17) % 4, 0) << code->size();
  }
  // Outside the square is the light quiet zone.
  EXPECT_FALSE(small.dark(-1, 0));
  // A y equal to size is one row past the last one, and it still reads as light.
  EXPECT_FALSE(small.dark(0, small.size()));
}

TEST(QrCode, TextThatCannotBeACodeGivesNone) {
  // Empty text cannot be encoded and gives the empty code.
  EXPECT_TRUE(make_qr_code("").empty());
  // Version 40 at level M holds 2331 bytes.
  EXPECT_TRUE(make_qr_code(std::string(3000, 'x')).empty());
  // A default-built, empty code draws as no text at all.
  EXPECT_EQ(qr_code_terminal_text(QrCode()), "");
}

TEST(QrCode, TerminalTextHoldsTwoRowsALine) {
  const QrCode code = make_qr_code(kLoginUrl);
  ASSERT_FALSE(code.empty());
  for (int quiet : {2, 3, 4}) {
    SCOPED_TRACE(quiet);
    // The side counts the quiet modules on both edges: a 25-module code with quiet 4 is 33 cells
    // wide.
    const int side = code.size() + 2 * quiet;
    const std::string text = qr_code_terminal_text(code, quiet);
    const std::vector<std::string> lines = lines_of(text);
    // Each line holds two rows, rounded up, so a side of 33 gives 17 lines and the last line's
    // lower half lies below the drawn area.
    ASSERT_EQ(static_cast<int>(lines.size()), (side + 1) / 2);
    // display_width counts each block as one column, so each line is exactly one side wide.
    for (const std::string& line : lines) EXPECT_EQ(display_width(line), side);
    // Read back, the blocks give every module, the quiet zone light.
    for (int line = 0; line < static_cast<int>(lines.size()); ++line) {
      const std::u32string cells = utf32_of(lines[static_cast<std::size_t>(line)]);
      ASSERT_EQ(static_cast<int>(cells.size()), side);
      for (int column = 0; column < side; ++column) {
        const int x = column - quiet;
        const int y = 2 * line - quiet;
        const char32_t cell = cells[static_cast<std::size_t>(column)];
        // A half is drawn where the module is light: a full block means both halves are light, an
        // upper half means only the top is light, a lower half means only the bottom, and a space
        // means both are dark.
        const bool top_light = cell == U'█' || cell == U'▀';
        const bool bottom_light = cell == U'█' || cell == U'▄';
        ASSERT_TRUE(top_light || bottom_light || cell == U' ') << line << "," << column;
        EXPECT_EQ(top_light, !code.dark(x, y)) << line << "," << column;
        EXPECT_EQ(bottom_light, !code.dark(x, y + 1)) << line << "," << column;
      }
    }
  }
}

}  // namespace
}  // namespace pelmora
