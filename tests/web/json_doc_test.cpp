/*
 * Tests JsonDoc, a JSON document read and written through dotted paths with bracketed indexes,
 * together with json_number_text and json_quote, whose output matches what the document writes.
 * Reads never fail loudly: a missing path, a type mismatch or a failed parse gives empty text,
 * zero or an empty list. Writes keep member order, keep large integer ids exact, print numbers the
 * way JavaScript does and escape a fixed set of characters, so the text produced parses back to
 * the same text.
 */
#include "web/json_doc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelmora {
namespace {

using Names = std::vector<std::string>;

TEST(JsonDoc, ReadsAServiceAnswer) {
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(R"({"code":0,"message":"0","data":{"pages":[{"cid":7,"part":"P1"}]}})"));
  // get_json gives the value as JSON text and get_text its plain form, so a string loses its
  // quotes.
  EXPECT_EQ(doc.get_json("code"), "0");
  EXPECT_EQ(doc.get_text("message"), "0");
  EXPECT_EQ(doc.get_text("data.pages[0].part"), "P1");
  EXPECT_EQ(doc.get_json("data.pages[0].part"), "\"P1\"");
  EXPECT_EQ(doc.get_number("data.pages[0].cid"), 7);
  // count gives an array's length and 0 for anything else, here an object.
  EXPECT_EQ(doc.count("data.pages"), 1);
  EXPECT_EQ(doc.count("data"), 0);
  // An index past the end or a missing member reads as empty text, not as an error.
  EXPECT_EQ(doc.get_text("data.pages[1].part"), "");
  EXPECT_EQ(doc.get_text("data.nothing.part"), "");
  EXPECT_EQ(doc.get_json("data.nothing"), "");
}

TEST(JsonDoc, ParseResultAndWhatTheDocumentThenHolds) {
  struct Case {
    std::string text;
    bool ok;
    std::string to_text;
  };
  // 512 nested arrays is the deepest accepted; one more level fails, and so does a 100000-deep
  // input.
  const std::string deepest(512, '[');
  // Every parse replaces the old content, even one that fails: a failed parse leaves null, the
  // text null itself counts as a failure, and empty text leaves an empty document whose to_text is
  // empty.
  const std::vector<Case> cases = {
      {R"({"a":1)", false, "null"},
      {R"([1,])", false, "null"},
      {R"({"a":1} x)", false, "null"},
      {"{'a':1}", false, "null"},
      {"nul", false, "null"},
      {"   ", false, "null"},
      {"null", false, "null"},
      {"", false, ""},
      {"  {\"a\" : [ 1 , true ]}\n", true, R"({"a":[1,true]})"},
      {"[]", true, "[]"},
      {"-404", true, "-404"},
      {"true", true, "true"},
      {"false", true, "false"},
      {R"("bare")", true, R"("bare")"},
      {deepest + std::string(512, ']'), true, deepest + std::string(512, ']')},
      {deepest + "[" + std::string(513, ']'), false, "null"},
      {std::string(100000, '['), false, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    JsonDoc doc;
    ASSERT_TRUE(doc.parse(R"({"old":1})"));
    EXPECT_EQ(doc.parse(c.text), c.ok);
    EXPECT_EQ(doc.to_text(), c.to_text);
    EXPECT_EQ(doc.get_text("old"), "");
    // After a failed parse every read returns its empty value.
    if (!c.ok) {
      EXPECT_EQ(doc.get_text("a"), "");
      EXPECT_EQ(doc.get_number("a"), 0);
      EXPECT_EQ(doc.count(""), 0);
      EXPECT_EQ(doc.get_object("a").to_text(), "");
    }
  }
}

TEST(JsonDoc, KeepsMemberOrder) {
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(R"({"z":1,"a":2,"m":{"y":1,"b":2}})"));
  doc.set_number("a", 5);  // existing member keeps its place
  doc.set_text("c", "new");
  // A new member goes at the end; order follows the source text and is never sorted.
  EXPECT_EQ(doc.to_text(), R"({"z":1,"a":5,"m":{"y":1,"b":2},"c":"new"})");
  EXPECT_EQ(doc.member_names(""), (Names{"z", "a", "m", "c"}));
  EXPECT_EQ(doc.member_names("m"), (Names{"y", "b"}));
  // A member that is not an object has no member names.
  EXPECT_EQ(doc.member_names("z"), Names{});
}

