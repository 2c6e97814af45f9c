/*
 * Works out where a run keeps its settings, avatars and downloads. run_folder_inputs gathers
 * everything the choice needs from the process (the program file via /proc/self/exe, the
 * build-time bindir, the environment, the account's home, the text of user-dirs.dirs).
 * choose_run_folders then decides from those inputs alone, so it can be tested with made-up
 * inputs. Every path passes through normal(), which tidies it as text and drops trailing slashes,
 * so two spellings of one folder compare equal.
 */
#include "app/run_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#ifndef PELMORA_INSTALL_BINDIR
// With no bindir given at build time this is empty, and choose_run_folders then never treats the
// program as installed.
#define PELMORA_INSTALL_BINDIR ""
#endif

namespace pelmora {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kVideosKey = "XDG_VIDEOS_DIR=";

// The size check keeps a lone "/" as it is; "/a//" becomes "/a".
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Purely textual, with no symlinks resolved: "/a/./b/../c/" gives "/a/c/", then "/a/c".
std::string normal(const std::string& path) {
  return without_trailing_slash(fs::path(path).lexically_normal().string());
}

// The XDG base folders take only absolute values; others are to be ignored.
std::string base_folder(const std::string& value, const std::string& home, const char* fallback) {
  // A relative value such as "cfg" is dropped in favour of home + "/" + fallback, e.g.
  // "/home/u/.config".
  if (!value.empty() && value.front() == '/')
    return normal(value);
  return normal(home + "/" + fallback);
}

// A user-dirs.dirs value is a shell word in double quotes; a backslash
// takes the next character as it is.
bool unquote(std::string_view word, std::string& out) {
  // The text "\"a\\\"b\"" (quotes around a, backslash, quote, b) gives a"b; an unescaped quote
  // inside rejects the whole word, and a backslash as the last character is kept as it stands.
  if (word.size() < 2 || word.front() != '"' || word.back() != '"')
    return false;
  word = word.substr(1, word.size() - 2);
  out.clear();
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '\\' && i + 1 < word.size())
      ++i;
    else if (word[i] == '"')
      return false;
    out += word[i];
  }
  return true;
}

// Removing CR as well lets files with CRLF line ends match the key.
std::string trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos)
    return {};
  const auto last = line.find_last_not_of(" \t\r");
  return std::string(line.substr(first, last - first + 1));
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The password entry is consulted only when HOME is unset or empty; an empty result means no home
// is known, and choose_run_folders then keeps the run-folder layout.
std::string account_home() {
  std::string home = environment("HOME");
  if (!home.empty())
    return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

// A missing or unreadable file gives empty text, and the parser then finds no videos folder.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

RunFolders run_folders_under(std::string run_directory) {
  RunFolders folders;
  folders.home = without_trailing_slash(std::move(run_directory));
  folders.config = folders.home + "/配置";
  folders.avatars = folders.home + "/头像/";
  folders.downloads = folders.home + "/下载/";
  return folders;
}

// A malformed or unusable later assignment clears an earlier good one, just as the shell would
// leave the variable with the later value.
std::string videos_dir_from_user_dirs(const std::string& text, const std::string& home) {
  std::istringstream lines(text);
  std::string line;
  std::string found;
  // Like the shell that sources the file, the last assignment holds.
  while (std::getline(lines, line)) {
    const std::string entry = trimmed(line);
    if (!entry.starts_with(kVideosKey))
      continue;
    std::string value;
    if (!unquote(std::string_view(entry).substr(kVideosKey.size()), value)) {
      found.clear();
      continue;
    }
    // Only "$HOME" itself or "$HOME/..." is expanded: with home "/home/u", "$HOME/Movies" gives
    // "/home/u/Movies", while "$HOMEX" is neither expanded nor absolute and clears the result.
    if (value == "$HOME" || value.starts_with("$HOME/"))
      found = home.empty() ? "" : normal(home + value.substr(5));
    else if (!value.empty() && value.front() == '/')
      found = normal(value);
    else
      found.clear();
  }
  return found;
}

RunFolders choose_run_folders(const RunFolderInputs& inputs) {
  // PELMORA_HOME overrides everything else, installed or not.
  if (!inputs.pelmora_home.empty())
    return run_folders_under(normal(inputs.pelmora_home));
  // Both sides pass through normal(), so "/usr/bin/" and "/usr/bin" match; symlinks are not
  // resolved here, which is why run_folder_inputs canonicalises the bindir first.
  const bool installed =
      !inputs.install_bindir.empty() && normal(inputs.program_dir) == normal(inputs.install_bindir);
  if (!installed || inputs.home.empty())
    return run_folders_under(normal(inputs.program_dir));

  std::string videos = videos_dir_from_user_dirs(inputs.user_dirs, inputs.home);
  if (videos.empty())
    videos = normal(inputs.home + "/Videos");
  RunFolders folders;
  // Only the library lives under the videos folder; settings and avatars follow the XDG config and
  // data homes.
  folders.home = normal(videos + "/Pelmora");
  folders.config = base_folder(inputs.xdg_config_home, inputs.home, ".config") + "/pelmora/配置";
  folders.avatars =
      base_folder(inputs.xdg_data_home, inputs.home, ".local/share") + "/pelmora/头像/";
  folders.downloads = folders.home + "/下载/";
  return folders;
}

RunFolderInputs run_folder_inputs() {
  RunFolderInputs inputs;
  std::error_code error;
  // When the link cannot be read, the current directory stands in; if that also fails, the result
  // is an empty path.
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  inputs.program_dir = error ? fs::current_path(error).string() : program.parent_path().string();
  // The bindir as this machine resolves it (/bin and /usr/bin may be one).
  inputs.install_bindir = PELMORA_INSTALL_BINDIR;
  if (!inputs.install_bindir.empty()) {
    const fs::path bindir = fs::weakly_canonical(inputs.install_bindir, error);
    if (!error)
      inputs.install_bindir = bindir.string();
  }
  inputs.pelmora_home = environment("PELMORA_HOME");
  if (!inputs.pelmora_home.empty()) {
    // A relative PELMORA_HOME is fixed against the current directory now, so that a later change
    // of directory does not move the folders.
    const fs::path absolute = fs::absolute(inputs.pelmora_home, error);
    if (!error)
      inputs.pelmora_home = absolute.string();
  }
  inputs.home = account_home();
  inputs.xdg_config_home = environment("XDG_CONFIG_HOME");
  inputs.xdg_data_home = environment("XDG_DATA_HOME");
  inputs.user_dirs = read_text(
      fs::path(base_folder(inputs.xdg_config_home, inputs.home, ".config")) / "user-dirs.dirs");
  return inputs;
}

RunFolders find_run_folders() {
  return choose_run_folders(run_folder_inputs());
}

}  // namespace pelmora
