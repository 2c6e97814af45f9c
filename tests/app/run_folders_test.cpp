/*
 * Tests how the home, config, avatar and download folders are chosen from the program's folder,
 * its install bindir, the home folder, PELMORA_HOME, the XDG base variables and the text of
 * user-dirs.dirs. choose_run_folders is driven by a table of inputs. videos_dir_from_user_dirs is
 * checked on its own with a table of file texts. The last test reads the real process environment
 * through run_folder_inputs, with EnvironmentGuard restoring the touched variables afterwards.
 */
#include "app/run_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace pelmora {
namespace {

struct FolderCase {
  const char* name;
  RunFolderInputs inputs;
  RunFolders expected;
};

// A program lying in the install's bindir is the case the table treats as installed.
RunFolderInputs installed() {
  RunFolderInputs inputs;
  inputs.program_dir = "/usr/bin";
  inputs.install_bindir = "/usr/bin";
  inputs.home = "/home/ada";
  return inputs;
}

// Starts from the installed inputs and applies one change, so each case shows only what it differs
// by.
template <typename Change>
RunFolderInputs installed_with(Change change) {
  RunFolderInputs inputs = installed();
  change(inputs);
  return inputs;
}

TEST(RunFolders, ChoiceByProgramFolderAndEnvironment) {
  // Installed layout: config and avatars go under the XDG base folders, and downloads under the
  // home videos folder. Avatars and downloads keep a trailing slash, while home and config have
  // none.
  const RunFolders xdg_default = {"/home/ada/Videos/Pelmora", "/home/ada/.config/pelmora/配置",
                                  "/home/ada/.local/share/pelmora/头像/",
                                  "/home/ada/Videos/Pelmora/下载/"};
  const std::vector<FolderCase> cases = {
      {"build tree",
       {.program_dir = "/src/build/release/app", .install_bindir = "/usr/bin", .home = "/home/ada"},
       run_folders_under("/src/build/release/app")},
      {"unpacked copy elsewhere",
       {.program_dir = "/opt/pelmora/bin", .install_bindir = "/usr/bin", .home = "/home/ada"},
       {"/opt/pelmora/bin", "/opt/pelmora/bin/配置", "/opt/pelmora/bin/头像/",
        "/opt/pelmora/bin/下载/"}},
      {"no install folder known",
       {.program_dir = "/usr/bin", .install_bindir = "", .home = "/home/ada"},
       run_folders_under("/usr/bin")},
      {"installed", installed(), xdg_default},
      {"installed, folders spelt with trailing slashes", installed_with([](RunFolderInputs& in) {
         // Trailing and doubled slashes must not stop the program folder from matching the bindir.
         in.program_dir = "/usr/bin/";
         in.install_bindir = "/usr//bin";
         in.home = "/home/ada/";
       }),
       xdg_default},
      {"PELMORA_HOME wins over an install",
       installed_with([](RunFolderInputs& in) { in.pelmora_home = "/var/lib/pelmora/tv/"; }),
       {"/var/lib/pelmora/tv", "/var/lib/pelmora/tv/配置", "/var/lib/pelmora/tv/头像/",
        "/var/lib/pelmora/tv/下载/"}},
      {"PELMORA_HOME in a build tree",
       {.program_dir = "/src/build", .install_bindir = "/usr/bin", .pelmora_home = "/data/p"},
       run_folders_under("/data/p")},
      {"XDG base folders set",
       installed_with([](RunFolderInputs& in) {
         // An absolute XDG folder replaces only its own part of the layout. The trailing slash of
         // the data folder is dropped before "pelmora" is added.
         in.xdg_config_home = "/cfg";
         in.xdg_data_home = "/data/";
       }),
       {"/home/ada/Videos/Pelmora", "/cfg/pelmora/配置", "/data/pelmora/头像/",
        "/home/ada/Videos/Pelmora/下载/"}},
      {"relative XDG base folders are ignored", installed_with([](RunFolderInputs& in) {
         // Relative XDG values fall back to the home-based defaults.
         in.xdg_config_home = "cfg";
         in.xdg_data_home = "./data";
       }),
       xdg_default},
      {"videos folder from user-dirs.dirs",
       installed_with([](RunFolderInputs& in) {
         // Comment lines in the file are skipped. $HOME in the value is replaced by the home
         // folder.
         in.user_dirs = "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/视频\"\n";
       }),
       {"/home/ada/视频/Pelmora", "/home/ada/.config/pelmora/配置",
        "/home/ada/.local/share/pelmora/头像/", "/home/ada/视频/Pelmora/下载/"}},
      {"installed without a home folder keeps the run folder",
       installed_with([](RunFolderInputs& in) { in.home = ""; }), run_folders_under("/usr/bin")},
  };
  // Each field is compared on its own, so a failure names the folder that differs.
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunFolders got = choose_run_folders(c.inputs);
    EXPECT_EQ(got.home, c.expected.home);
    EXPECT_EQ(got.config, c.expected.config);
    EXPECT_EQ(got.avatars, c.expected.avatars);
    EXPECT_EQ(got.downloads, c.expected.downloads);
  }
}

