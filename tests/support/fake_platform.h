// A Platform that records what the handlers asked for and answers the folder
// picker and the clipboard with values the test sets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/platform.h"

namespace pelmora::test {

class FakePlatform : public Platform {
 public:
  std::string clipboard;
  std::string picked_folder;  // "" plays a cancelled picker
  std::vector<std::string> picker_titles;
  std::vector<std::string> picker_starts;
  std::vector<std::string> opened_paths;
  std::vector<std::string> opened_urls;

  std::string clipboard_text() override { return clipboard; }
  void set_clipboard_text(std::string_view text) override { clipboard = text; }
  std::string pick_folder(std::string_view title, std::string_view start) override {
    picker_titles.emplace_back(title);
    picker_starts.emplace_back(start);
    return picked_folder;
  }
  void open_with_shell(std::string_view path) override { opened_paths.emplace_back(path); }
  void open_url(std::string_view address) override { opened_urls.emplace_back(address); }
};

}  // namespace pelmora::test
