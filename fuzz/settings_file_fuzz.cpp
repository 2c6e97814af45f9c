// A settings file as users write it by hand (any bytes, read as GB18030):
// restoring it into the window's controls, saving them and restoring again
// gives the same controls, but for an edit box whose stored form (quotes and
// line breaks become longer markers) passes the value limit: that one comes
// back cut at the limit. The save keeps the values of the other sections, and
// saving what was restored changes nothing once no box is cut any more. Works
// on a real file under /dev/shm (or TMPDIR), as the store does.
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
#include "web/encoding.h"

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

// `after` is `before` stored and cut at the value limit, as the reader cuts
// what passes it.
bool is_cut_at_the_limit(const std::string& before, const std::string& after) {
  const std::string stored = pelmora::encode_edit_box_value(before);
  const std::string_view cut = pelmora::cut_to_value_limit(stored);
  return cut.size() < stored.size() && pelmora::encode_edit_box_value(after) == cut;
}

// Compares the controls restored from a file with those saved into it; true
// when an edit box came back cut at the value limit.
bool require_same_controls(const pelmora::Form& a, const pelmora::Form& b) {
  require(a.text_names() == b.text_names(), "edit boxes differ after a save");
  require(a.check_names() == b.check_names(), "check boxes differ after a save");
  bool cut = false;
  for (const std::string& name : a.text_names()) {
    if (a.text(name) == b.text(name))
      continue;
    const bool cut_here = is_cut_at_the_limit(a.text(name), b.text(name));
    if (!cut_here)
      std::fprintf(stderr, "%s\n", name.c_str());
    require(cut_here, "an edit box does not come back as it was read");
    cut = true;
  }
  for (const std::string& name : a.check_names()) {
    require(a.checked(name) == b.checked(name), "a check box does not come back as it was read");
  }
  return cut;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const RunDirectory directory;
  static const pelmora::SettingsStore store(directory.path);
  const std::string path = store.settings_path();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  write_bytes(path, input);
  // Read as the store reads the file, without another trip through it.
  const pelmora::ProfileFile original(pelmora::text_from_settings_encoding(input));

  pelmora::Form first;
  pelmora::apply_initial_contents(first);
  require(store.restore_settings(first), "an existing file was not read");
  require(store.save_settings(first), "the file could not be written");
  const std::string saved = read_bytes(path);

  pelmora::Form second;
  pelmora::apply_initial_contents(second);
  require(store.restore_settings(second), "a saved file was not read");
  const bool cut = require_same_controls(first, second);

  const pelmora::ProfileFile after(pelmora::text_from_settings_encoding(saved));
  for (const std::string_view key : kServiceKeys) {
    require(
        original.value(pelmora::kServiceSection, key) == after.value(pelmora::kServiceSection, key),
        "a save changed a value of the service section");
  }

  require(store.save_settings(second), "the file could not be written again");
  if (!cut) {
    require(read_bytes(path) == saved, "a second save changed the file");
    return 0;
  }
  // The cut contents are stored now; from here on nothing changes.
  const std::string saved_cut = read_bytes(path);
  pelmora::Form third;
  pelmora::apply_initial_contents(third);
  require(store.restore_settings(third), "a saved file was not read");
  require(!require_same_controls(second, third), "a cut edit box was cut again");
  require(store.save_settings(third), "the file could not be written again");
  require(read_bytes(path) == saved_cut, "a save of cut contents changed the file");
  return 0;
}
