// The addresses the "关于" page offers: the update page with its access code
// and the feedback page. Settings that are not controls: built-in values,
// replaced by the non-empty keys update_page_address, update_access_code and
// feedback_group_address of the settings file's section "服务".
#pragma once

#include <string>

namespace pelmora {

struct AboutLinks {
  std::string update_page_address = "https://github.com/pelmora/pelmora/releases";
  std::string update_access_code = "pelm";
  std::string feedback_group_address = "https://github.com/pelmora/pelmora/issues";
};

// A missing or unreadable file gives the built-in values.
AboutLinks load_about_links(const std::string& settings_file_path);

// The caption of 标签_检查更新: "更新:" + address + "  密码:" + code.
std::string update_caption(const AboutLinks& links);

}  // namespace pelmora
