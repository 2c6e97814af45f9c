// The add procedure end to end against the sample service, in a temporary
// run directory: the library files, the list rows and the queued tasks.
#include "library/add_video.h"

#include "app/add_video_to_list.h"
#include "ui/settings_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <pugixml.hpp>

#include <filesystem>
#include <latch>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "library/danmaku_refresh.h"
#include "library/series_folder.h"

#include "tests/support/quick_session.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"
#include "web/file_write.h"
#include "web/json_doc.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Concatenates piece the given number of times; zero or fewer gives an empty string.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kLongBvid = "BV1PelLong01";
// Each of these characters takes three bytes in UTF-8, so the title is 100 × 3 + 6 = 306 bytes,
// beyond the 255-byte name limit checked later, and must be cut.
const std::string kLongTitle = repeated("长", 100) + "标题";
// 100 × 3 = 300 bytes, already too long for a file name before the episode suffix is added.
const std::string kLongPartName = repeated("节", 100);
const std::string kEmptyTitleBvid = "BV1PelEmpty1";
// Three videos whose titles all clean to the folder name "教程一".
const std::string kTwinBvids[] = {"BV1PelTwin01", "BV1PelTwin02", "BV1PelTwin03"};
const std::string kTwinTitles[] = {"教程(1)", "教程1", "教程(1)"};
const std::string kTwinFolder = "教程一";
// Parts whose names hold a season-episode pattern, or none.
const std::string kPatternBvid = "BV1PelPatt01";

// A video answer of the test's own: the owner and cover of the one-part sample.
std::string extra_view(const std::string& bvid, int aid, const std::string& title,
                       const std::string& pages, int videos) {
  // Builds a video answer with the given bvid, aid, title, pages JSON and part count; the rest is
  // fixed: the type name 单机游戏, the one-part sample's cover and owner, and {origin} in the URLs,
  // which the service fills in with its own address, as the twin videos' cover checks show.
  return R"({"code":0,"message":"0","ttl":1,"data":{"bvid":")" + bvid + R"(","aid":)" +
         std::to_string(aid) + R"(,"videos":)" + std::to_string(videos) +
         R"(,"tname":"单机游戏","pic":"{origin}/bfs/archive/BV1PelOne001.jpg","title":")" + title +
         R"(","pubdate":1612345678,"desc":"","dynamic":"",)"
         R"("owner":{"mid":10001,"name":"样例UP主","face":"{origin}/bfs/face/up10001.jpg"},)"
         R"("stat":{"like":1},"dimension":{"width":1280,"height":720},"pages":)" +
         pages + "}}";
}

// A regular file's identity and content: the same inode under a new name shows a rename, and the
// same inode, mtime and bytes show that the file was not rewritten.
struct FileState {
  ino_t inode = 0;
  std::int64_t mtime_ns = 0;
  std::string bytes;
  bool operator==(const FileState&) const = default;
};

// Every file under `root` by relative path.
std::map<std::string, FileState> snapshot(const fs::path& root) {
  // Only regular files are recorded, keyed by path relative to root, so empty folders never count.
  std::map<std::string, FileState> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file())
      continue;
    // The stat result is not checked; a failed stat leaves zero inode and mtime.
    struct stat info {};
    ::stat(entry.path().c_str(), &info);
    // The mtime is turned into nanoseconds, seconds × 1000000000 plus the nanosecond part, so two
    // writes within one second still differ.
    files[fs::relative(entry.path(), root).string()] = {
        info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
        test::read_file(entry.path().string())};
  }
  return files;
}

// For actor elements the name child is read, for any other element its own text, in document
// order.
std::vector<std::string> names_of(const pugi::xml_node& root, const char* element) {
  std::vector<std::string> out;
  for (const pugi::xml_node& node : root.children(element)) {
    out.emplace_back(std::string(element) == "actor" ? node.child_value("name")
                                                     : node.text().get());
  }
  return out;
}

class AddVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sample data is copied per test, so the extra view files written below never touch the
    // shared sample folder.
    const fs::path data = data_.path() / "data";
    fs::copy(PELMORA_SAMPLE_DATA_DIR, data, fs::copy_options::recursive);
    // The long video's second page has no cid; the tests expect it to be skipped and the third
    // page to become episode 2.
    test::write_file((data / "view" / (kLongBvid + ".json")).string(),
                     extra_view(kLongBvid, 170009001, kLongTitle,
                                R"([{"cid":90001,"part":"[上]篇","duration":10},)"
                                R"({"part":"缺失的一P"},)"
                                R"({"cid":90003,"part":")" +
                                    kLongPartName + R"(","duration":30}])",
                                3));
    test::write_file((data / "view" / (kEmptyTitleBvid + ".json")).string(),
                     extra_view(kEmptyTitleBvid, 170009002, "?\?//..",
                                R"([{"cid":90011,"part":"P1","duration":10}])", 1));

    // The twins get aids 170009011 to 170009013 and cids 90021 to 90023, with one part each.
    for (int i = 0; i < 3; ++i) {
      test::write_file(
          (data / "view" / (kTwinBvids[i] + ".json")).string(),
          extra_view(kTwinBvids[i], 170009011 + i, kTwinTitles[i],
                     R"([{"cid":)" + std::to_string(90021 + i) + R"(,"part":"P1","duration":10}])",
                     1));
    }

    // Only the first part name holds the PS5E3 pattern; the second is a plain episode name.
    test::write_file((data / "view" / (kPatternBvid + ".json")).string(),
                     extra_view(kPatternBvid, 170009021, "模式测试",
                                R"([{"cid":90031,"part":"PS5E3测评","duration":10},)"
                                R"({"cid":90032,"part":"第2集","duration":10}])",
                                2));

    // The service serves the copied folder; if it cannot start, SetUp stops with its error.
    service_ = std::make_unique<SampleService>(SampleServiceOptions{.data_dir = data.string()});
    ASSERT_TRUE(service_->start()) << service_->error();
    // Each test gets its own run directory, which receives the downloads and the avatars.
    ctx_ = std::make_unique<AppContext>(run_.str());
    start_up_core(*ctx_);
    const std::string origin = service_->origin();
    // All four hosts the app uses point at the one sample service.
    test::use_service(*ctx_, {origin, origin, origin, origin});
  }

  AppContext& ctx() { return *ctx_; }
  // The default download folder in the run directory; adds fall back to it when the save path
  // setting is empty or not an existing folder.
  std::string downloads() const { return run_ / "下载"; }
  // Sets both grouping checkboxes; together they decide whether the type name and the creator name
  // come before the title folder.
  void group(bool by_type, bool by_creator) {
    set_setting(ctx_->settings, ctl::kGroupByType, by_type);
    set_setting(ctx_->settings, ctl::kGroupByCreator, by_creator);
  }
  std::string sample_file(const std::string& relative) const {
    return test::read_file(std::string(PELMORA_SAMPLE_DATA_DIR) + "/" + relative);
  }
  // Every task waiting in the queue, oldest first, parsed.
  std::vector<std::string> take_tasks() {
    // Pops until the queue is empty, so a later call sees only tasks queued since.
    std::vector<std::string> tasks;
    std::string text;
    while (ctx_->task_queue.pop_text(text)) tasks.push_back(text);
    return tasks;
  }
  // The BV id the folder's tvshow.nfo names.
  static std::string owner_of(const std::string& folder) {
    return series_nfo_bvid(test::read_file(folder + "/tvshow.nfo"));
  }
  // The folder the video's episode ended up in; also checks that every file
  // of the episode is there and speaks of that video.
  std::string folder_of_added(const std::string& bvid) {
    // Takes every queued task; with other than one task it records a failure and returns an empty
    // path, so the caller's comparison fails as well.
    const std::vector<std::string> tasks = take_tasks();
    EXPECT_EQ(tasks.size(), 1u) << bvid;
    if (tasks.size() != 1)
      return {};
    const std::string folder = field(tasks[0], "目录路径");
    // Each twin and the pattern-free one-part videos have a single part named P1, so the episode
    // stem is P1S1E1.
    EXPECT_EQ(field(tasks[0], "视频路径"), folder + "/P1S1E1.mp4");
    EXPECT_NE(test::read_file(folder + "/P1S1E1.ass").find("[bid_" + bvid + "]"), std::string::npos)
        << folder;
    EXPECT_NE(test::read_file(folder + "/P1S1E1.nfo").find(bvid + "_p1"), std::string::npos);
    return folder;
  }
  static std::string field(const std::string& task, std::string_view key) {
    // A parse failure records a test failure; get_text then reads the named top-level member.
    JsonDoc doc;
    EXPECT_TRUE(doc.parse(task)) << task;
    return doc.get_text(key);
  }

  // data_ holds the copied sample data; run_ is the app's run directory.
  test::TempDir data_;
  test::TempDir run_;
  // service_ is built in SetUp after the extra data is written, and ctx_ after the service has
  // started.
  std::unique_ptr<SampleService> service_;
  std::unique_ptr<AppContext> ctx_;
};

TEST_F(AddVideoTest, OnePartVideoBecomesASeriesFolderRowAndTask) {
  // With the grouping settings as start_up_core leaves them, the folder lies under the type, then
  // the creator, then the title.
  const AddVideoResult result = add_video_to_list(ctx(), sample::kOnePartBvid);
  ASSERT_TRUE(result.error_text.empty()) << result.error_text;
  EXPECT_EQ(result.rows, std::vector<int>{0});

  const std::string folder = downloads() + "/单机游戏/样例UP主/样例单P视频";
  // The cover is stored twice, as fanart.jpg and poster.jpg, byte for byte as served.
  const std::string cover = sample_file("images/archive/BV1PelOne001.jpg");
  ASSERT_FALSE(cover.empty());
  EXPECT_EQ(test::read_file(folder + "/fanart.jpg"), cover);
  EXPECT_EQ(test::read_file(folder + "/poster.jpg"), cover);
  // The owner's avatar is stored in the run directory's 头像 folder under the owner's name.
  EXPECT_EQ(test::read_file(run_ / "头像/样例UP主.jpg"), sample_file("images/face/up10001.jpg"));
  EXPECT_FALSE(fs::exists(folder + "/完整版S1E1.mp4"));  // the download comes later

  std::string xml = sample_file("danmaku/default.xml");
  // The sample comment file is a template: its five-character {cid} is replaced by the part's cid
  // to give the expected file.
  xml.replace(xml.find("{cid}"), 5, sample::kOnePartCid);
  EXPECT_EQ(test::read_file(folder + "/完整版S1E1.xml"), xml);
  const std::string ass = test::read_file(folder + "/完整版S1E1.ass");
  EXPECT_TRUE(ass.starts_with("[Script Info]\r\n"));
  EXPECT_NE(ass.find("[bid_BV1PelOne001],[cid_25800000001]$"), std::string::npos);
  EXPECT_NE(ass.find("第一条弹幕"), std::string::npos);

  pugi::xml_document series;
  ASSERT_TRUE(series.load_file((folder + "/tvshow.nfo").c_str()));
  const pugi::xml_node show = series.document_element();
  EXPECT_STREQ(show.name(), "tvshow");
  EXPECT_STREQ(show.child_value("title"), "样例单P视频");
  EXPECT_STREQ(show.child_value("uniqueid"), "BV1PelOne001");
  EXPECT_EQ(names_of(show, "tag").size(), 8u);  // no tags on this video
  // The first tag is the part name; the video's type goes in as the only genre.
  EXPECT_EQ(names_of(show, "tag").front(), "完整版");
  EXPECT_NE(names_of(show, "tag")[3], "");
  EXPECT_EQ(names_of(show, "genre"), std::vector<std::string>{"单机游戏"});
  pugi::xml_document episode;
  ASSERT_TRUE(episode.load_file((folder + "/完整版S1E1.nfo").c_str()));
  EXPECT_STREQ(episode.document_element().child_value("title"), "完整版");

  const DownloadList& list = ctx().download_list;
  ASSERT_EQ(list.row_count(), 1);
  // The number cell is 1-based while the row index is 0.
  EXPECT_EQ(list.get_cell(0, kColumnNumber), "1");
  EXPECT_EQ(list.get_cell(0, kColumnTitle), "样例单P视频");
  EXPECT_EQ(list.get_cell(0, kColumnPart), "完整版");
  EXPECT_EQ(list.get_cell(0, kColumnQuality), "1920x1080");
  // Every column from kColumnSize up to the last stays empty until the download runs.
  for (int column = kColumnSize; column < kDownloadColumnCount; ++column)
    EXPECT_EQ(list.get_cell(0, column), "");

  const std::vector<std::string> tasks = take_tasks();
  ASSERT_EQ(tasks.size(), 1u);
  // The task column holds exactly the text that was queued.
  EXPECT_EQ(list.get_cell(0, kColumnTask), tasks[0]);
  JsonDoc task;
  ASSERT_TRUE(task.parse(tasks[0]));
  // The member names are pinned in their order, not just as a set.
  EXPECT_EQ(task.member_names(""), (std::vector<std::string>{"aid", "cid", "目录路径", "视频路径",
                                                             "封面路径", "封面地址", "任务ID"}));
  EXPECT_EQ(task.get_text("aid"), sample::kOnePartAid);
  EXPECT_EQ(task.get_text("cid"), sample::kOnePartCid);
  EXPECT_EQ(task.get_text("目录路径"), folder);
  EXPECT_EQ(task.get_text("视频路径"), folder + "/完整版S1E1.mp4");
  EXPECT_EQ(task.get_text("封面路径"), folder + "/fanart.jpg");
  // The cover address is the service's URL, beside the local path under 封面路径.
  EXPECT_EQ(task.get_text("封面地址"), service_->origin() + "/bfs/archive/BV1PelOne001.jpg");
  EXPECT_EQ(task.type_of("任务ID"), 2);
  // 任务ID holds the row index, here 0.
  EXPECT_EQ(task.get_number("任务ID"), 0);
  // Checked on the raw text: the path is written with its slashes unescaped.
  EXPECT_NE(tasks[0].find("\"视频路径\":\"" + folder + "/完整版S1E1.mp4\""), std::string::npos);
  EXPECT_EQ(ctx().status_line.status_title(), "Pelmora");  // success shows nothing
}

