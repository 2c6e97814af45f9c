/*
 * Checks the avatar upload against fake media servers of two answer shapes. The free tests cover
 * the text helpers: delimited matching, pattern escaping, persons-page parsing, the address, the
 * auth headers, path segments and avatar file names. The parameterized fixture builds one
 * FakeMediaServer per case and points the options at its origin, with or without a trailing slash.
 * It records every status title through the StatusLine observer; each test adds persons and avatar
 * files, runs upload_avatars once, then reads the result counts, the recorded titles and the
 * requests the fake logged. Failure runs use a raw HTTP server and a refusing port, and a last
 * test pins what each fake shape answers on its own.
 */
#include "emby/upload_avatars.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "emby/basic_request.h"
#include "emby/delimited_matches.h"
#include "emby/direct_request.h"
#include "emby/media_server.h"
#include "tests/support/fake_media_server.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/refusing_port.h"
#include "tests/support/temp_dir.h"
#include "web/base64.h"

namespace pelmora {
namespace {

using test::FakeMediaServer;
using test::MediaRequest;
using test::MediaServerShape;
using test::TempDir;

// The key that every fixture server accepts; tests check that it never appears in request targets,
// error texts or status titles, only in the two auth headers.
constexpr const char* kKey = "0f3c9d2e7a4b4c1d8e6f5a2b3c4d5e6f";

// Each case gives the text, the left and right delimiters and the texts expected between them, in
// order of appearance; a text without the delimiters yields an empty list.
TEST(DelimitedMatches, TextsBetweenDelimiters) {
  struct Case {
    std::string text;
    std::string left;
    std::string right;
    std::vector<std::string> expected;
  };
  // In the first case "#引号" inside the left delimiter stands for a double quote, so it matches
  // {"Name, and each result runs from just after Name up to BackdropImageTags, once per object.
  const std::vector<Case> cases = {
      {R"([{"Name":"甲","Id":"1","BackdropImageTags":[]},{"Name":"乙","Id":"2","BackdropImageTags":[]}])",
       "{#引号Name",
       "BackdropImageTags",
       {R"(":"甲","Id":"1",")", R"(":"乙","Id":"2",")"}},
      {"a(1)b a(22)b", "a(", ")b", {"1", "22"}},
      {"x[*]y X[+]Y", "x[", "]y", {"*", "+"}},             // letter case ignored
      {"<p>\none\n</p>", "<p>\r\n", "\r\n</p>", {"one"}},  // CR LF stands for a line end
      {"no delimiters here", "{", "}", {}},
  };
  // The streamed text names the case that failed, since the loop itself gives no case name.
  for (const Case& c : cases)
    EXPECT_EQ(delimited_matches(c.text, c.left, c.right), c.expected) << c.text;
}

// Characters with a pattern meaning get a backslash, #引号 becomes a double quote and CR LF becomes
// \n; backslash, dot, ^, $ and | come back unchanged.
TEST(DelimitedMatches, EscapePatternText) {
  EXPECT_EQ(escape_pattern_text("?*+[](){}"), R"(\?\*\+\[\]\(\)\{\})");
  EXPECT_EQ(escape_pattern_text("{#引号Name"), R"(\{"Name)");
  EXPECT_EQ(escape_pattern_text("a\r\nb"), R"(a\nb)");
  EXPECT_EQ(escape_pattern_text(R"(\.^$|)"), R"(\.^$|)");
}

// Two items but one person: the item with an empty name is dropped while item_count still reports
// both, and a page without StartIndex gives start_index -1.
TEST(MediaServerText, PersonsPagesOfBothShapes) {
  const PersonsPage emby = parse_persons_page(
      R"({"Items":[{"Name":"他说\"好\"","ServerId":"s","Id":"4107","Type":"Person",)"
      R"("BackdropImageTags":[]},{"Name":"","Id":"1"}],"TotalRecordCount":2})");
  ASSERT_TRUE(emby.ok);
  EXPECT_EQ(emby.item_count, 2);
  ASSERT_EQ(emby.persons.size(), 1u);
  EXPECT_EQ(emby.persons[0].name, "他说\"好\"");
  EXPECT_EQ(emby.persons[0].id, "4107");
  EXPECT_EQ(emby.start_index, -1);

