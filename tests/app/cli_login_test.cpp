// pelmora-cli login, logout and the account in settings, run as a user runs
// them against the sample service, and what a kept login does to other runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/login_store.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_service/sample_fixtures.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {
namespace {

LoginCookies login_of(const SampleLoginCookies& sample) {
  LoginCookies cookies;
  cookies.sessdata = sample.sessdata;
  cookies.bili_jct = sample.bili_jct;
  cookies.dede_user_id = sample.dede_user_id;
  cookies.dede_user_id_md5 = sample.dede_user_id_ckmd5;
  cookies.sid = sample.sid;
  cookies.refresh_token = sample.refresh_token;
  return cookies;
}

int mode_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

std::size_t count_of(std::string_view text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size()))
    ++count;
  return count;
}

class CliLoginTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.start()) << service_.error(); }

  // pelmora-cli with its own home, every host on the sample service and
  // quick QR polls.
  test::ChildRun run_cli(const std::vector<std::string>& arguments) {
    std::vector<std::string> extra = {"PELMORA_HOME=" + home_.str(), "PELMORA_QR_POLL_MS=100"};
    for (const char* host : {"PELMORA_API_HOST", "PELMORA_SPACE_HOST", "PELMORA_VIDEO_PAGE_HOST",
                             "PELMORA_COMMENT_HOST", "PELMORA_LOGIN_HOST"})
      extra.push_back(std::string(host) + "=" + service_.origin());
    std::vector<std::string> words = {PELMORA_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    test::ChildProcess child(words, test::environment_with(extra), streams_.str(), "cli");
    EXPECT_TRUE(child.started());
    test::ChildRun run = child.wait();
    outputs_ += run.out + run.err;
    return run;
  }

  std::string login_path() const { return home_ / "配置/登录.json"; }

  // No value of the login shows in anything a run printed.
  void expect_no_cookie_shown(const LoginCookies& cookies) const {
    for (const std::string* value :
         {&cookies.sessdata, &cookies.bili_jct, &cookies.dede_user_id_md5, &cookies.sid,
          &cookies.refresh_token}) {
      ASSERT_FALSE(value->empty());
      EXPECT_EQ(outputs_.find(*value), std::string::npos) << *value;
    }
    // SESSDATA as the service takes it too, its commas and star decoded.
    const std::string head = cookies.sessdata.substr(0, cookies.sessdata.find('%'));
    EXPECT_EQ(outputs_.find(head), std::string::npos) << head;
  }

  SampleService service_;
  test::TempDir home_;
  test::TempDir streams_;
  std::string outputs_;  // stdout and stderr of every run so far
};

TEST_F(CliLoginTest, QrLoginIsKeptShownAndForgotten) {
  service_.set_login_account(SampleAccountKind::kPremium);
  test::ChildRun run = run_cli({"login"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string url_start = service_.origin() + "/h5-app/passport/login/scan?";
  EXPECT_NE(run.out.find("█"), std::string::npos);
  EXPECT_NE(run.out.find("\n" + url_start), std::string::npos) << run.out;
  // The sample's schedule: two polls unscanned, two scanned, then logged in.
  const std::size_t url_end = run.out.find('\n', run.out.find(url_start));
  EXPECT_EQ(run.out.substr(url_end + 1),
            "等待扫码\n已扫码，请在手机上确认\n登录成功: 样例大会员 (大会员)\n");
  EXPECT_EQ(run.err, "");

  const LoginFileLoad kept = load_login(login_path());
  ASSERT_EQ(kept.state, LoginFileState::kLoggedIn);
  EXPECT_EQ(mode_of(login_path()), 0600);
  EXPECT_EQ(mode_of(home_ / "配置"), 0700);

  run = run_cli({"settings"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("\n账号: 样例大会员 (大会员)\n")) << run.out;
  EXPECT_NE(run.out.find("\nlogin_host\t" + service_.origin() + "\n"), std::string::npos);

  // A download run carries the login and shows none of it.
  run = run_cli({"add", std::string(sample::kOnePartBvid)});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("登录已过期"), std::string::npos) << run.err;
  expect_no_cookie_shown(kept.cookies);

  run = run_cli({"logout"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "已退出登录\n");
  EXPECT_FALSE(std::filesystem::exists(login_path()));
  run = run_cli({"logout"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "未登录，无需退出\n");
  run = run_cli({"settings"});
  EXPECT_TRUE(run.out.ends_with("\n账号: 未登录\n")) << run.out;
}

// Each expired code is followed by a new one, up to three; a login that
// does not end logged in leaves the kept login as it was.
TEST_F(CliLoginTest, ExpiredCodesAreReplacedAtMostThreeTimes) {
  const LoginCookies before = login_of(service_.sign_in(SampleAccountKind::kNormal));
  ASSERT_TRUE(save_login(login_path(), before));
  const std::string file_before = test::read_file(login_path());

  // Every code has expired when first asked.
  service_.set_qr_schedule({.lifetime_s = 0});
  test::ChildRun run = run_cli({"login"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(count_of(run.out, "等待扫码\n二维码已过期\n"), 3u) << run.out;
  EXPECT_EQ(count_of(run.out, "qrcode_key="), 3u) << run.out;
  EXPECT_EQ(run.err, "登录失败: 二维码已过期\n");
  EXPECT_EQ(test::read_file(login_path()), file_before);

  // The first code expires, the second one logs in.
  service_.set_qr_schedule({});
  service_.set_login_account(SampleAccountKind::kNormal);
  service_.expire_next_qr_code();
  run = run_cli({"login"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(count_of(run.out, "qrcode_key="), 2u) << run.out;
  EXPECT_EQ(count_of(run.out, "二维码已过期\n"), 1u) << run.out;
  EXPECT_TRUE(run.out.ends_with("\n登录成功: 样例用户\n")) << run.out;
  const LoginFileLoad after = load_login(login_path());
  ASSERT_EQ(after.state, LoginFileState::kLoggedIn);
  EXPECT_NE(after.cookies.sessdata, before.sessdata);
  expect_no_cookie_shown(after.cookies);
}

// The service drops the login between runs: a run says so once on standard
// error and goes on logged out; the file stays for the user to replace.
TEST_F(CliLoginTest, ExpiredLoginIsToldOnceAndTheRunGoesOn) {
  const LoginCookies login = login_of(service_.sign_in(SampleAccountKind::kNormal));
  ASSERT_TRUE(save_login(login_path(), login));
  service_.expire_sessions();

  test::ChildRun run = run_cli({"add", std::string(sample::kOnePartBvid)});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Logged out, the service offers no more than 480P.
  EXPECT_NE(run.out.find("\t480P AVC 852x480\t"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\t完成\n"), std::string::npos) << run.out;
  EXPECT_EQ(count_of(run.err, "登录已过期，请重新扫码登录\n"), 1u) << run.err;

  run = run_cli({"settings"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("\n账号: 登录已过期\n")) << run.out;
  EXPECT_EQ(run.err, "登录已过期，请重新扫码登录\n");
  EXPECT_TRUE(std::filesystem::exists(login_path()));
  expect_no_cookie_shown(login);
}

}  // namespace
}  // namespace pelmora
