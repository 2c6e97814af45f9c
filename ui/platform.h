// Desktop services the handlers use: the clipboard as text, the folder
// picker, and opening a path or a web address with its default application.
// The Qt window implements it; the command-line program and tests pass plain
// values. Call from the UI thread only (the clipboard belongs to it).
// Failures are quiet: an empty text, or nothing happens.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

inline constexpr std::string_view kDefaultPickFolderTitle = "请选择一个文件夹";

class Platform {
 public:
  virtual ~Platform() = default;

  // The clipboard's text; "" when it holds none.
  virtual std::string clipboard_text() = 0;
  virtual void set_clipboard_text(std::string_view text) = 0;
  // The chosen folder's full path, or "" when the user cancels or picks
  // something without a file-system path. An empty title means
  // kDefaultPickFolderTitle; an empty or missing start folder selects nothing.
  virtual std::string pick_folder(std::string_view title, std::string_view start_folder) = 0;
  // A folder opens in a file manager, a file in its default application.
  virtual void open_with_shell(std::string_view path) = 0;
  // Opens the address in the default web browser.
  virtual void open_url(std::string_view address) = 0;
};

}  // namespace pelmora