  const PersonsPage jellyfin = parse_persons_page(
      R"({"Items":[{"Name":"\u6837\u4F8BUP\u4E3B","ServerId":"s","Id":"5e1f0001aa","ChannelId":null,)"
      R"("Type":"Person","BackdropImageTags":[]}],"TotalRecordCount":1,"StartIndex":0})");
  ASSERT_EQ(jellyfin.persons.size(), 1u);
  EXPECT_EQ(jellyfin.persons[0].name, "样例UP主");
  EXPECT_EQ(jellyfin.start_index, 0);

  // Empty text, an HTML page, a bare array, an Items that is no array and JSON null all fail, so
  // none of them can pass for an empty list.
  for (const char* bad : {"", "<html>401</html>", "[]", R"({"Items":{}})", "null"})
    EXPECT_FALSE(parse_persons_page(bad).ok) << bad;
}

TEST(MediaServerText, AddressKeyAndPathSegment) {
  // The address gains one trailing slash only when it lacks one, so both forms give the same base.
  EXPECT_EQ(media_server_address("http://nas:8096"), "http://nas:8096/");
  EXPECT_EQ(media_server_address("http://nas:8096/"), "http://nas:8096/");
  EXPECT_EQ(media_server_auth_headers("abc"),
            "Authorization: MediaBrowser Token=\"abc\"\r\nX-Emby-Token: abc");
  // A key holding CR LF or a double quote gives empty header text instead of headers, so it can
  // neither end a header line nor close the quoted token early.
  EXPECT_EQ(media_server_auth_headers("ab\r\nX-Evil: 1"), "");
  EXPECT_EQ(media_server_auth_headers("a\"b"), "");
  EXPECT_EQ(path_segment("4107"), "4107");
  // Slashes and the question mark are percent-encoded so the id stays a single path segment; a
  // bare ".." has its dots encoded too.
  EXPECT_EQ(path_segment("../System/Restart?x"), "..%2FSystem%2FRestart%3Fx");
  EXPECT_EQ(path_segment(".."), "%2E%2E");
  // The folder's trailing slash is not doubled and a slash inside the name is dropped; "../"
  // leaves no usable name and gives an empty path.
  EXPECT_EQ(avatar_file_for("/run/头像/", "合作者/乙"), "/run/头像/合作者乙.jpg");
  EXPECT_EQ(avatar_file_for("/run/头像", "甲"), "/run/头像/甲.jpg");
  EXPECT_EQ(avatar_file_for("/run/头像", "../"), "");
}

// One parameter set: the server shape and whether the configured address ends in a slash.
struct UploadCase {
  MediaServerShape shape;
  bool trailing_slash;
};

// Builds instance names such as EmbyWithSlash or JellyfinWithoutSlash from the two parameters.
std::string case_name(const ::testing::TestParamInfo<UploadCase>& info) {
  return std::string(info.param.shape == MediaServerShape::kEmby ? "Emby" : "Jellyfin") +
         (info.param.trailing_slash ? "WithSlash" : "WithoutSlash");
}

class UploadAvatarsTest : public ::testing::TestWithParam<UploadCase> {
 protected:
  // The observer runs on each status change, so titles_ holds every title shown, in order.
  UploadAvatarsTest() : server_(GetParam().shape, kKey) {
    status_.set_observer([this] { titles_.push_back(status_.status_title()); });
    // Both address forms must produce exactly the request targets compared in the tests below.
    options_.server_address = server_.origin() + (GetParam().trailing_slash ? "/" : "");
    options_.api_key = kKey;
    options_.avatar_folder = avatars_.str();
  }

  // Avatar files are named as the person plus .jpg, in the fixture's temporary folder.
  void add_avatar(const std::string& name, const std::string& bytes) {
    test::write_file(avatars_ / (name + ".jpg"), bytes);
  }

  // Records a failure for any title that contains the key, then returns the titles for comparison.
  std::vector<std::string> titles_without_key() const {
    for (const std::string& title : titles_) EXPECT_EQ(title.find(kKey), std::string::npos);
    return titles_;
  }