TEST(JsonDoc, WritesNumbersAsJavaScriptDoes) {
  const double inf = std::numeric_limits<double>::infinity();
  // Integers print in full below 1e21 and in exponent form with an explicit plus from there on;
  // magnitudes down to 0.000001 print fixed and smaller ones switch to exponent form; the shortest
  // digits that read back to the same double are used, as 1152921504606846976 becomes
  // 1152921504606847000; infinities and NaN become null.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0"},
      {-0.0, "0"},
      {-404, "-404"},
      {100, "100"},
      {9007199254740991.0, "9007199254740991"},
      {1152921504606846976.0, "1152921504606847000"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e22, "1.5e+22"},
      {0.1, "0.1"},
      {-123.456, "-123.456"},
      {0.000001, "0.000001"},
      {1.5e-7, "1.5e-7"},
      {-1e-7, "-1e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {inf, "null"},
      {-inf, "null"},
      {std::nan(""), "null"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(json_number_text(value), text) << value;
  }

  JsonDoc doc;
  // Parsing normalises numbers as well: 1.0 becomes 1, -0 becomes 0, 0.10 becomes 0.1, and an
  // integer too long to be exact is held as a double.
  ASSERT_TRUE(doc.parse("[1.0,1e2,-0,0.10,12345678901234567890123,1E-7]"));
  EXPECT_EQ(doc.to_text(), "[1,100,0,0.1,1.2345678901234568e+22,1e-7]");
  EXPECT_EQ(doc.get_text("[4]"), "1.2345678901234568e+22");
  doc.set_number("[0]", inf);
  // Writing a non-finite number stores null.
  EXPECT_EQ(doc.get_json("[0]"), "null");
}

TEST(JsonDoc, KeepsIdsExact) {
  JsonDoc doc;
  // 9007199254740993 cannot be held exactly by a double, yet get_id_text returns its digits as
  // written.
  ASSERT_TRUE(
      doc.parse(R"({"aid":9007199254740991,"big":9007199254740993,"neg":-42,"f":1e21,"t":"12"})"));
  EXPECT_EQ(doc.get_number("aid"), 9007199254740991.0);
  EXPECT_EQ(doc.get_id_text("aid"), "9007199254740991");
  EXPECT_EQ(doc.get_id_text("big"), "9007199254740993");
  EXPECT_EQ(doc.get_id_text("neg"), "-42");
  // A number in exponent form comes back in exponent form, and a string of digits is not an id:
  // only numbers give id text.
  EXPECT_EQ(doc.get_id_text("f"), "1e+21");
  EXPECT_EQ(doc.get_id_text("t"), "");
  EXPECT_EQ(doc.get_id_text("missing"), "");
  doc.set_number("cid", 123456789);
  EXPECT_EQ(doc.get_id_text("cid"), "123456789");
}

TEST(JsonDoc, EscapesExactlyTheFixedSet) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"line\nnext", R"("line\nnext")"},
      {"\b\t\f\r", R"("\b\t\f\r")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", R"("\u007f")"},
      {"\u0085\u00ad\u0600\u070f\u17b5", R"("\u0085\u00ad\u0600\u070f\u17b5")"},
      {"\u200c\u2028\u2029\u202f\u2060\ufeff\ufff0\ufffd",
       R"("\u200c\u2028\u2029\u202f\u2060\ufeff\ufff0\ufffd")"},
      {"中文/路径 é\u00a0\u2030", "\"中文/路径 é\u00a0\u2030\""},
      {"\U0001F600", "\"\U0001F600\""},
      {"bad\xff\xc3", R"("bad\ufffd\ufffd")"},
  };
  for (const auto& [text, quoted] : cases) {
    EXPECT_EQ(json_quote(text), quoted);
    JsonDoc doc;
    doc.set_text("t", text);
    EXPECT_EQ(doc.get_json("t"), quoted);
    EXPECT_EQ(doc.get_text("t"), text);  // stored exactly
    // The escaped output must also be accepted by an independent parser.
    EXPECT_TRUE(nlohmann::json::accept(doc.to_text())) << doc.to_text();
  }

  JsonDoc doc;
  ASSERT_TRUE(doc.parse(R"({"title":"a \"b\"","desc":"x\ny","name":"中文"})"));
  EXPECT_EQ(doc.get_json("title"), R"("a \"b\"")");
  EXPECT_EQ(doc.get_json("desc"), R"("x\ny")");
  EXPECT_EQ(doc.get_json("name"), "\"中文\"");
  EXPECT_EQ(doc.get_text("desc"), "x\ny");
}