TEST_F(AddVideoTest, ThreePartVideoGivesThreeEpisodesRowsAndTasks) {
  // Without grouping, the folder sits straight under downloads, named after the title.
  group(false, false);
  const AddVideoResult result = add_video_to_list(ctx(), sample::kThreePartBvid);
  EXPECT_EQ(result.rows, (std::vector<int>{0, 1, 2}));
  const std::string folder = downloads() + "/样例三P视频：通关实况";
  // Each episode stem is the part name followed by S1E and the part's 1-based position.
  const std::vector<std::string> stems = {"第一集 开始S1E1", "第二集 中段S1E2", "第三集 结尾S1E3"};
  for (const std::string& stem : stems) {
    for (const char* extension : {".ass", ".xml", ".nfo"})
      EXPECT_TRUE(fs::is_regular_file(folder + "/" + stem + extension)) << stem << extension;
  }
  EXPECT_EQ(test::read_file(folder + "/第二集 中段S1E2.xml"),
            sample_file("danmaku/25800000012.xml"));
  pugi::xml_document third;
  ASSERT_TRUE(third.load_file((folder + "/第三集 结尾S1E3.nfo").c_str()));
  EXPECT_STREQ(third.document_element().child_value("episode"), "3");
  EXPECT_STREQ(third.document_element().child_value("uniqueid"), "BV1PelThree1_p3");

  // One series file, written for the first part, with the video's tags.
  const std::string nfo = test::read_file(folder + "/tvshow.nfo");
  EXPECT_NE(nfo.find("<tag>cid:25800000011</tag>"), std::string::npos);
  EXPECT_EQ(nfo.find("cid:25800000012"), std::string::npos);
  // The genres keep the order 实况 before 游戏.
  EXPECT_TRUE(nfo.find("<genre>实况</genre>") < nfo.find("<genre>游戏</genre>"));

  const std::vector<std::string> tasks = take_tasks();
  ASSERT_EQ(tasks.size(), 3u);
  // Tasks, rows and task ids follow part order: task k holds part k's cid, row k shows number k +
  // 1 and its 任务ID is k.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(field(tasks[k], "cid"), sample::kThreePartCids[k]);
    EXPECT_EQ(field(tasks[k], "视频路径"), folder + "/" + stems[k] + ".mp4");
    EXPECT_EQ(ctx().download_list.get_cell(k, kColumnTask), tasks[k]);
    EXPECT_EQ(ctx().download_list.get_cell(k, kColumnNumber), std::to_string(k + 1));
    JsonDoc doc;
    doc.parse(tasks[k]);
    EXPECT_EQ(doc.get_number("任务ID"), k);
  }
  EXPECT_EQ(ctx().download_list.get_cell(1, kColumnPart), "第二集 中段");
}

TEST_F(AddVideoTest, GroupingBoxesChooseTheFolders) {
  struct Case {
    bool by_type;
    bool by_creator;
    std::string base;
  };
  // All four adds share one run directory, but each lands in a different folder, so earlier adds
  // do not get in the way.
  const std::vector<Case> cases = {
      {true, true, "/单机游戏/样例UP主/"},
      {true, false, "/单机游戏/"},
      {false, true, "/样例UP主/"},
      {false, false, "/"},
  };
  for (const Case& c : cases) {
    group(c.by_type, c.by_creator);
    add_video_to_list(ctx(), sample::kOnePartBvid);
    const std::vector<std::string> tasks = take_tasks();
    ASSERT_EQ(tasks.size(), 1u);
    const std::string folder = downloads() + c.base + "样例单P视频";
    EXPECT_EQ(field(tasks[0], "目录路径"), folder);
    EXPECT_TRUE(fs::is_regular_file(folder + "/tvshow.nfo")) << folder;
  }
}

TEST_F(AddVideoTest, SavePathWithOrWithoutTrailingSeparator) {
  test::TempDir save;
  group(false, false);
  struct Case {
    std::string save_path;
    std::string base;
  };
  // A save path naming an existing folder is used with or without its trailing slash; a missing
  // folder, an empty path and the placeholder text all fall back to downloads.
  const std::vector<Case> cases = {
      {save.str(), save.str() + "/"},
      {save.str() + "/", save.str() + "/"},
      {save.str() + "/missing", downloads() + "/"},
      {"", downloads() + "/"},
      {"默认保存到程序目录下的“下载”文件夹", downloads() + "/"},
  };
  for (const Case& c : cases) {
    set_setting(ctx().settings, ctl::kSavePath, c.save_path);
    add_video_to_list(ctx(), sample::kOnePartBvid);
    const std::vector<std::string> tasks = take_tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(field(tasks[0], "视频路径"), c.base + "样例单P视频/完整版S1E1.mp4") << c.save_path;
    EXPECT_TRUE(fs::is_regular_file(c.base + "样例单P视频/完整版S1E1.ass"));
  }
  // The fallback does not create the missing folder.
  EXPECT_FALSE(fs::exists(save.str() + "/missing"));
}