  FakeMediaServer server_;
  TempDir avatars_;
  StatusLine status_;
  std::vector<std::string> titles_;
  UploadAvatarsOptions options_;
};

// Five persons and three avatar files: two files match a person and one matches none, so two
// uploads succeed, the three persons without a file count as missing and the unmatched file counts
// nowhere.
TEST_P(UploadAvatarsTest, TwoOfFivePersonsHaveAvatars) {
  // The zero byte at the end checks that binary image bytes reach the server whole.
  const std::string jpeg_a =
      std::string("\xFF\xD8\xFF\xE0", 4) + "up-avatar" + std::string(1, '\0');
  const std::string jpeg_b = std::string("\xFF\xD8\xFF\xDB", 4) + "second";
  const std::string up = server_.add_person("样例UP主");
  server_.add_person("合作者乙");
  // The id is kept to check that the upload reaches this person although the avatar file's name
  // differs from the person's name.
  const std::string quoted = server_.add_person("他说\"时间\"<就是>金钱&");
  server_.add_person("Alice");
  server_.add_person("鲍勃");
  add_avatar("样例UP主", jpeg_a);
  add_avatar("他说时间就是金钱&", jpeg_b);  // named as the avatar store names it
  add_avatar("不认识的人", "unused");
  // Five persons at two per page need listing requests at StartIndex 0, 2 and 4.
  options_.page_size = 2;  // three pages of persons

  const UploadAvatarsResult result = upload_avatars(options_, status_);

  EXPECT_TRUE(result.listed) << result.error;
  EXPECT_EQ(result.uploaded, 2);
  EXPECT_EQ(result.missing, 3);
  EXPECT_EQ(result.status_text, "上传头像完成，成功：2      失败：3");
  // Exactly two titles: one while working and one with the final counts.
  EXPECT_EQ(titles_without_key(),
            (std::vector<std::string>{"Pelmora - 正在上传头像，请等待...",
                                      "Pelmora - 上传头像完成，成功：2      失败：3"}));

  // Emby pages to the end; Jellyfin ignores StartIndex and is asked for the whole list.
  std::vector<std::string> listing_targets;
  // Targets are compared whole, so the query order and the absence of any api_key query are pinned
  // as well.
  for (const MediaRequest& request : server_.requests_to("/Persons"))
    listing_targets.push_back(request.target);
  const std::vector<std::string> expected_targets =
      GetParam().shape == MediaServerShape::kEmby
          ? std::vector<std::string>{"/Persons?StartIndex=0&Limit=2",
                                     "/Persons?StartIndex=2&Limit=2",
                                     "/Persons?StartIndex=4&Limit=2"}
          : std::vector<std::string>{"/Persons?StartIndex=0&Limit=2",
                                     "/Persons?StartIndex=2&Limit=2", "/Persons"};
  EXPECT_EQ(listing_targets, expected_targets);

  // Uploads follow listing order, each body is the base64 text of the file, and the fake stores
  // the decoded bytes as the person's primary image.
  const std::vector<MediaRequest> uploads = server_.requests_to("/Images/");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].path, "/Items/" + up + "/Images/Primary");
  EXPECT_EQ(uploads[0].body, base64_encode(jpeg_a));
  EXPECT_EQ(uploads[1].path, "/Items/" + quoted + "/Images/Primary");
  EXPECT_EQ(uploads[1].body, base64_encode(jpeg_b));
  EXPECT_EQ(server_.primary_image(up), jpeg_a);
  EXPECT_EQ(server_.primary_image(quoted), jpeg_b);
  // Every request, listings and uploads alike, uses paths without the /emby prefix, carries the
  // key only in the two headers and got a 2xx answer.
  for (const MediaRequest& request : server_.requests()) {
    EXPECT_FALSE(request.path.starts_with("/emby")) << request.target;
    EXPECT_EQ(request.target.find(kKey), std::string::npos) << request.target;
    EXPECT_EQ(request.header("Authorization"), std::string("MediaBrowser Token=\"") + kKey + "\"");
    EXPECT_EQ(request.header("X-Emby-Token"), kKey);
    EXPECT_TRUE(request.status >= 200 && request.status < 300) << request.target;
  }
  // image/jpeg is required because the Jellyfin shape answers 400 to image/jpg, as the last test
  // shows.
  for (const MediaRequest& upload : uploads) EXPECT_EQ(upload.header("Content-Type"), "image/jpeg");
}

// No persons: a single listing request, no upload of the existing avatar file, and zero in both
// counts.
TEST_P(UploadAvatarsTest, EmptyPersonsAnswer) {
  add_avatar("样例UP主", "jpeg");
  const UploadAvatarsResult result = upload_avatars(options_, status_);
  EXPECT_TRUE(result.listed);
  EXPECT_EQ(result.status_text, "上传头像完成，成功：0      失败：0");
  EXPECT_EQ(server_.requests_to("/Images/").size(), 0u);
  EXPECT_EQ(server_.requests_to("/Persons").size(), 1u);
}

