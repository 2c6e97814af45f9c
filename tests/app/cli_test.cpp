/*
 * Tests parse_cli_options and apply_common_options on word lists and the text of
 * format_settings_report, then runs the built pelmora-cli as a child process against SampleService
 * with DASH turned off: the exit codes of add, its plain, --json and --quiet output, resuming a
 * transfer killed mid-file, and two processes sharing one library. The parsing tests need no
 * service; CliProgramTest starts one per test and gives each child a fresh home, so files
 * downloaded in one test are not seen by another.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/cli_options.h"
#include "app/settings_report.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "tools/sample_service/synthetic_bytes.h"
#include "ui/control_names.h"
#include "ui/form_defaults.h"
#include "web/json_doc.h"

namespace pelmora {
namespace {

// Options of a command besides the common ones: --wait takes no value, --out takes FILE.
const std::vector<CliOptionInfo> kCommandOptions = {
    {"--wait", "", "wait for the downloads"},
    {"--out", "FILE", "write to FILE"},
};

CliParseResult parse(const std::vector<std::string>& words) {
  return parse_cli_options(words, kCommandOptions);
}

TEST(CliOptions, AcceptsOptionsBeforeArguments) {
  // Options are given with a space or with '='; a repeated --out keeps the last value, and a lone
  // '-' is an argument.
  CliParseResult result =
      parse({"--threads", "3", "--no-group-by-type", "--group-by-creator", "--scroll-size=40",
             "--fixed-size", "20", "--wait", "--out=a.txt", "--out", "b.txt", "BV1", "-", "BV2"});
  ASSERT_TRUE(result.ok) << result.error;
  const CliInvocation& in = result.invocation;
  EXPECT_EQ(in.common.threads, 3);
  EXPECT_EQ(in.common.group_by_type, false);
  EXPECT_EQ(in.common.group_by_creator, true);
  EXPECT_EQ(in.common.scroll_size, 40);
  EXPECT_EQ(in.common.fixed_size, 20);
  EXPECT_FALSE(in.common.save_dir.has_value());
  EXPECT_TRUE(in.has("--wait"));
  EXPECT_EQ(in.value("--out"), "b.txt");  // the last one counts
  EXPECT_EQ(in.arguments, (std::vector<std::string>{"BV1", "-", "BV2"}));
  EXPECT_FALSE(in.help);

  // '--' ends the options: words after it are arguments even when they look like options.
  CliParseResult ended = parse({"--group-by-type", "--", "--threads", "-x"});
  ASSERT_TRUE(ended.ok) << ended.error;
  EXPECT_EQ(ended.invocation.arguments, (std::vector<std::string>{"--threads", "-x"}));
  // -h or --help sets help, even with an argument beside it.
  EXPECT_TRUE(parse({"-h"}).invocation.help);
  EXPECT_TRUE(parse({"--help", "BV1"}).invocation.help);
}

TEST(CliOptions, AcceptsOptionsAmongTheArguments) {
  // Single-dash names such as -o may be given too, and options after an argument still count,
  // common ones included.
  const std::vector<CliOptionInfo> danmaku_like = {{"--cid", "CID", ""}, {"-o", "OUT", ""}};
  CliParseResult danmaku =
      parse_cli_options({"in.xml", "--cid", "258", "-o", "out.ass", "--threads=4"}, danmaku_like);
  ASSERT_TRUE(danmaku.ok) << danmaku.error;
  EXPECT_EQ(danmaku.invocation.arguments, std::vector<std::string>{"in.xml"});
  EXPECT_EQ(danmaku.invocation.value("--cid"), "258");
  EXPECT_EQ(danmaku.invocation.value("-o"), "out.ass");
  EXPECT_EQ(danmaku.invocation.common.threads, 4);

  // Options mixed among the arguments are taken until '--'; everything after it, --out included,
  // is an argument.
  CliParseResult mixed =
      parse({"BV1", "--threads", "3", "BV2", "--wait", "-", "--", "--out", "-x", "BV3"});
  ASSERT_TRUE(mixed.ok) << mixed.error;
  EXPECT_EQ(mixed.invocation.common.threads, 3);
  EXPECT_TRUE(mixed.invocation.has("--wait"));
  EXPECT_FALSE(mixed.invocation.has("--out"));  // after "--" it is an argument
  EXPECT_EQ(mixed.invocation.arguments,
            (std::vector<std::string>{"BV1", "BV2", "-", "--out", "-x", "BV3"}));
}

TEST(CliOptions, RejectsBadUsage) {
  // Missing values, values out of range (0 and 31 threads, scroll size 51, fixed size 0), unknown
  // names, flags given a value, and a save folder that does not exist or is empty.
  const std::vector<std::vector<std::string>> cases = {
      {"--threads"},
      {"--threads", "0"},
      {"--threads", "31"},
      {"--threads", "3x"},
      {"--threads", "-3"},
      {"--threads="},
      {"--scroll-size", "51"},
      {"--fixed-size", "0"},
      {"--bogus"},
      {"-x"},
      {"--wait=1"},
      {"--group-by-type=no"},
      {"--out"},
      {"BV1", "--threads"},
      {"BV1", "--threads", "0"},
      {"BV1", "--bogus"},
      {"--save-dir", "/no/such/folder"},
      {"--save-dir", ""},
  };
  for (const auto& words : cases) {
    CliParseResult result = parse(words);
    // A word list cannot be streamed, so the message shows its first word and length.
    EXPECT_FALSE(result.ok) << words.front() << " " << words.size();
    EXPECT_FALSE(result.error.empty());
  }
}

TEST(CliOptions, SaveDirBecomesAnAbsoluteExistingFolder) {
  test::TempDir dir;
  // The trailing slash is dropped from the saved folder.
  CliParseResult result = parse({"--save-dir", dir.str() + "/"});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.invocation.common.save_dir, dir.str());

  // A relative folder becomes absolute, resolved against the current directory.
  CliParseResult relative = parse({"--save-dir=."});
  ASSERT_TRUE(relative.ok) << relative.error;
  EXPECT_EQ(std::filesystem::path(*relative.invocation.common.save_dir),
            std::filesystem::current_path());
}

TEST(CliOptions, OverridesOnlyTheSettingsGiven) {
  // Only the fields set in CommonOptions change the settings; group_by_type and scroll_size keep
  // their defaults of true and 25.
  Settings settings = default_settings();
  CommonOptions options;
  options.save_dir = "/srv/media";
  options.threads = 9;
  options.group_by_creator = false;
  options.fixed_size = 30;
  apply_common_options(options, settings);
  EXPECT_EQ(settings.download.save_path, "/srv/media");
  EXPECT_EQ(settings.download.max_threads, 9);
  EXPECT_FALSE(settings.library.group_by_creator);
  EXPECT_TRUE(settings.library.group_by_type);
  EXPECT_EQ(settings.danmaku.scroll_size, 25);
  EXPECT_EQ(settings.danmaku.fixed_size, 30);
}

TEST(SettingsReport, ListsSettingsAndNeverTheApiKey) {
  Settings settings = default_settings();
  // The API key appears only as (set) or (empty), never as its value.
  settings.media_server.api_key = "0123456789abcdef";
  // Tabs, CR, LF and backslashes in a text setting come out escaped, so each setting stays on one
  // tab-separated line.
  settings.danmaku.blocked_words = "a\tb\r\nc\\d";
  settings.window.minimise_to_tray = false;
  ServiceHosts hosts;
  hosts.api_host = "http://127.0.0.1:8123";
  // The 300 passed in is printed as the report's last line, call_spacing_ms.
  std::string report = format_settings_report(settings, hosts, 300);
  EXPECT_EQ(report.find("0123456789abcdef"), std::string::npos);
  EXPECT_NE(report.find("编辑框_emby_api\t(set)\n"), std::string::npos);
  EXPECT_NE(report.find("编辑框_屏蔽弹幕\ta\\tb\\r\\nc\\\\d\n"), std::string::npos);
  EXPECT_NE(report.find("选择框_最小化到托盘\t假\n"), std::string::npos);
  EXPECT_NE(report.find("选择框_全部信息作类别\t假\n"), std::string::npos);
  EXPECT_NE(report.find("编辑框_最大线程\t5\n"), std::string::npos);
  EXPECT_NE(report.find("api_host\thttp://127.0.0.1:8123\n"), std::string::npos);
  EXPECT_TRUE(report.ends_with("\ncall_spacing_ms\t300\n"));

  settings.media_server.api_key = "";
  EXPECT_NE(format_settings_report(settings, hosts, 300).find("编辑框_emby_api\t(empty)\n"),
            std::string::npos);
}

// The built program, run as a user runs it, against the sample service.
class CliProgramTest : public ::testing::Test {
 protected:
  using Run = test::ChildRun;

  void SetUp() override {
    ASSERT_TRUE(service_.start()) << service_.error();
    // Single files: these cases are of the transfers and what is shown of
    // them; the DASH tracks and their join have tests of their own.
    ServiceRules single_files = service_.rules();
    // DASH off in the service rules, so each part is fetched as one file.
    single_files.dash = false;
    service_.set_rules(single_files);
  }

  // pelmora-cli with `arguments`, its own home and every service host on the
  // sample service; the other PELMORA_ variables of this process are left out.
  std::unique_ptr<test::ChildProcess> start_cli(const std::vector<std::string>& arguments,
                                                const std::string& name = "cli") {
    std::vector<std::string> extra = {"PELMORA_HOME=" + home_.str()};
    for (const char* host : {"PELMORA_API_HOST", "PELMORA_SPACE_HOST", "PELMORA_VIDEO_PAGE_HOST",
                             "PELMORA_COMMENT_HOST", "PELMORA_LOGIN_HOST"})
      extra.push_back(std::string(host) + "=" + service_.origin());
    // The first word is the built program's path, then the test's arguments.
    std::vector<std::string> words = {PELMORA_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    auto child = std::make_unique<test::ChildProcess>(words, test::environment_with(extra),
                                                      streams_.str(), name);
    EXPECT_TRUE(child->started()) << "cannot start " << words[0];
    return child;
  }
  Run run_cli(const std::vector<std::string>& arguments) { return start_cli(arguments)->wait(); }

  SampleService service_;
  test::TempDir home_;
  test::TempDir streams_;
};

TEST_F(CliProgramTest, AddExitsWithWhatHappened) {
  // A good link: laid out, downloaded, reported, exit 0.
  Run run = run_cli({"add", std::string(sample::kOnePartBvid)});
  // The part is listed with its size and stored under home at the layout path, 12645 bytes long.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("1\t样例单P视频\t完整版\t1920x1080\t"), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("\t完成\nPelmora\n")) << run.out;
  EXPECT_EQ(std::filesystem::file_size(home_ / "下载/单机游戏/样例UP主/样例单P视频/完整版S1E1.mp4"),
            12645u);
  // Standard output is no terminal: the progress goes to standard error as
  // plain lines, then the summary.
  EXPECT_TRUE(
      run.err.starts_with("[1/1] 开始下载 样例单P视频 完整版  12.3 KB\n"
                          "[1/1] 完成 样例单P视频 完整版  12.3 KB in "))
      << run.err;
  // The summary counts parts by outcome, then the size and the time taken.
  EXPECT_NE(run.err.find("\n1 part: 1 完成, 0 已存在, 0 失败; 12.3 KB downloaded in "),
            std::string::npos)
      << run.err;

  // A video whose lookup fails beside a good one: the good one is added, the
  // run says which failed and exits 1.
  run = run_cli({"add", "--no-download", std::string(sample::kUnknownBvid),
                 std::string(sample::kThreePartBvid)});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("add: BV1PelGone01: 错误代码:-404\n"), std::string::npos) << run.err;
  EXPECT_TRUE(run.err.ends_with("add: not added: BV1PelGone01\n")) << run.err;
  EXPECT_NE(run.out.find("3\t样例三P视频：通关实况\t第三集 结尾\t"), std::string::npos) << run.out;

  // An unrecognised link: nothing is asked of the service, exit 2.
  service_.clear_requests();
  run = run_cli({"add", std::string(sample::kOnePartBvid), "你好"});
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_EQ(run.err, "无法解析链接... 你好\n");
  EXPECT_EQ(service_.count_requests("/x/web-interface/view"), 0u);
}

// The lines of a text, each parsed as a JSON document.
std::vector<JsonDoc> json_lines(const std::string& text) {
  // Each line must parse as a JSON object; a failing line is still kept, so the count checked by
  // the caller shows it too.
  std::vector<JsonDoc> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    JsonDoc doc;
    EXPECT_TRUE(doc.parse(line) && doc.type_of("") == 4) << "not a JSON object: " << line;
    lines.push_back(std::move(doc));
  }
  return lines;
}

// --json: standard output holds JSON lines only, --quiet nothing but the
// table; standard error stays empty while nothing fails.
TEST_F(CliProgramTest, AddForScriptsAndServices) {
  Run run = run_cli({"add", "--json", std::string(sample::kOnePartBvid)});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<JsonDoc> lines = json_lines(run.out);
  // A slow transfer may report its progress too; how often is not the point here.
  std::erase_if(lines, [](const JsonDoc& line) { return line.get_text("status") == "正在下载"; });
  ASSERT_EQ(lines.size(), 4u) << run.out;  // listed, started, ended, summary
  EXPECT_EQ(lines[0].get_text("type"), "row");
  EXPECT_EQ(lines[0].get_text("status"), "");
  EXPECT_EQ(lines[1].get_text("status"), "开始下载");
  EXPECT_EQ(lines[2].get_text("status"), "完成");
  // The reported size matches the file's 12645 bytes, and the path is the absolute path under
  // home.
  EXPECT_EQ(lines[2].get_number("size"), 12645);
  EXPECT_EQ(lines[2].get_text("path"), home_ / "下载/单机游戏/样例UP主/样例单P视频/完整版S1E1.mp4");
  EXPECT_EQ(lines[3].get_text("type"), "summary");
  EXPECT_EQ(lines[3].get_number("done"), 1);
  EXPECT_EQ(lines[3].get_number("exit_code"), 0);

  // The same video again: the file is on disk, so the table ends with 已存在 and nothing goes to
  // standard error.
  run = run_cli({"add", "--quiet", std::string(sample::kOnePartBvid)});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.starts_with("1\t样例单P视频\t完整版\t")) << run.out;
  EXPECT_TRUE(run.out.ends_with("\t已存在\nPelmora\n")) << run.out;

  // Even a run that adds nothing ends with its summary.
  run = run_cli({"add", "--json", "你好"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "无法解析链接... 你好\n");
  lines = json_lines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(lines[0].get_json("unrecognised"), "[\"你好\"]");
  EXPECT_EQ(lines[0].get_number("exit_code"), 2);
}

// The episode's path under home, shared by the resume and the two-process tests.
constexpr std::string_view kOnePartEpisode = "下载/单机游戏/样例UP主/样例单P视频/完整版S1E1.mp4";

// The expected contents: fill_synthetic from offset 0 across size bytes, compared with the whole
// downloaded file.
std::string synthetic_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  fill_synthetic(0, bytes.data(), size);
  return bytes;
}

// GETs of the video file that fetch its bytes (the one-byte probes left out).
std::vector<ReceivedRequest> file_gets(const SampleService& service) {
  std::vector<ReceivedRequest> gets;
  for (const ReceivedRequest& request : service.requests_to("/video-files/")) {
    // Range bytes=0-0 requests only probe the file; everything else fetches bytes.
    if (request.method == "GET" && request.header("Range") != "bytes=0-0")
      gets.push_back(request);
  }
  return gets;
}

// kill -9 in the middle of a transfer: the next run asks only for the rest
// and ends with the same bytes as a download that was never cut.
TEST_F(CliProgramTest, KilledTransferResumesInTheNextRun) {
  // 3,000,000 bytes sent in 16384-byte pieces 20 ms apart: 184 pieces, about 3.7 s, which leaves
  // time to kill the run mid-file.
  constexpr std::size_t kSize = 3'000'000;
  service_.set_file_size(std::stoull(std::string(sample::kOnePartCid)), kSize);
  service_.set_fault("/video-files/",
                     {.piece_bytes = 16384, .piece_delay_ms = 20, .method = "GET"});
  const std::string episode = home_ / std::string(kOnePartEpisode);
  const std::string part = episode + ".part";

  auto first = start_cli({"add", std::string(sample::kOnePartBvid)}, "first");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::error_code error;
  // Waits until the .part file holds 200000 bytes; while it does not exist yet, error is set and
  // the loop keeps waiting, up to two minutes.
  while (std::filesystem::file_size(part, error) < 200000 || error) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the transfer never got going";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // kill_now ends the child without cleanup; the .part file keeps fewer than kSize bytes and no
  // finished episode exists.
  first->kill_now();
  const std::uintmax_t kept = std::filesystem::file_size(part);
  ASSERT_LT(kept, kSize);
  ASSERT_FALSE(std::filesystem::exists(episode));

  // Faults and recorded requests are cleared, so only the second run's fetches are counted, at
  // full speed.
  service_.clear_faults();
  service_.clear_requests();
  const Run second = run_cli({"add", std::string(sample::kOnePartBvid)});
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_TRUE(second.out.ends_with("\t完成\nPelmora\n")) << second.out;
  EXPECT_TRUE(test::read_file(episode) == synthetic_bytes(kSize));
  EXPECT_FALSE(std::filesystem::exists(part));
  const std::vector<ReceivedRequest> gets = file_gets(service_);
  ASSERT_EQ(gets.size(), 1u);
  // Exactly one fetch, starting at the byte where the killed run stopped.
  EXPECT_EQ(gets[0].header("Range"), "bytes=" + std::to_string(kept) + "-");
}

// Two runs on one library at once: one writes the episode, the other waits
// for it and finds it complete.
TEST_F(CliProgramTest, TwoProcessesOnOneLibraryWriteTheFileOnce) {
  // 1,500,000 bytes at the same pace, 92 pieces or about 1.8 s, so the two runs overlap.
  constexpr std::size_t kSize = 1'500'000;
  service_.set_file_size(std::stoull(std::string(sample::kOnePartCid)), kSize);
  service_.set_fault("/video-files/",
                     {.piece_bytes = 16384, .piece_delay_ms = 20, .method = "GET"});
  auto first = start_cli({"add", std::string(sample::kOnePartBvid)}, "first");
  // Both start before either finishes; one writes the file and the other finds it complete.
  auto second = start_cli({"add", std::string(sample::kOnePartBvid)}, "second");
  const Run one = first->wait();
  const Run two = second->wait();

  EXPECT_EQ(one.exit_code, 0) << one.err;
  EXPECT_EQ(two.exit_code, 0) << two.err;
  const std::string statuses = one.out + two.out;
  EXPECT_NE(statuses.find("\t完成\n"), std::string::npos) << statuses;
  EXPECT_NE(statuses.find("\t已存在\n"), std::string::npos) << statuses;
  EXPECT_TRUE(test::read_file(home_ / std::string(kOnePartEpisode)) == synthetic_bytes(kSize));
  // The file's bytes were fetched once between the two runs.
  EXPECT_EQ(file_gets(service_).size(), 1u);
}

}  // namespace
}  // namespace pelmora