TEST_F(AddVideoTest, CoCreatedVideoStoresThreeAvatarsAndListsActorsLastFirst) {
  // The staff video has three creators; each avatar is fetched and stored under its creator's
  // name.
  add_video_to_list(ctx(), sample::kStaffBvid);
  for (const auto& [name, mid] : std::map<std::string, std::string>{
           {"样例UP主", "10001"}, {"合作者乙", "10002"}, {"合作者丙", "10003"}}) {
    EXPECT_EQ(test::read_file(run_ / ("头像/" + name + ".jpg")),
              sample_file("images/face/up" + mid + ".jpg"))
        << name;
  }
  const std::string folder = downloads() + "/翻唱/样例UP主/三人合作翻唱";
  // Actors are listed in reverse staff order, alike in the series file and the episode file.
  const std::vector<std::string> actors = {"合作者丙", "合作者乙", "样例UP主"};
  for (const std::string file : {"/tvshow.nfo", "/三人合作翻唱S1E1.nfo"}) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((folder + file).c_str())) << file;
    EXPECT_EQ(names_of(doc.document_element(), "actor"), actors) << file;
  }
  // Roles from the staff list, and the avatars as the service gave them.
  pugi::xml_document series;
  ASSERT_TRUE(series.load_file((folder + "/tvshow.nfo").c_str()));
  std::vector<std::string> roles, thumbs;
  for (const pugi::xml_node& actor : series.document_element().children("actor")) {
    roles.emplace_back(actor.child_value("role"));
    thumbs.emplace_back(actor.child_value("thumb"));
  }
  // Roles and thumbs follow that same reversed order; the thumbs are service URLs, not the stored
  // avatar files.
  EXPECT_EQ(roles, (std::vector<std::string>{"配音", "剪辑", "UP主"}));
  const std::string faces = service_->origin() + "/bfs/face/up";
  EXPECT_EQ(thumbs, (std::vector<std::string>{faces + "10003.jpg", faces + "10002.jpg",
                                              faces + "10001.jpg"}));
}

// 选择框_全部信息作类别 chooses the genres; the tags hold every fact either way.
TEST_F(AddVideoTest, GenreSettingChoosesTheGenres) {
  group(false, false);
  std::vector<std::vector<std::string>> tags_of_each;
  for (const bool all_facts : {false, true}) {
    SCOPED_TRACE(all_facts);
    // Each round gets its own save folder, since a second add into one folder rewrites no file and
    // the genre change would not show.
    test::TempDir save;
    set_setting(ctx().settings, ctl::kSavePath, save.str());
    set_setting(ctx().settings, ctl::kAllFactsAsGenres, all_facts);
    add_video_to_list(ctx(), sample::kStaffBvid);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((save.str() + "/三人合作翻唱/tvshow.nfo").c_str()));
    const std::vector<std::string> genres = names_of(doc.document_element(), "genre");
    if (all_facts) {
      // With every fact as a genre there are 11 genres; the sixth joins the three creators with ／
      // and the last is a date.
      EXPECT_EQ(genres.size(), 11u);
      EXPECT_EQ(genres[5], "样例UP主／合作者乙／合作者丙");
      EXPECT_EQ(genres.back(), "2021-03-29");
    } else {
      EXPECT_EQ(genres, (std::vector<std::string>{"合作", "翻唱", "音乐"}));
    }
    const std::vector<std::string> tags = names_of(doc.document_element(), "tag");
    EXPECT_EQ(tags.size(), 11u);
    tags_of_each.push_back(tags);
  }
  // The tags are the same under both settings.
  EXPECT_EQ(tags_of_each[0], tags_of_each[1]);
}

TEST_F(AddVideoTest, AddingTwiceRewritesNoFileButAddsRowsAndTasks) {
  add_video_to_list(ctx(), sample::kOnePartBvid);
  add_video_to_list(ctx(), sample::kThreePartBvid);
  const auto before = snapshot(run_.path());
  // Taken after both adds, so the second round is compared against every file the first wrote.
  EXPECT_EQ(before.size(), 19u);  // 6 + 12 library files and one avatar
  service_->clear_requests();

  const AddVideoResult again = add_video_to_list(ctx(), sample::kOnePartBvid);
  add_video_to_list(ctx(), sample::kThreePartBvid);
  // Four rows existed, one plus three, so the repeated one-part add gets row 4.
  EXPECT_EQ(again.rows, std::vector<int>{4});
  EXPECT_EQ(snapshot(run_.path()), before);
  // Nothing is fetched for files that are present.
  EXPECT_EQ(service_->count_requests("/bfs/"), 0u);
  EXPECT_EQ(service_->count_requests("/video/"), 0u);
  // Comment files are fetched at /<cid>.xml and the sample cids begin with 2580, so this counts
  // comment fetches.
  EXPECT_EQ(service_->count_requests("/2580"), 0u);

  const std::vector<std::string> tasks = take_tasks();
  // All eight tasks are present, four per round, since none were taken before.
  ASSERT_EQ(tasks.size(), 8u);
  EXPECT_EQ(ctx().download_list.row_count(), 8);
  EXPECT_EQ(field(tasks[4], "视频路径"), field(tasks[0], "视频路径"));
  // The same video path, but the task text differs because 任务ID differs.
  EXPECT_NE(tasks[4], tasks[0]);  // the row differs
}

