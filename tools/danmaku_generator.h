// Deterministic comment XML in the comment host's format, for benchmarks and
// load tests: mixed scrolling, bottom, top and positioned comments, Chinese
// and ASCII texts, nine p fields, elements out of time order.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace pelmora {

// Inputs to generate_danmaku_xml; the same options always give the same bytes.
struct DanmakuGeneratorOptions {
  int count = 100000;
  // Any value works; a fixed default keeps runs comparable.
  std::uint64_t seed = 20240601;
  int video_seconds = 0;  // 0: about 40 comments per second
};

// Draws every random choice from one 64-bit state, so the seed fixes the whole output.
class DanmakuGenerator {
 public:
  explicit DanmakuGenerator(std::uint64_t seed) : state_(seed) {}

  // splitmix64: small, fast and the same on every platform.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Value in [0, bound) by remainder, so bound must be above 0; for bound 4 the result is 0 to 3.
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }

  // Joins one to four pieces picked at random, so texts range from one short word to a long mixed
  // sentence; the pieces holding & and < are already escaped for XML.
  std::string text() {
    static constexpr std::array<std::string_view, 40> kPieces = {"哈哈哈",
                                                                 "前方高能",
                                                                 "awsl",
                                                                 "这里好燃",
                                                                 "泪目",
                                                                 "太强了",
                                                                 "名场面",
                                                                 "空降成功",
                                                                 "hhhh",
                                                                 "up主辛苦了",
                                                                 "第一次看",
                                                                 "打卡",
                                                                 "good job",
                                                                 "what?",
                                                                 "2333",
                                                                 "经典",
                                                                 "来了",
                                                                 "全体起立",
                                                                 "我哭了...",
                                                                 "&amp;",
                                                                 "a&lt;b",
                                                                 "下次一定",
                                                                 "yyds",
                                                                 "绝了",
                                                                 "OK",
                                                                 "再来一遍",
                                                                 "好耶",
                                                                 "nice",
                                                                 "这BGM是什么",
                                                                 "3.1415",
                                                                 "666",
                                                                 "草",
                                                                 "这个视频我已经看了不下十遍了",
                                                                 "前方高能预警非战斗人员请撤离",
                                                                 "从推荐页过来的",
                                                                 "有没有人知道这首歌叫什么名字",
                                                                 "the quick brown fox",
                                                                 "弹幕护体",
                                                                 "爷青回",
                                                                 "名不虚传啊真的"};
    const auto pieces = 1 + below(4);
    std::string out;
    for (std::uint64_t i = 0; i < pieces; ++i) out += kPieces[below(kPieces.size())];
    return out;
  }

  // One <d> element with its nine p fields.
  void append_element(std::string& out, int video_seconds) {
    const std::uint64_t roll = below(100);
    // roll 0 to 69 gives mode 1, 70 to 79 mode 4, 80 to 91 mode 5 and 92 to 99 mode 7: about 70,
    // 10, 12 and 8 percent.
    const int mode = roll < 70 ? 1 : roll < 80 ? 4 : roll < 92 ? 5 : 7;
    // Time in units of 1/100000 second anywhere in the video, drawn independently, so elements
    // come out of time order; 12345678 prints below as 123.45678.
    const std::uint64_t time = below(static_cast<std::uint64_t>(video_seconds) * 100000);
    // Seven draws in ten give 16777215; the rest take any 24-bit value.
    const std::uint64_t colour = below(10) < 7 ? 16777215 : below(16777216);
    char p[160];
    // The nine fields in order: time, mode, size (25 for mode 1, else 18), colour, a number in
    // [1400000000, 1700000000), a literal 0, eight hex digits from a 32-bit draw, a large decimal
    // and a number from 1 to 11.
    std::snprintf(p, sizeof p, "<d p=\"%llu.%05llu,%d,%d,%llu,%llu,0,%08llx,%llu,%llu\">",
                  static_cast<unsigned long long>(time / 100000),
                  static_cast<unsigned long long>(time % 100000), mode, mode == 1 ? 25 : 18,
                  static_cast<unsigned long long>(colour),
                  static_cast<unsigned long long>(1400000000 + below(300000000)),
                  static_cast<unsigned long long>(below(0xFFFFFFFFULL)),
                  static_cast<unsigned long long>(10000000000000000ULL + below(9e17)),
                  static_cast<unsigned long long>(1 + below(11)));
    out += p;
    // Mode 7 bodies are a bracketed list with the text inside quotes instead of bare text.
    if (mode == 7) {
      out += "[0.5,0.3,\"1-1\",4.5,\"" + text() + "\",0,0,0.5,0.3,500,0,1,\"黑体\",1]";
    } else {
      out += text();
    }
    out += "</d>";
  }

 private:
  std::uint64_t state_;
};

inline std::string generate_danmaku_xml(const DanmakuGeneratorOptions& options) {
  // A negative count yields a document with no elements and maxlimit 0.
  const int count = options.count < 0 ? 0 : options.count;
  // With no video length set, the video lasts 1 + count/40 seconds: the default 100000 comments
  // give 2501 s.
  const int seconds = options.video_seconds > 0 ? options.video_seconds : 1 + count / 40;
  DanmakuGenerator generator(options.seed);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatserver>chat.bilibili.com</chatserver>"
      "<chatid>1</chatid><mission>0</mission><maxlimit>" +
      std::to_string(count) +
      "</maxlimit><state>0</state><real_name>0</real_name>"
      "<source>k-v</source>";
  // About 128 bytes per element plus the header, so appending rarely regrows the string.
  xml.reserve(static_cast<std::size_t>(count) * 128 + 256);
  for (int i = 0; i < count; ++i) generator.append_element(xml, seconds);
  xml += "</i>";
  return xml;
}

}  // namespace pelmora
