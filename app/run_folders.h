// Where a run keeps its files: the settings and the login, the avatars and the
// library. A program run from a build tree or from an unpacked copy keeps
// them all in its run folder (PELMORA_HOME, else the program's folder); an
// installed program (its file lies in the install's bindir) keeps them where
// a desktop keeps each kind:
//   配置  $XDG_CONFIG_HOME/pelmora/配置   (~/.config/pelmora/配置)
//   头像  $XDG_DATA_HOME/pelmora/头像     (~/.local/share/pelmora/头像)
//   下载  <videos folder>/Pelmora/下载     (~/Videos/Pelmora/下载)
// where the videos folder is XDG_VIDEOS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs,
// else ~/Videos. PELMORA_HOME, when set, wins over both.
// Computed once at start on the main thread; pure apart from find_run_folders.
#pragma once

#include <string>

namespace pelmora {

struct RunFolders {
  // The folder a run starts its walks and folder pickers in: the run folder,
  // or the Pelmora folder that holds the library. No trailing "/".
  std::string home;
  std::string config;     // settings, login, subscriptions; no trailing "/"
  std::string avatars;    // one image per creator; ends in "/"
  std::string downloads;  // the default download folder; ends in "/"
};

// What the choice depends on, read from the process and its environment.
struct RunFolderInputs {
  std::string program_dir;     // the folder of the program file
  std::string install_bindir;  // the bindir the program was built to be installed in
  std::string pelmora_home;    // PELMORA_HOME
  std::string home;            // HOME (or the account's home folder)
  std::string xdg_config_home;
  std::string xdg_data_home;
  std::string user_dirs;  // the text of $XDG_CONFIG_HOME/user-dirs.dirs, if any
};

// 配置, 头像 and 下载 under `run_directory` (trailing "/"s dropped).
RunFolders run_folders_under(std::string run_directory);

// The folders for these inputs (see the head of this file). An installed
// program without a home folder keeps the run-folder layout.
RunFolders choose_run_folders(const RunFolderInputs& inputs);

// The XDG_VIDEOS_DIR of a user-dirs.dirs text with "$HOME" put in; empty when
// the file names none or a value this reader does not take (only "$HOME/..."
// and absolute paths are valid there).
std::string videos_dir_from_user_dirs(const std::string& text, const std::string& home);

// The inputs of this process: /proc/self/exe, the environment, the
// user-dirs.dirs file.
RunFolderInputs run_folder_inputs();

// choose_run_folders(run_folder_inputs()).
RunFolders find_run_folders();

}  // namespace pelmora
