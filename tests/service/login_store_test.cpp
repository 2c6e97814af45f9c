// The login file: private from its creation, replaced whole, read back as it
// was saved; a missing or broken file is a logged-out start, never a crash.
#include "service/login_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

LoginCookies some_login() {
  LoginCookies login;
  login.sessdata = "5a1b2c3d%2C1767000000%2Cfe9d8*c1CjAx";
  login.bili_jct = "f610640a37f51f6266f6b83cfc5eedbb";
  login.dede_user_id = "4210";
  login.dede_user_id_md5 = "1a2b3c4d5e6f7a8b";
  login.sid = "ab12cd34";
  login.refresh_token = "45240a041836905fe953e3b98b83d751";
  return login;
}

int mode_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

int entries_in(const std::string& folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

// With no umask, the modes seen are exactly the ones the files were made with.
class LoginStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { old_umask_ = ::umask(0); }
  void TearDown() override { ::umask(old_umask_); }

  test::TempDir dir_;
  mode_t old_umask_ = 0;
};

TEST_F(LoginStoreTest, SavedPrivatelyAndReadBack) {
  const std::string folder = dir_ / "配置";
  const std::string path = folder + "/登录.json";
  EXPECT_EQ(load_login(path).state, LoginFileState::kNoFile);  // folder missing too

  ASSERT_TRUE(save_login(path, some_login()));
  EXPECT_EQ(mode_of(path), 0600);
  EXPECT_EQ(mode_of(folder), 0700);
  const LoginFileLoad loaded = load_login(path);
  EXPECT_EQ(loaded.state, LoginFileState::kLoggedIn);
  EXPECT_EQ(loaded.cookies, some_login());
  EXPECT_EQ(loaded.message, "");

  // Replaced whole: a login without sid leaves none behind, nor a temporary file.
  LoginCookies second = some_login();
  second.sid.clear();
  second.dede_user_id = "4211";
  ASSERT_TRUE(save_login(path, second));
  EXPECT_EQ(load_login(path).cookies, second);
  EXPECT_EQ(entries_in(folder), 1);
  EXPECT_EQ(mode_of(path), 0600);

  EXPECT_TRUE(remove_login(path));
  EXPECT_EQ(load_login(path).state, LoginFileState::kNoFile);
  EXPECT_TRUE(remove_login(path));  // already gone
}

TEST_F(LoginStoreTest, AnExistingFolderAndLooseFileAreHandled) {
  // A folder the user made keeps its mode; a file the user made readable
  // to all is replaced by a private one.
  const std::string folder = dir_ / "settings";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  const std::string path = folder + "/login.json";
  test::write_file(path, "{}");
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(save_login(path, some_login()));
  EXPECT_EQ(mode_of(folder), 0755);
  EXPECT_EQ(mode_of(path), 0600);
}

TEST_F(LoginStoreTest, NothingSavedThatCouldNotBeSentOrRead) {
  const std::string path = dir_ / "login.json";
  test::write_file(path, "earlier");
  EXPECT_FALSE(save_login(path, LoginCookies{}));  // logged out: nothing to keep
  LoginCookies forged = some_login();
  forged.sid = "x\r\nSet-Cookie: y";
  EXPECT_FALSE(save_login(path, forged));
  EXPECT_EQ(test::read_file(path), "earlier");

  fs::create_directory(dir_ / "folder");
  EXPECT_FALSE(save_login(dir_ / "folder", some_login()));  // a folder is not replaced
  test::write_file(dir_ / "plain", "x");
  EXPECT_FALSE(save_login(dir_ / "plain/login.json", some_login()));  // no folder there
  EXPECT_FALSE(save_login("", some_login()));
}

TEST_F(LoginStoreTest, BrokenFileIsLoggedOutWithAClearResult) {
  const LoginCookies login = some_login();
  struct Case {
    const char* name;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"not JSON", "SESSDATA=" + login.sessdata},
      {"cut short", R"({"SESSDATA":")" + login.sessdata},
      {"array", R"(["SESSDATA"])"},
      {"no login", R"({"bili_jct":")" + login.bili_jct + R"("})"},
      {"empty SESSDATA", R"({"SESSDATA":""})"},
      {"number", R"({"SESSDATA":12345})"},
      {"value that would add a cookie", R"({"SESSDATA":"a; admin=1"})"},
      {"value that would add a header", R"({"SESSDATA":"a","sid":"b\r\nX-Y: z"})"},
      {"far too large",
       R"({"SESSDATA":")" + login.sessdata + R"(","pad":")" + std::string(70000, 'p') + R"("})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ / "login.json";
    test::write_file(path, c.content);
    const LoginFileLoad loaded = load_login(path);
    EXPECT_EQ(loaded.state, LoginFileState::kBroken);
    EXPECT_FALSE(loaded.cookies.logged_in());
    EXPECT_EQ(loaded.message, "登录信息文件已损坏，请重新扫码登录");
  }

  fs::create_directory(dir_ / "a folder");
  const LoginFileLoad folder = load_login(dir_ / "a folder");
  EXPECT_EQ(folder.state, LoginFileState::kBroken);
  EXPECT_EQ(folder.message, "无法读取登录信息文件");

  // Saving over a broken file mends it.
  const std::string path = dir_ / "login.json";
  ASSERT_TRUE(save_login(path, login));
  EXPECT_EQ(load_login(path).state, LoginFileState::kLoggedIn);
}

}  // namespace
}  // namespace pelmora
