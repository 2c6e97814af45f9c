// A settings file as users write it by hand (any bytes, read as GB18030):
// restoring it into the window's controls, saving them and restoring again
// gives the same controls; the save keeps the values of the other sections,
// and a second save changes nothing. Works on a real file under /dev/shm (or
// TMPDIR), as the store does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/fuzz_checks.h"
#include "ui/form.h"
#include "ui/form_defaults.h"
#include "ui/profile_file.h"
#include "ui/settings_store.h"

namespace {

using pelmora::fuzz::require;

// Keys of the service section that the programs read.
constexpr std::string_view kServiceKeys[] = {
    "api_host",        "space_host",          "video_page_host",    "comment_host",
    "call_spacing_ms", "update_page_address", "update_access_code", "feedback_group_address",
};

std::string run_directory() {
  std::error_code error;
  std::filesystem::path base = "/dev/shm";
  if (!std::filesystem::is_directory(base, error)) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp != nullptr ? tmp : "/tmp";
  }
  return (base / ("pelmora-settings-fuzz-" + std::to_string(::getpid()))).string();
}

struct RunDirectory {
  std::string path = run_directory();
  ~RunDirectory() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(static_cast<bool>(out), "could not write the input file");
}

void require_same_controls(const pelmora::Form& a, const pelmora::Form& b) {
  require(a.text_names() == b.text_names(), "edit boxes differ after a save");
  require(a.check_names() == b.check_names(), "check boxes differ after a save");
  for (const std::string& name : a.text_names()) {
    if (a.text(name) != b.text(name)) {
      std::fprintf(stderr, "%s\n", name.c_str());
      require(false, "an edit box does not come back as it was read");
    }
  }
  for (const std::string& name : a.check_names()) {
    require(a.checked(name) == b.checked(name), "a check box does not come back as it was read");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const RunDirectory directory;
  static const pelmora::SettingsStore store(directory.path);
  const std::string path = store.settings_path();
  write_bytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  const pelmora::ProfileFile original = pelmora::read_profile_file(path);

  pelmora::Form first;
  pelmora::apply_initial_contents(first);
  require(store.restore_settings(first), "an existing file was not read");
  require(store.save_settings(first), "the file could not be written");
  const std::string saved = read_bytes(path);

  pelmora::Form second;
  pelmora::apply_initial_contents(second);
  require(store.restore_settings(second), "a saved file was not read");
  require_same_controls(first, second);

  const pelmora::ProfileFile after = pelmora::read_profile_file(path);
  for (const std::string_view key : kServiceKeys) {
    require(
        original.value(pelmora::kServiceSection, key) == after.value(pelmora::kServiceSection, key),
        "a save changed a value of the service section");
  }

  require(store.save_settings(second), "the file could not be written again");
  require(read_bytes(path) == saved, "a second save changed the file");
  return 0;
}