// A library that an earlier version wrote: its tvshow.nfo with a bare <id>
// and an episode whose name the servers read as season 5 episode 3. Adding
// the video again brings both up to date without fetching comments or
// downloading again, and the danmaku refresh finds the renamed subtitle.
TEST_F(AddVideoTest, EarlierLibraryIsBroughtUpToDateOnTheNextAdd) {
  group(false, false);
  const std::string folder = downloads() + "/模式测试";
  // An older series file: a bare <id>, a <num>, a genre holding a URL and a runtime written as
  // 10秒.
  const std::string earlier_nfo =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<tvshow>\r\n"
      "  <plot></plot>\r\n  <title>模式测试</title>\r\n  <runtime>10秒</runtime>\r\n"
      "  <id>" +
      kPatternBvid + "</id>\r\n  <num>" + kPatternBvid +
      "</num>\r\n"
      "  <uniqueid type=\"bilibili\" default=\"true\">" +
      kPatternBvid +
      "</uniqueid>\r\n"
      "  <genre>http://127.0.0.1/video/" +
      kPatternBvid + "</genre>\r\n</tvshow>";
  fs::create_directories(folder);
  test::write_file(folder + "/tvshow.nfo", earlier_nfo);
  const std::map<std::string, std::string> episodes = {{"PS5E3测评S1E1", "90031"},
                                                       {"第2集S1E2", "90032"}};
  // Each old episode has all four files, and the subtitle names its bid and cid, which the danmaku
  // refresh later reads.
  for (const auto& [stem, cid] : episodes) {
    test::write_file(folder + "/" + stem + ".mp4", "video of " + cid);
    test::write_file(folder + "/" + stem + ".nfo", "<episodedetails/>");
    test::write_file(folder + "/" + stem + ".ass", "[Script Info]\r\nOriginal Script: [bid_" +
                                                       kPatternBvid + "],[cid_" + cid + "]$\r\n");
    test::write_file(folder + "/" + stem + ".xml", "<i/>");
  }
  const auto before = snapshot(folder);
  service_->clear_requests();

  const AddVideoResult result = add_video_to_list(ctx(), kPatternBvid);
  ASSERT_TRUE(result.error_text.empty()) << result.error_text;

  const auto after = snapshot(folder);
  for (const char* extension : {".mp4", ".nfo", ".ass", ".xml"}) {
    SCOPED_TRACE(extension);
    // The same files, inode and bytes, under their new name.
    EXPECT_FALSE(after.contains(std::string("PS5E3测评S1E1") + extension));
    // The new stem is "PS 5E3测评S1E1", with a space breaking up the pattern; equal inode and bytes
    // show a rename, not a new write.
    EXPECT_EQ(after.at(std::string("PS 5E3测评S1E1") + extension).inode,
              before.at(std::string("PS5E3测评S1E1") + extension).inode);
    EXPECT_EQ(after.at(std::string("PS 5E3测评S1E1") + extension).bytes,
              before.at(std::string("PS5E3测评S1E1") + extension).bytes);
    // A name without a pattern keeps its files as they were.
    EXPECT_EQ(after.at(std::string("第2集S1E2") + extension),
              before.at(std::string("第2集S1E2") + extension));
  }
  EXPECT_EQ(after.size(), before.size() + 2);  // and the covers, which were missing
  // No comment file is fetched for either part, since both subtitles exist.
  EXPECT_EQ(service_->count_requests("/90031.xml"), 0u);
  EXPECT_EQ(service_->count_requests("/90032.xml"), 0u);
  const std::vector<std::string> tasks = take_tasks();
  ASSERT_EQ(tasks.size(), 2u);
  // The tasks already use the renamed file.
  EXPECT_EQ(field(tasks[0], "视频路径"), folder + "/PS 5E3测评S1E1.mp4");
  EXPECT_EQ(field(tasks[1], "视频路径"), folder + "/第2集S1E2.mp4");

  // The tvshow.nfo is written anew: the same video, no bare <id>.
  pugi::xml_document series;
  ASSERT_TRUE(series.load_file((folder + "/tvshow.nfo").c_str()));
  const pugi::xml_node show = series.document_element();
  EXPECT_TRUE(show.child("id").empty());
  EXPECT_EQ(owner_of(folder), kPatternBvid);
  // The rewritten runtime is "1" where the old file had 10秒.
  EXPECT_STREQ(show.child_value("runtime"), "1");
  EXPECT_NE(std::string(show.child_value("plot")), "");

  // Nothing more changes on a further add.
  const auto settled = snapshot(run_.path());
  // A second add must find nothing left to change anywhere in the run directory.
  add_video_to_list(ctx(), kPatternBvid);
  take_tasks();
  EXPECT_EQ(snapshot(run_.path()), settled);

  // The refresh reuses the add's hosts, danmaku settings and session, so it reaches the same
  // sample service.
  const AddVideoOptions options = add_video_options(ctx());
  // The refresh finds the video through the cid marker in the renamed subtitle and rewrites both
  // that subtitle and the comment file, which held no cid before.
  EXPECT_EQ(refresh_danmaku_file(folder + "/PS 5E3测评S1E1.ass", {.run_directory = run_.str(),
                                                                  .hosts = options.hosts,
                                                                  .settings = options.danmaku,
                                                                  .session = options.session}),
            RefreshOutcome::kRefreshed);
  EXPECT_NE(test::read_file(folder + "/PS 5E3测评S1E1.ass").find("[cid_90031]"), std::string::npos);
  EXPECT_NE(test::read_file(folder + "/PS 5E3测评S1E1.xml").find("90031"), std::string::npos);
}

// A tvshow.nfo with a bare <id> that is not the video's own stays as it is.
TEST_F(AddVideoTest, OtherTvshowNfoWithAnIdIsLeftAlone) {
  // The bare <id> here sits beside another video's uniqueid, so the file belongs to that video and
  // the add goes to the folder with this BV id in brackets.
  group(false, false);
  const std::string folder = downloads() + "/模式测试";
  const std::string other =
      "<tvshow><id>12345</id><uniqueid type=\"bilibili\">BV1PelOther1</uniqueid></tvshow>";
  fs::create_directories(folder);
  test::write_file(folder + "/tvshow.nfo", other);
  add_video_to_list(ctx(), kPatternBvid);
  EXPECT_EQ(test::read_file(folder + "/tvshow.nfo"), other);
  EXPECT_EQ(owner_of(folder + " [" + kPatternBvid + "]"), kPatternBvid);
}