TEST(JsonDoc, TaskRecordRoundTripKeepsBackslashes) {
  // Backslashes and non-ASCII member names must survive a write, a parse and another write byte
  // for byte.
  const std::string folder = "D:\\下载\\UP主\\视频 (1)";
  const std::string video = folder + "\\P1.mp4";
  JsonDoc record;
  record.set_number("aid", 9007199254740991.0);
  record.set_number("cid", 279786);
  record.set_text("目录路径", folder);
  record.set_text("视频路径", video);
  record.set_text("封面路径", folder + "\\fanart.jpg");
  record.set_text("封面地址", "https://img.example/cover.jpg");
  record.set_number("任务ID", 3);
  const std::string text = record.to_text();
  // Each backslash is doubled in the text, and members stay in the order they were set.
  EXPECT_EQ(text,
            "{\"aid\":9007199254740991,\"cid\":279786,"
            "\"目录路径\":\"D:\\\\下载\\\\UP主\\\\视频 (1)\","
            "\"视频路径\":\"D:\\\\下载\\\\UP主\\\\视频 (1)\\\\P1.mp4\","
            "\"封面路径\":\"D:\\\\下载\\\\UP主\\\\视频 (1)\\\\fanart.jpg\","
            "\"封面地址\":\"https://img.example/cover.jpg\",\"任务ID\":3}");
  ASSERT_TRUE(nlohmann::json::accept(text));
  EXPECT_EQ(nlohmann::json::parse(text)["视频路径"], video);

  JsonDoc again;
  ASSERT_TRUE(again.parse(text));
  EXPECT_EQ(again.get_text("目录路径"), folder);
  EXPECT_EQ(again.get_text("视频路径"), video);
  EXPECT_EQ(again.get_id_text("aid"), "9007199254740991");
  EXPECT_EQ(again.get_number("任务ID"), 3);
  EXPECT_EQ(again.get_json("目录路径"), json_quote(folder));
  EXPECT_EQ(again.to_text(), text);
}

TEST(JsonDoc, GetObjectCopiesTheValue) {
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(R"({"n":7,"o":{"a":[1,2]},"s":"x","z":null})"));
  EXPECT_EQ(doc.get_object("n").to_text(), "7");
  // A missing path gives an empty document, while a null value gives one holding null.
  EXPECT_EQ(doc.get_object("missing").to_text(), "");
  EXPECT_EQ(doc.get_object("missing").get_text(""), "");
  EXPECT_EQ(doc.get_object("s").to_text(), "\"x\"");
  EXPECT_EQ(doc.get_object("z").to_text(), "null");

  // The object is copied: changes to it leave the source member as it was.
  JsonDoc part = doc.get_object("o");
  part.set_text("b", "new");
  part.append("a", "3");
  EXPECT_EQ(part.to_text(), R"({"a":[1,2,"3"],"b":"new"})");
  EXPECT_EQ(doc.get_json("o"), R"({"a":[1,2]})");
}

