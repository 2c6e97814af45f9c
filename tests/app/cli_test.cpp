#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/cli_options.h"
#include "app/settings_report.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"
#include "ui/control_names.h"
#include "ui/form_defaults.h"

namespace pelmora {
namespace {

const std::vector<CliOptionInfo> kCommandOptions = {
    {"--wait", "", "wait for the downloads"},
    {"--out", "FILE", "write to FILE"},
};

CliParseResult parse(const std::vector<std::string>& words) {
  return parse_cli_options(words, kCommandOptions);
}

TEST(CliOptions, AcceptsOptionsBeforeArguments) {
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

  CliParseResult ended = parse({"--group-by-type", "--", "--threads", "-x"});
  ASSERT_TRUE(ended.ok) << ended.error;
  EXPECT_EQ(ended.invocation.arguments, (std::vector<std::string>{"--threads", "-x"}));
  EXPECT_TRUE(parse({"-h"}).invocation.help);
  EXPECT_TRUE(parse({"--help", "BV1"}).invocation.help);
}

TEST(CliOptions, AcceptsOptionsAmongTheArguments) {
  const std::vector<CliOptionInfo> danmaku_like = {{"--cid", "CID", ""}, {"-o", "OUT", ""}};
  CliParseResult danmaku =
      parse_cli_options({"in.xml", "--cid", "258", "-o", "out.ass", "--threads=4"}, danmaku_like);
  ASSERT_TRUE(danmaku.ok) << danmaku.error;
  EXPECT_EQ(danmaku.invocation.arguments, std::vector<std::string>{"in.xml"});
  EXPECT_EQ(danmaku.invocation.value("--cid"), "258");
  EXPECT_EQ(danmaku.invocation.value("-o"), "out.ass");
  EXPECT_EQ(danmaku.invocation.common.threads, 4);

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
    EXPECT_FALSE(result.ok) << words.front() << " " << words.size();
    EXPECT_FALSE(result.error.empty());
  }
}

TEST(CliOptions, SaveDirBecomesAnAbsoluteExistingFolder) {
  test::TempDir dir;
  CliParseResult result = parse({"--save-dir", dir.str() + "/"});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.invocation.common.save_dir, dir.str());

  CliParseResult relative = parse({"--save-dir=."});
  ASSERT_TRUE(relative.ok) << relative.error;
  EXPECT_EQ(std::filesystem::path(*relative.invocation.common.save_dir),
            std::filesystem::current_path());
}

TEST(CliOptions, OverridesOnlyTheSettingsGiven) {
  Form form;
  apply_initial_contents(form);
  CommonOptions options;
  options.save_dir = "/srv/media";
  options.threads = 9;
  options.group_by_creator = false;
  options.fixed_size = 30;
  apply_common_options(options, form);
  EXPECT_EQ(form.text(ctl::kSavePath), "/srv/media");
  EXPECT_EQ(form.text(ctl::kMaxThreads), "9");
  EXPECT_FALSE(form.checked(ctl::kGroupByCreator));
  EXPECT_TRUE(form.checked(ctl::kGroupByType));
  EXPECT_EQ(form.text(ctl::kScrollSize), "25");
  EXPECT_EQ(form.text(ctl::kFixedSize), "30");
}

TEST(SettingsReport, ListsSettingsAndNeverTheApiKey) {
  Form form;
  apply_initial_contents(form);
  form.set_text(ctl::kEmbyApiKey, "0123456789abcdef");
  form.set_text(ctl::kBlockedWords, "a\tb\r\nc\\d");
  form.set_checked(ctl::kMinimiseToTray, false);
  ServiceHosts hosts;
  hosts.api_host = "http://127.0.0.1:8123";
  std::string report = format_settings_report(form, hosts, 300);
  EXPECT_EQ(report.find("0123456789abcdef"), std::string::npos);
  EXPECT_NE(report.find("编辑框_emby_api\t(set)\n"), std::string::npos);
  EXPECT_NE(report.find("编辑框_屏蔽弹幕\ta\\tb\\r\\nc\\\\d\n"), std::string::npos);
  EXPECT_NE(report.find("选择框_最小化到托盘\t假\n"), std::string::npos);
  EXPECT_NE(report.find("编辑框_最大线程\t5\n"), std::string::npos);
  EXPECT_NE(report.find("api_host\thttp://127.0.0.1:8123\n"), std::string::npos);
  EXPECT_TRUE(report.ends_with("\ncall_spacing_ms\t300\n"));

  form.set_text(ctl::kEmbyApiKey, "");
  EXPECT_NE(format_settings_report(form, hosts, 300).find("编辑框_emby_api\t(empty)\n"),
            std::string::npos);
}

// The built program, run as a user runs it, against the sample service.
class CliProgramTest : public ::testing::Test {
 protected:
  struct Run {
    int exit_code = -1;  // -1: did not end by itself within the bound
    std::string out;
    std::string err;
  };

  void SetUp() override { ASSERT_TRUE(service_.start()) << service_.error(); }

  // pelmora-cli with `arguments`, its own home and every service host on the
  // sample service; the other PELMORA_ variables of this process are left out.
  Run run_cli(const std::vector<std::string>& arguments) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!std::string_view(*entry).starts_with("PELMORA_"))
        environment.emplace_back(*entry);
    }
    environment.push_back("PELMORA_HOME=" + home_.str());
    for (const char* host : {"PELMORA_API_HOST", "PELMORA_SPACE_HOST", "PELMORA_VIDEO_PAGE_HOST",
                             "PELMORA_COMMENT_HOST"})
      environment.push_back(std::string(host) + "=" + service_.origin());
    std::vector<std::string> words = {PELMORA_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());

    const std::string out_path = streams_ / "out";
    const std::string err_path = streams_ / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, words[0].c_str(), &actions, nullptr,
                                    pointers_to(words).data(), pointers_to(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    Run run;
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << words[0];
      return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (status != -1 && WIFEXITED(status))
      run.exit_code = WEXITSTATUS(status);
    run.out = test::read_file(out_path);
    run.err = test::read_file(err_path);
    return run;
  }

  static std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  SampleService service_;
  test::TempDir home_;
  test::TempDir streams_;
};

TEST_F(CliProgramTest, AddExitsWithWhatHappened) {
  // A good link: laid out, downloaded, reported, exit 0.
  Run run = run_cli({"add", std::string(sample::kOnePartBvid)});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("1\t样例单P视频\t完整版\t1920x1080\t"), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("\t完成\nPelmora\n")) << run.out;
  EXPECT_EQ(std::filesystem::file_size(home_ / "下载/单机游戏/样例UP主/样例单P视频/完整版S1E1.mp4"),
            12645u);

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

}  // namespace
}  // namespace pelmora