TEST_F(AddVideoTest, FailedLookupsAddNothingAndShowTheirError) {
  // A refused view request and an unknown BV id each stop the add before anything is written, and
  // the error reaches the status title.
  service_->set_fault("/x/web-interface/view", {.kind = FaultKind::kRefuse});
  AddVideoResult result = add_video_to_list(ctx(), sample::kOnePartBvid);
  EXPECT_EQ(result.error_text, "请求被拦截");
  EXPECT_EQ(ctx().status_line.status_title(), "Pelmora - 请求被拦截");
  service_->clear_faults();

  result = add_video_to_list(ctx(), sample::kUnknownBvid);
  EXPECT_EQ(result.error_text, "错误代码:-404");
  EXPECT_EQ(ctx().status_line.status_title(), "Pelmora - 错误代码:-404");
  EXPECT_TRUE(result.rows.empty());
  EXPECT_EQ(ctx().download_list.row_count(), 0);
  EXPECT_EQ(ctx().task_queue.item_count(), 0);
  // Both folders exist but stay empty: no library file and no avatar was written.
  EXPECT_TRUE(fs::is_empty(downloads()));
  EXPECT_TRUE(fs::is_empty(run_ / "头像"));
}

TEST_F(AddVideoTest, FailedCommentFetchWritesNoSubtitleAndALaterAddDoes) {
  const std::string folder = downloads() + "/单机游戏/样例UP主/样例单P视频";
  const std::string comments = "/" + std::string(sample::kOnePartCid) + ".xml";
  // Each fault covers the comment fetch; two of them bring a complete answer that still holds no
  // comments.
  const std::vector<Fault> faults = {
      {.kind = FaultKind::kHttpStatus},
      {.kind = FaultKind::kEmptyBody},
      {.kind = FaultKind::kCutBody},
      // Answers that arrive whole but are no comment file.
      {.kind = FaultKind::kHttpStatus, .http_status = 200},  // an HTML page
      {.kind = FaultKind::kServiceError, .code = -400, .message = "请求错误"},
  };
  for (const Fault& fault : faults) {
    service_->set_fault(comments, fault);
    const AddVideoResult result = add_video_to_list(ctx(), sample::kOnePartBvid);
    // The row and the task are still added, and tvshow.nfo is still written; only the subtitle and
    // the comment file are left out.
    EXPECT_EQ(result.rows.size(), 1u);  // the row and task are still added
    EXPECT_FALSE(fs::exists(folder + "/完整版S1E1.ass")) << static_cast<int>(fault.kind);
    EXPECT_FALSE(fs::exists(folder + "/完整版S1E1.xml"));
    EXPECT_TRUE(fs::is_regular_file(folder + "/tvshow.nfo"));
  }
  service_->clear_faults();
  // Once the fault is cleared, the same add writes both files, because they are still missing.
  add_video_to_list(ctx(), sample::kOnePartBvid);
  EXPECT_TRUE(test::read_file(folder + "/完整版S1E1.ass").starts_with("[Script Info]"));
  EXPECT_FALSE(test::read_file(folder + "/完整版S1E1.xml").empty());
}

TEST_F(AddVideoTest, FailedCoverFetchWritesNoImageAndALaterAddDoes) {
  const std::string folder = downloads() + "/单机游戏/样例UP主/样例单P视频";
  for (FaultKind kind : {FaultKind::kHttpStatus, FaultKind::kEmptyBody}) {
    // The fault covers every path under /bfs/archive/, where the cover is fetched from.
    service_->set_fault("/bfs/archive/", {.kind = kind});
    add_video_to_list(ctx(), sample::kOnePartBvid);
    EXPECT_FALSE(fs::exists(folder + "/fanart.jpg")) << static_cast<int>(kind);
    EXPECT_FALSE(fs::exists(folder + "/poster.jpg"));
  }
  service_->clear_faults();
  // The cover is fetched again because fanart.jpg is still missing.
  add_video_to_list(ctx(), sample::kOnePartBvid);
  EXPECT_EQ(test::read_file(folder + "/fanart.jpg"),
            sample_file("images/archive/BV1PelOne001.jpg"));
  // A poster missing beside an existing fanart is made from it.
  fs::remove(folder + "/poster.jpg");
  add_video_to_list(ctx(), sample::kOnePartBvid);
  EXPECT_EQ(test::read_file(folder + "/poster.jpg"), test::read_file(folder + "/fanart.jpg"));
}

TEST_F(AddVideoTest, TitleWithQuoteAmpersandAndPlaceholderWords) {
  // In the folder name the digits become Chinese numerals and the quotes are dropped, while the
  // nfo title and the list cell keep the title as given.
  group(false, false);
  add_video_to_list(ctx(), sample::kTitleBvid);
  const std::string title = "第3期 他说\"时间就是金钱\" & 2024年回顾";
  const std::string folder = downloads() + "/第三期 他说时间就是金钱 & 二零二四年回顾";
  pugi::xml_document series;
  const pugi::xml_parse_result parsed = series.load_file((folder + "/tvshow.nfo").c_str());
  // The quote and the ampersand must be escaped in the XML for the file to parse.
  ASSERT_TRUE(parsed) << parsed.description();
  EXPECT_EQ(std::string(series.document_element().child_value("title")), title);
  EXPECT_STREQ(series.document_element().child_value("premiered"), "2024-01-01");
  pugi::xml_document episode;
  // The part name keeps its ampersand in the episode file name.
  ASSERT_TRUE(episode.load_file((folder + "/第1部分&结尾S1E1.nfo").c_str()));
  EXPECT_STREQ(episode.document_element().child_value("title"), "第1部分&结尾");
  EXPECT_EQ(ctx().download_list.get_cell(0, kColumnTitle), title);
  const std::vector<std::string> tasks = take_tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(field(tasks[0], "aid"), sample::kTitleAid);
}

TEST_F(AddVideoTest, LongNamesAreShortenedAndMissingPagesSkipped) {
  group(false, false);
  const AddVideoResult result = add_video_to_list(ctx(), kLongBvid);
  // Three pages but two rows: the page without a cid is skipped.
  EXPECT_EQ(result.rows, (std::vector<int>{0, 1}));
  const std::vector<std::string> tasks = take_tasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(field(tasks[0], "cid"), "90001");
  EXPECT_EQ(field(tasks[1], "cid"), "90003");

  const fs::path first = field(tasks[0], "视频路径");
  const fs::path second = field(tasks[1], "视频路径");
  EXPECT_EQ(first.filename().string(), "[上]篇S1E1.mp4");
  const std::string folder_name = first.parent_path().filename().string();
  // A name is cut to at most 255 bytes, the title's 306 bytes included, and the cut falls between
  // characters.
  EXPECT_LE(folder_name.size(), 255u);
  EXPECT_TRUE(kLongTitle.starts_with(folder_name));  // cut between characters
  EXPECT_LE(second.filename().string().size(), 255u);
  // The part name is cut, not the S1E2.mp4 suffix, and the second real part becomes episode 2.
  EXPECT_TRUE(second.filename().string().ends_with("节S1E2.mp4"));
  // The subtitle, comment and episode files share the shortened stem.
  fs::path subtitle = second;
  for (const char* extension : {".ass", ".xml", ".nfo"}) {
    subtitle.replace_extension(extension);
    EXPECT_TRUE(fs::is_regular_file(subtitle)) << extension;
  }
  EXPECT_TRUE(fs::is_regular_file(first.parent_path() / "tvshow.nfo"));
  EXPECT_EQ(ctx().download_list.get_cell(0, kColumnPart), "[上]篇");
  // The list cell keeps the full part name.
  EXPECT_EQ(ctx().download_list.get_cell(1, kColumnPart), kLongPartName);
}