// A value must be quoted and absolute, or begin with $HOME as a whole path segment, to count.
// Escaped quotes are unescaped, a trailing slash is dropped, and CRLF and leading spaces are
// accepted. An empty result means no videos folder.
TEST(RunFolders, VideosFolderOfUserDirs) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "/home/ada/Videos"},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\r\n  XDG_VIDEOS_DIR=\"/srv/media/\"\r\n", "/srv/media"},
      {"XDG_VIDEOS_DIR=\"$HOME\"\n", "/home/ada"},
      {"XDG_VIDEOS_DIR=\"$HOME/My \\\"Films\\\"\"\n", "/home/ada/My \"Films\""},
      // The last assignment holds, as when the shell sources the file.
      {"XDG_VIDEOS_DIR=\"/first\"\nXDG_VIDEOS_DIR=\"$HOME/second\"\n", "/home/ada/second"},
      {"# XDG_VIDEOS_DIR=\"/commented\"\n", ""},
      {"XDG_VIDEOS_DIR=$HOME/Videos\n", ""},  // unquoted
      {"XDG_VIDEOS_DIR=\"Videos\"\n", ""},    // relative
      {"XDG_VIDEOS_DIR=\"$HOMEX/Videos\"\n", ""},
      {"XDG_VIDEOS_DIR=\"$HOME/a\"\nXDG_VIDEOS_DIR=\"broken\n", ""},
      {"XDG_VIDEOS_DIRS=\"/x\"\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(videos_dir_from_user_dirs(c.text, "/home/ada"), c.expected);
  }
}

// Saves the variables named at construction and puts them back, or unsets them, when the test
// ends. The names are kept as pointers, so they must outlive the guard; the test passes string
// literals.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(std::vector<const char*> names) : names_(std::move(names)) {
    for (const char* name : names_) {
      const char* value = std::getenv(name);
      // A one-byte sentinel marks a variable that was unset, since an empty value is a real
      // setting.
      saved_.push_back(value != nullptr ? std::string(value) : std::string("\x01"));
    }
  }
  ~EnvironmentGuard() {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (saved_[i] == "\x01")
        ::unsetenv(names_[i]);
      else
        ::setenv(names_[i], saved_[i].c_str(), 1);
    }
  }

 private:
  std::vector<const char*> names_;
  std::vector<std::string> saved_;
};

TEST(RunFolders, InputsOfThisProcess) {
  EnvironmentGuard guard({"PELMORA_HOME", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"});
  test::TempDir dir;
  // user-dirs.dirs is read from the XDG config folder, which is pointed at this temporary folder
  // below.
  test::write_file(dir / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/V\"\n");
  ::setenv("HOME", "/home/ada", 1);
  ::setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
  ::setenv("XDG_DATA_HOME", "/d", 1);
  ::setenv("PELMORA_HOME", "relative/home", 1);

  const RunFolderInputs inputs = run_folder_inputs();
  EXPECT_EQ(inputs.user_dirs, "XDG_VIDEOS_DIR=\"$HOME/V\"\n");
  EXPECT_EQ(inputs.home, "/home/ada");
  EXPECT_EQ(inputs.xdg_data_home, "/d");
  EXPECT_FALSE(inputs.install_bindir.empty());
  // A test program never lies in the install's bindir.
  EXPECT_NE(inputs.program_dir, inputs.install_bindir);
  // A relative PELMORA_HOME comes back absolute, with the relative path kept at its end.
  ASSERT_FALSE(inputs.pelmora_home.empty());
  EXPECT_EQ(inputs.pelmora_home.front(), '/');
  EXPECT_TRUE(inputs.pelmora_home.ends_with("/relative/home"));

  ::unsetenv("PELMORA_HOME");
  // Without PELMORA_HOME the test program is not in the bindir, so its folders stay under its own
  // folder.
  EXPECT_EQ(find_run_folders().config, run_folder_inputs().program_dir + "/配置");
}

}  // namespace
}  // namespace pelmora