TEST(JsonDoc, NullAndMissingValues) {
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(R"({"n":null,"t":"","f":false,"a":[],"o":{},"x":1.5})"));
  EXPECT_EQ(doc.get_text("n"), "");
  EXPECT_EQ(doc.get_json("n"), "null");
  EXPECT_EQ(doc.get_json("missing"), "");
  EXPECT_EQ(doc.get_number("missing"), 0);
  EXPECT_EQ(doc.get_number("n"), 0);
  EXPECT_EQ(doc.get_number("t"), 0);
  // exists is false for null as well as for a missing member, but true for an empty string and for
  // false.
  EXPECT_FALSE(doc.exists("n"));
  EXPECT_FALSE(doc.exists("missing"));
  EXPECT_TRUE(doc.exists("t"));
  EXPECT_TRUE(doc.exists("f"));
  // type_of codes as pinned here: 0 for null or missing, 1 boolean, 2 number, 4 object, 5 array, 6
  // string; the empty path is the root.
  const std::vector<std::pair<std::string, int>> types = {
      {"n", 0}, {"missing", 0}, {"f", 1}, {"x", 2}, {"o", 4}, {"a", 5}, {"t", 6}, {"", 4}};
  for (const auto& [path, type] : types) {
    EXPECT_EQ(doc.type_of(path), type) << path;
  }
}

TEST(JsonDoc, PlainForms) {
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(R"({"a":[1,"a b",true,null,[2,[3]],{"k":1},0.5],"o":{"k":1},"b":false})"));
  // An array's plain form joins elements with commas, shows null as nothing, flattens nested
  // arrays and shows objects as [object Object], as JavaScript's String does.
  EXPECT_EQ(doc.get_text("a"), "1,a b,true,,2,3,[object Object],0.5");
  EXPECT_EQ(doc.get_text("o"), "[object Object]");
  EXPECT_EQ(doc.get_text("b"), "false");
  EXPECT_EQ(doc.get_text("a[6]"), "0.5");
}

TEST(JsonDoc, WritesThroughAMissingParentChangeNothing) {
  JsonDoc doc;
  // On an empty document no write creates missing parents, and set_json through one returns false;
  // the document stays an empty object.
  doc.set_text("x.y", "1");
  doc.set_number("a[0]", 1);
  doc.append("p.q", "v");
  EXPECT_FALSE(doc.set_json("p.q", "{}"));
  EXPECT_EQ(doc.to_text(), "{}");

  ASSERT_TRUE(doc.parse(R"({"n":5,"a":[1]})"));
  doc.set_text("n.k", "v");   // parent is no object
  doc.set_text("a[5]", "v");  // beyond the end
  doc.set_text("a.k", "v");
  doc.set_text("a[1]", "v");  // just past the end extends the array
  // Of the four writes, only the one just past the end took effect.
  EXPECT_EQ(doc.to_text(), R"({"n":5,"a":[1,"v"]})");

  // After a failed parse the root is null and after an empty parse it is empty; member writes then
  // do nothing, while the empty path still replaces the root.
  doc.parse("{broken");
  doc.set_text("k", "v");
  EXPECT_EQ(doc.to_text(), "null");
  doc.parse("");
  doc.set_text("k", "v");
  EXPECT_EQ(doc.to_text(), "");
  doc.set_text("", "root");  // the empty path names the root itself
  EXPECT_EQ(doc.to_text(), "\"root\"");
  // clear resets to an empty object, so member writes work again.
  doc.clear();
  doc.set_text("k", "v");
  EXPECT_EQ(doc.to_text(), R"({"k":"v"})");
}