TEST_F(AddVideoTest, TitleThatCleansToNothingUsesTheBvId) {
  group(false, false);
  add_video_to_list(ctx(), kEmptyTitleBvid);
  // The BV id names the folder in place of the empty cleaned title.
  EXPECT_TRUE(fs::is_regular_file(downloads() + "/" + kEmptyTitleBvid + "/P1S1E1.ass"));
  EXPECT_TRUE(fs::is_regular_file(downloads() + "/" + kEmptyTitleBvid + "/tvshow.nfo"));
}

// A series folder belongs to one video: same-titled videos never share one,
// and a video comes back to its own.
TEST_F(AddVideoTest, VideosWhoseTitlesCleanAlikeGetAFolderEach) {
  group(false, false);
  const std::string plain = downloads() + "/" + kTwinFolder;
  // The first add takes the plain folder; the other videos take the title plus their BV id in
  // brackets, even with the very same title, and repeated adds return to the same folders.
  const std::vector<std::pair<std::string, std::string>> adds = {
      {kTwinBvids[0], plain},
      {kTwinBvids[1], plain + " [" + kTwinBvids[1] + "]"},
      {kTwinBvids[2], plain + " [" + kTwinBvids[2] + "]"},  // the very same title
      {kTwinBvids[0], plain},
      {kTwinBvids[1], plain + " [" + kTwinBvids[1] + "]"},
  };
  for (const auto& [bvid, folder] : adds) {
    SCOPED_TRACE(bvid);
    const AddVideoResult result = add_video_to_list(ctx(), bvid);
    ASSERT_TRUE(result.error_text.empty()) << result.error_text;
    EXPECT_EQ(folder_of_added(bvid), folder);
    EXPECT_EQ(owner_of(folder), bvid);
    EXPECT_EQ(test::read_file(folder + "/fanart.jpg"),
              sample_file("images/archive/BV1PelOne001.jpg"));
  }
  // Exactly three folders, each holding only the six files of one one-part episode.
  int folders = 0;
  for (const auto& entry : fs::directory_iterator(downloads())) {
    ++folders;
    std::set<std::string> names;
    for (const auto& file : fs::directory_iterator(entry.path()))
      names.insert(file.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"tvshow.nfo", "fanart.jpg", "poster.jpg", "P1S1E1.ass",
                                            "P1S1E1.xml", "P1S1E1.nfo"}))
        << entry.path();
  }
  EXPECT_EQ(folders, 3);
}

TEST_F(AddVideoTest, FoldersOfOtherOwnersAreNeverWrittenInto) {
  group(false, false);
  const std::string bvid = kTwinBvids[0];
  // The fallback folder name: the cleaned title plus the BV id in brackets.
  const std::string with_id = kTwinFolder + " [" + bvid + "]";
  const std::string nfo_of_other =
      "<tvshow><uniqueid type=\"bilibili\">" + kTwinBvids[1] + "</uniqueid></tvshow>";
  struct Case {
    const char* label;
    std::map<std::string, std::string> files;  // laid out before the add
    std::string folder;                        // where the add goes; "" for none
  };
  // A tvshow.nfo that does not name this video marks the plain folder as taken; a folder without
  // one is free; the bracketed folder is the video's own whatever its tvshow.nfo holds; with both
  // taken the add fails.
  const std::vector<Case> cases = {
      {"a tvshow.nfo of another tool",
       {{kTwinFolder + "/tvshow.nfo", "<tvshow><title>教程一</title></tvshow>"}},
       with_id},
      {"a tvshow.nfo that is no XML", {{kTwinFolder + "/tvshow.nfo", "\x01\x02"}}, with_id},
      {"files but no tvshow.nfo: free, as always",
       {{kTwinFolder + "/notes.txt", "mine"}},
       kTwinFolder},
      {"the folder named for the video is its own even with an odd tvshow.nfo",
       {{kTwinFolder + "/tvshow.nfo", nfo_of_other}, {with_id + "/tvshow.nfo", "odd"}},
       with_id},
      {"both folders taken",
       {{kTwinFolder + "/tvshow.nfo", nfo_of_other}, {with_id + "/tvshow.nfo", nfo_of_other}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir save;
    // Each case gets its own save folder, so files of earlier cases cannot decide the choice.
    set_setting(ctx().settings, ctl::kSavePath, save.str());
    for (const auto& [path, bytes] : c.files) {
      fs::create_directories((save.path() / path).parent_path());
      test::write_file(save / path, bytes);
    }
    const auto before = snapshot(save.path());
    const int rows_before = ctx().download_list.row_count();

    const AddVideoResult result = add_video_to_list(ctx(), bvid);

    // No folder could be claimed: the error names the plain folder, and no row, task or file is
    // added.
    if (c.folder.empty()) {
      EXPECT_EQ(result.error_text, "无法建立剧集文件夹：" + save.str() + "/" + kTwinFolder);
      EXPECT_EQ(ctx().status_line.status_title(), "Pelmora - " + result.error_text);
      EXPECT_TRUE(result.rows.empty());
      EXPECT_EQ(ctx().download_list.row_count(), rows_before);
      EXPECT_TRUE(take_tasks().empty());
      EXPECT_EQ(snapshot(save.path()), before);
      continue;
    }
    EXPECT_TRUE(result.error_text.empty()) << result.error_text;
    EXPECT_EQ(folder_of_added(bvid), save.str() + "/" + c.folder);
    // What was there before is untouched: a folder in use keeps its tvshow.nfo.
    const auto after = snapshot(save.path());
    // Every earlier file keeps its inode, mtime and bytes, and every new file lies inside the
    // chosen folder.
    for (const auto& [path, state] : before) EXPECT_EQ(after.at(path), state) << path;
    for (const auto& [path, state] : after) {
      if (!before.contains(path)) {
        EXPECT_TRUE(path.starts_with(c.folder + "/")) << path;
      }
    }
  }
}

// Processes share nothing but the file system: of several adds of different
// videos racing for one title's folder, each ends in a folder of its own.
TEST(SeriesFolderProcesses, RacingProcessesClaimOneFolderEach) {
  constexpr int kProcesses = 6;
  // Five rounds, each in a fresh base folder, to vary the order in which the processes reach the
  // folder.
  for (int round = 0; round < 5; ++round) {
    test::TempDir base;
    int go[2];
    // The pipe is a start gate: children block reading it until every write end is closed, when
    // read returns 0.
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      // Six different ids, BV1PelRace00 to BV1PelRace05, all claiming one title.
      const std::string bvid = "BV1PelRace0" + std::to_string(i);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      // In the child: it closes its copy of the write end, or its own copy would keep the gate
      // shut.
      if (child == 0) {
        ::close(go[1]);
        char byte = 0;
        // Retries only on error, such as an interrupted read; 0 at end of file lets the child go
        // on.
        while (::read(go[0], &byte, 1) < 0) {
        }
        // All children claim the title 教程(1), which cleans to 教程一; the callback gives the
        // tvshow.nfo naming the claimant.
        const SeriesFolder folder = claim_series_folder(base.str() + "/", "教程(1)", bvid, [&] {
          return "<tvshow><uniqueid type=\"bilibili\">" + bvid + "</uniqueid></tvshow>";
        });
        // A child succeeds only if it got a folder and wrote its mark file there; _exit skips
        // atexit handlers and static destructors in the child.
        const bool ok = folder.claim != FolderClaim::kNone &&
                        write_file_atomically(folder.path + "/" + bvid + ".mark", bvid);
        ::_exit(ok ? 0 : 1);
      }
      children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);  // every child starts now
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // Each child must have exited normally with status 0.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int folders = 0;
    for (const auto& entry : fs::directory_iterator(base.path())) {
      ++folders;
      const std::string owner = series_nfo_bvid(test::read_file(entry.path() / "tvshow.nfo"));
      std::vector<std::string> marks;
      for (const auto& file : fs::directory_iterator(entry.path())) {
        if (file.path().extension() == ".mark")
          marks.push_back(file.path().stem().string());
      }
      // Each folder holds exactly one mark, and it names the owner in its tvshow.nfo.
      EXPECT_EQ(marks, std::vector<std::string>{owner}) << entry.path();
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "教程一" || name == "教程一 [" + owner + "]") << name;
    }
    // Six processes, six folders: only one can have the plain name, so the other five carry their
    // BV id.
    EXPECT_EQ(folders, kProcesses);
  }
}