// The fake answers the first request with 401 and the run stops there, with no further listing and
// no upload.
TEST_P(UploadAvatarsTest, WrongKeyReadsNoPersonsAndShowsNoKey) {
  server_.add_person("样例UP主");
  add_avatar("样例UP主", "jpeg");
  options_.api_key = "wrong-key-5d41402abc4b2a76b9719d911017c592";

  const UploadAvatarsResult result = upload_avatars(options_, status_);

  EXPECT_FALSE(result.listed);
  EXPECT_EQ(result.status_text, "上传头像失败：API密钥被拒绝（HTTP 401）");
  EXPECT_NE(result.error.find("401"), std::string::npos) << result.error;
  // Neither the error nor any title may repeat the rejected key, even though it differs from kKey.
  EXPECT_EQ(result.error.find(options_.api_key), std::string::npos);
  for (const std::string& title : titles_)
    EXPECT_EQ(title.find(options_.api_key), std::string::npos);
  EXPECT_EQ(server_.requests_to("/Images/").size(), 0u);
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].status, 401);
}

// Both uploads are tried although the first is refused; refusals are counted apart from uploads
// but shown as failures in the status text.
TEST_P(UploadAvatarsTest, RefusedUploadsCountAsFailures) {
  server_.add_person("样例UP主");
  server_.add_person("合作者乙");
  add_avatar("样例UP主", "jpeg-1");
  add_avatar("合作者乙", "jpeg-2");
  server_.set_upload_status(500);

  const UploadAvatarsResult result = upload_avatars(options_, status_);

  EXPECT_EQ(result.uploaded, 0);
  EXPECT_EQ(result.refused, 2);
  EXPECT_EQ(result.status_text, "上传头像完成，成功：0      失败：2");
  EXPECT_EQ(server_.requests_to("/Images/").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(BothShapes, UploadAvatarsTest,
                         ::testing::Values(UploadCase{MediaServerShape::kEmby, false},
                                           UploadCase{MediaServerShape::kEmby, true},
                                           UploadCase{MediaServerShape::kJellyfin, false},
                                           UploadCase{MediaServerShape::kJellyfin, true}),
                         case_name);

// A persons list that cannot be read is a failure with its reason, not a
// run that "completed" with nothing done.
TEST(UploadAvatarsFailure, UnreadablePersonsListSaysWhy) {
  // One avatar file is present so that any failure comes from the listing, not from a lack of
  // files.
  TempDir avatars;
  test::write_file(avatars / "样例UP主.jpg", "jpeg");
  test::RawHttpServer server;
  // RefusingPort yields a URL at which connecting fails.
  const test::RefusingPort gone;
  const std::string closed_origin = gone.url();
  struct Case {
    std::string origin;
    test::RawResponse persons;
    std::string status_text;
  };
  // Each case is one way the listing fails, with the status text it must give; the first case's
  // empty response is never served, since its origin refuses the connection.
  const std::vector<Case> cases = {
      {closed_origin, {}, "上传头像失败：无法连接媒体服务器"},
      {server.url(""), test::RawResponse::ok("<html>Emby</html>"),
       "上传头像失败：媒体服务器的回答不是人员列表"},
      {server.url(""), test::RawResponse::with_status(500, "oops"),
       "上传头像失败：媒体服务器返回HTTP 500"},
      {server.url(""), test::RawResponse::with_status(401),
       "上传头像失败：API密钥被拒绝（HTTP 401）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status_text);
    // The one raw server is reused, so each case replaces the /Persons answer before its run.
    server.set_response("/Persons", c.persons);
    StatusLine status;
    // Options not named here keep their defaults.
    const UploadAvatarsResult result = upload_avatars(
        {.server_address = c.origin, .api_key = kKey, .avatar_folder = avatars.str()}, status);
    EXPECT_FALSE(result.listed);
    EXPECT_EQ(result.status_text, c.status_text);
    // The final title is the status text behind the "Pelmora - " prefix.
    EXPECT_EQ(status.status_title(), "Pelmora - " + c.status_text);
    EXPECT_EQ(result.error.find(kKey), std::string::npos);
  }
}

// The servers answer as their documentation says; these pin the shapes the
// upload relies on, so a change of the fake cannot hide a fault of the client.
TEST(FakeMediaServerShapes, AnswersAsEachServerDoes) {
  // The two fakes share the key but differ in id form, name encoding, accepted paths and headers,
  // and upload answers, each pinned below.
  FakeMediaServer emby(MediaServerShape::kEmby, kKey);
  FakeMediaServer jellyfin(MediaServerShape::kJellyfin, kKey);
  const std::string emby_id = emby.add_person("样例UP主");
  const std::string jellyfin_id = jellyfin.add_person("样例UP主");
  // Emby-shape ids are decimal digits; Jellyfin-shape ids are 32 lowercase hex digits.
  EXPECT_EQ(emby_id.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(jellyfin_id.size(), 32u);
  EXPECT_EQ(jellyfin_id.find_first_not_of("0123456789abcdef"), std::string::npos);

  const std::string auth = media_server_auth_headers(kKey);
  BasicRequestOptions list{.headers = auth};
  // The Emby shape accepts the /emby prefix and an api_key query, and writes names as raw UTF-8.
  list.url = emby.origin() + "/emby/Persons?api_key=" + kKey;
  const BasicResponse emby_list = basic_request(list);
  EXPECT_EQ(emby_list.status, 200);
  EXPECT_TRUE(emby_list.body.starts_with(R"({"Items":[{"Name":"样例UP主","ServerId":")"));
  EXPECT_NE(emby_list.body.find(R"(","Id":")" + emby_id + R"(","Type":"Person")"),
            std::string::npos);

  list.url = jellyfin.origin() + "/Persons";
  const BasicResponse jellyfin_list = basic_request(list);
  EXPECT_NE(jellyfin_list.body.find(R"("Name":"\u6837\u4F8BUP\u4E3B")"), std::string::npos);
  EXPECT_NE(jellyfin_list.body.find(R"(","ChannelId":null,"Type":"Person")"), std::string::npos);
  // The Jellyfin shape knows no /emby prefix and answers it with 404.
  list.url = jellyfin.origin() + "/emby/Persons";
  EXPECT_EQ(basic_request(list).status, 404);
  list.url = jellyfin.origin() + "/Persons";
  // X-Emby-Token alone is refused by the Jellyfin shape with 401 and an empty body, so the
  // Authorization header is needed there.
  list.headers = std::string("X-Emby-Token: ") + kKey;
  const BasicResponse token_only = basic_request(list);
  EXPECT_EQ(token_only.status, 401);
  EXPECT_TRUE(token_only.body.empty());

  struct Upload {
    FakeMediaServer* server;
    std::string id;
    std::string content_type;
    std::string body;
    int expected;
  };
  // Success is 200 for the Emby shape and 204 for the Jellyfin shape; only the Jellyfin shape
  // refuses image/jpg; an unknown id gives 404, and a body that is not valid base64, including one
  // whose length is not a multiple of four, gives 500.
  const std::vector<Upload> uploads = {
      {&emby, emby_id, "image/jpg", "anBlZw==", 200},
      {&emby, "999999", "image/jpeg", "anBlZw==", 404},
      {&emby, emby_id, "image/jpeg", "not base64!", 500},
      {&jellyfin, jellyfin_id, "image/jpeg", "anBlZw==", 204},
      {&jellyfin, jellyfin_id, "image/jpg", "anBlZw==", 400},
      {&jellyfin, "0123456789abcdef0123456789abcdef", "image/jpeg", "anBlZw==", 404},
      {&jellyfin, jellyfin_id, "image/jpeg", "anBlZw=", 500},
  };
  for (const Upload& upload : uploads) {
    DirectRequestOptions options{
        .url = upload.server->origin() + "/Items/" + upload.id + "/Images/Primary",
        .method = 1,
        .post_text = upload.body};
    // Content-Type goes first, followed by the two auth header lines.
    options.headers = "Content-Type: " + upload.content_type + "\r\n" + auth;
    EXPECT_EQ(direct_request(options).status, upload.expected)
        << upload.id << " " << upload.content_type << " " << upload.body;
  }
  // Each server holds the image from its first accepted upload; the failed uploads after it left
  // it in place.
  EXPECT_EQ(emby.primary_image(emby_id), "jpeg");
  EXPECT_EQ(jellyfin.primary_image(jellyfin_id), "jpeg");
}

}  // namespace
}  // namespace pelmora