TEST(JsonDoc, Paths) {
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(R"([{"名称":{"列表":[10,20]}},{"a.b":1}])"));
  EXPECT_EQ(doc.get_text("[0].名称.列表[1]"), "20");
  EXPECT_EQ(doc.get_json("[0]"), R"({"名称":{"列表":[10,20]}})");
  EXPECT_EQ(doc.count("[0].名称.列表"), 2);
  // Each path reads as nothing: no dot after an index, an empty segment, a leading or trailing
  // dot, and a bad, negative or overflowing index; a dot always splits, so a member named a.b
  // cannot be reached.
  const std::vector<std::string> nothing = {
      "[0]名称", "[0]..名称", "[0].名称.", ".[0]",    "[",
      "[x]",     "[-1]",      "[]",        "[1].a.b", "[99999999999999999999]"};
  for (const std::string& path : nothing) {
    EXPECT_EQ(doc.get_json(path), "") << path;
  }
  // The new member is added after the existing one.
  doc.set_number("[0].名称.新", 1);
  EXPECT_EQ(doc.get_json("[0].名称"), R"({"列表":[10,20],"新":1})");
}

TEST(JsonDoc, AcceptsStrayBytesAndLoneSurrogates) {
  JsonDoc doc;
  // Invalid bytes and unpaired surrogate escapes become U+FFFD when parsed, while a valid pair
  // becomes one character that is written back literally.
  ASSERT_TRUE(
      doc.parse("{\"a\":\"x\xff\",\"b\":\"\\ud800z\",\"c\":\"\\udc00\","
                "\"d\":\"\\ud83d\\ude00\"}"));
  EXPECT_EQ(doc.get_text("a"), "x\uFFFD");
  EXPECT_EQ(doc.get_text("b"), "\uFFFDz");
  EXPECT_EQ(doc.get_text("c"), "\uFFFD");
  EXPECT_EQ(doc.get_text("d"), "\U0001F600");
  EXPECT_EQ(doc.to_text(), R"({"a":"x\ufffd","b":"\ufffdz","c":"\ufffd","d":")"
                           "\U0001F600\"}");
}

TEST(JsonDoc, AStrayByteInAPathNamesTheMemberThatReadsBackAsIt) {
  // Two stray bytes that both read back as U+FFFD name one member, as in the
  // document's text: never a second member of a name the output already has.
  JsonDoc doc;
  ASSERT_TRUE(doc.parse("{\"par\x91\":\"b\"}"));
  // The stray byte in a path is replaced before lookup, so a different stray byte still finds this
  // member and the write changes it in place.
  EXPECT_EQ(doc.get_text("par\xe3"), "b");
  doc.set_text("par\xe3", "c");
  doc.set_number("x\xff.n", 1);  // no such parent: nothing written
  EXPECT_EQ(doc.to_text(), R"({"par\ufffd":"c"})");
  // set_json with merge creates the missing member, and a later write through a third stray byte
  // lands inside it.
  doc.set_json("x\xff", "{}", true);
  doc.set_number("x\xfe.n", 1);
  EXPECT_EQ(doc.to_text(), R"({"par\ufffd":"c","x\ufffd":{"n":1}})");
  JsonDoc again;
  // The output reparses to the same text, so no two members share a name.
  ASSERT_TRUE(again.parse(doc.to_text()));
  EXPECT_EQ(again.to_text(), doc.to_text());
}

TEST(JsonDoc, SetJsonAndMerge) {
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(R"({"o":{"t":"old","n":1,"keep":{"x":1},"list":[1]},"arr":[1]})"));
  // Merging goes into objects member by member, replaces scalars, appends to existing arrays and
  // adds new members, keeping null as a value.
  EXPECT_TRUE(
      doc.set_json("o", R"({"t":"new","n":2,"keep":{"y":2},"list":[2,3],"add":null})", true));
  EXPECT_EQ(doc.get_json("o"),
            R"({"t":"new","n":2,"keep":{"x":1,"y":2},"list":[1,2,3],"add":null})");
  EXPECT_TRUE(doc.set_json("arr", "[2,{}]", true));
  EXPECT_EQ(doc.get_json("arr"), "[1,2,{}]");
  EXPECT_TRUE(doc.set_json("o", "[5]"));  // without merge: replaced
  EXPECT_EQ(doc.get_json("o"), "[5]");
  // Malformed JSON returns false and leaves the target unchanged.
  EXPECT_FALSE(doc.set_json("o", "{bad"));
  EXPECT_EQ(doc.get_json("o"), "[5]");
  EXPECT_TRUE(doc.set_json("fresh", R"({"a":1})", true));
  EXPECT_EQ(doc.get_json("fresh"), R"({"a":1})");
}