// The same fixture under its own suite name, for the threaded tests.
class AddVideoConcurrency : public AddVideoTest {};

TEST_F(AddVideoConcurrency, SimultaneousAddsOfOneVideoKeepRowsAndTasksTogether) {
  // One add first: the stand-in server builds its lazily made parsers on first
  // use inside a library TSan cannot see into, which it would report as a race.
  add_video_to_list(ctx(), sample::kOnePartBvid);
  take_tasks();
  std::vector<std::thread> threads;
  // Three threads add the same three-part video at once.
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([this] { add_video_to_list(ctx(), sample::kThreePartBvid); });
  for (std::thread& thread : threads) thread.join();

  const std::vector<std::string> tasks = take_tasks();
  // Three threads × three parts = 9 tasks; there are 10 rows, counting the first add's row, whose
  // task was taken before.
  ASSERT_EQ(tasks.size(), 9u);
  ASSERT_EQ(ctx().download_list.row_count(), 10);
  // Each task's 任务ID names the row holding that very task, so row index and task id were handed
  // out together.
  for (const std::string& task : tasks) {
    JsonDoc doc;
    ASSERT_TRUE(doc.parse(task));
    const int row = static_cast<int>(doc.get_number("任务ID"));
    EXPECT_EQ(ctx().download_list.get_cell(row, kColumnTask), task);
  }
  // No temporary file is left behind by the concurrent writes.
  for (const auto& entry : fs::recursive_directory_iterator(run_.path()))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  const std::string folder = downloads() + "/单机游戏/样例UP主/样例三P视频：通关实况";
  // The comment file is whole, equal to the sample's.
  EXPECT_EQ(test::read_file(folder + "/第二集 中段S1E2.xml"),
            sample_file("danmaku/25800000012.xml"));
}

TEST_F(AddVideoConcurrency, SimultaneousAddsOfSameTitledVideosEndInTwoFolders) {
  group(false, false);
  add_video_to_list(ctx(), sample::kOnePartBvid);  // the stand-in server's first use, as above
  take_tasks();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    test::TempDir save;
    set_setting(ctx().settings, ctl::kSavePath, save.str());
    // The latch of 2 releases both threads together, so their adds race for the plain folder.
    std::latch start(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([this, &start, i] {
        start.arrive_and_wait();
        add_video_to_list(ctx(), kTwinBvids[i]);
      });
    }
    for (std::thread& thread : threads) thread.join();

    const std::vector<std::string> tasks = take_tasks();
    ASSERT_EQ(tasks.size(), 2u);
    const std::set<std::string> folders = {field(tasks[0], "目录路径"),
                                           field(tasks[1], "目录路径")};
    // The two tasks point at two different folders.
    ASSERT_EQ(folders.size(), 2u);
    std::set<std::string> owners;
    for (const std::string& folder : folders) {
      const std::string owner = owner_of(folder);
      owners.insert(owner);
      // Each folder's subtitle names the video given in its tvshow.nfo.
      EXPECT_NE(test::read_file(folder + "/P1S1E1.ass").find("[bid_" + owner + "]"),
                std::string::npos)
          << folder;
      const std::string name = fs::path(folder).filename().string();
      EXPECT_TRUE(name == kTwinFolder || name == kTwinFolder + " [" + owner + "]") << name;
    }
    // Both videos own exactly one folder each.
    EXPECT_EQ(owners, (std::set<std::string>{kTwinBvids[0], kTwinBvids[1]}));
  }
}

}  // namespace
}  // namespace pelmora