TEST(JsonDoc, ArrayOperations) {
  JsonDoc doc;
  // The value is taken as text by default; true as the third argument takes it as raw JSON and
  // true as the fourth puts it at the front.
  doc.append("list", "b");
  doc.append("list", "a", false, true);
  doc.append("list", R"({"k":1})", true);
  doc.append("list", "{bad", true);  // malformed raw JSON is not added
  EXPECT_EQ(doc.get_json("list"), R"(["a","b",{"k":1}])");
  doc.set_text("s", "x");
  doc.append("s", "y");  // a non-array becomes an array
  EXPECT_EQ(doc.get_json("s"), R"(["y"])");

  // JSON text by default; with true, a string's plain text and empty for a non-string;
  // out-of-range and negative indexes give empty.
  EXPECT_EQ(doc.get_element_text("list", 0), "\"a\"");
  EXPECT_EQ(doc.get_element_text("list", 0, true), "a");
  EXPECT_EQ(doc.get_element_text("list", 2), R"({"k":1})");
  EXPECT_EQ(doc.get_element_text("list", 2, true), "");
  EXPECT_EQ(doc.get_element_text("list", 3), "");
  EXPECT_EQ(doc.get_element_text("list", -1), "");
  EXPECT_EQ(doc.get_element_object("list", 2).to_text(), R"({"k":1})");
  EXPECT_EQ(doc.get_element_object("list", 9).to_text(), "");

  // With true the value is raw JSON; an index equal to the length appends and any farther one is
  // ignored.
  doc.set_element("list", 1, "7", true);
  doc.set_element("list", 3, "end");
  doc.set_element("list", 9, "far");
  EXPECT_EQ(doc.get_json("list"), R"(["a",7,{"k":1},"end"])");
  doc.remove_at("list", 0);
  // An index past the end removes nothing.
  doc.remove_at("list", 10);
  EXPECT_EQ(doc.get_json("list"), R"([7,{"k":1},"end"])");
  // remove takes a full path and ignores one that does not exist.
  doc.remove("list[1]");
  doc.remove("s");
  doc.remove("missing.deeper");
  EXPECT_EQ(doc.to_text(), R"({"list":[7,"end"]})");
}

TEST(JsonDoc, LeafValues) {
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(
      R"({"a":"x[2020年7月20日20时0分0秒]y","b":{"c":1.5,"d":[true,null,"z"]},"e":false})"));
  // Without the flag only direct scalar children are listed; with true, nested objects and arrays
  // are walked in order; null is always skipped, and a path that is not a container gives an empty
  // list.
  EXPECT_EQ(doc.leaf_values(""), (Names{"x[2020年7月20日20时0分0秒]y", "false"}));
  EXPECT_EQ(doc.leaf_values("", true),
            (Names{"x[2020年7月20日20时0分0秒]y", "1.5", "true", "z", "false"}));
  EXPECT_EQ(doc.leaf_values("b.d"), (Names{"true", "z"}));
  EXPECT_EQ(doc.leaf_values("a"), Names{});
}

TEST(JsonDoc, MovedFromDocumentHoldsNothing) {
  JsonDoc doc;
  doc.set_text("a", "1");
  JsonDoc moved = std::move(doc);
  EXPECT_EQ(moved.get_text("a"), "1");
  // A moved-from document holds nothing and prints empty; clear makes it an empty object again.
  EXPECT_EQ(doc.to_text(), "");  // NOLINT(bugprone-use-after-move)
  doc.clear();
  EXPECT_EQ(doc.to_text(), "{}");
}

}  // namespace
}  // namespace pelmora
