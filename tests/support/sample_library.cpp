/*
 * Helpers for download tests against the sample service: rule and settings changes made before a
 * run, and a stalled transfer plus a poll for its half-written .part file. A caller stalls the
 * file with stall_one_part_video_at_half, starts the download, then calls
 * wait_for_half_written_part until half the file is on disk.
 */
#include "ui/settings_form.h"
#include "ui/settings_table.h"
#include "tests/support/sample_library.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "tests/support/quick_session.h"
#include "tools/sample_service/sample_fixtures.h"
#include "ui/control_names.h"

namespace pelmora::test {

void serve_single_files(SampleService& service) {
  // The rules are copied, changed and set back whole, so every other rule keeps its value.
  ServiceRules rules = service.rules();
  rules.dash = false;
  service.set_rules(rules);
}

void use_flat_library(AppContext& ctx, const SampleService& service, const std::string& library) {
  use_service(ctx, service.hosts());
  set_setting(ctx.settings, ctl::kSavePath, library);
  set_setting(ctx.settings, ctl::kGroupByType, false);
  set_setting(ctx.settings, ctl::kGroupByCreator, false);
}

namespace {
// 4 << 20 is 4 194 304 bytes, so holds_half_written_part looks for at least 2 097 152.
constexpr std::uint64_t kStalledFileBytes = 4 << 20;
}  // namespace

std::string stall_one_part_video_at_half(SampleService& service) {
  service.set_file_size(std::stoull(std::string(sample::kOnePartCid)), kStalledFileBytes);
  const std::string path =
      "/video-files/" + std::string(sample::kOnePartAid) + "-" + std::string(sample::kOnePartCid);
  service.set_fault(path, {.kind = FaultKind::kStallBody, .stall_ms = 120000});
  return path;
}

bool holds_half_written_part(const std::string& root) {
  namespace fs = std::filesystem;
  // Files come and go meanwhile: a .part is renamed into place when whole.
  std::error_code error;
  // An error, such as a folder vanishing while it is walked, ends the walk with false, and the
  // wait then simply polls again.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code size_error;
    // On error, file_size returns the largest uintmax_t, which passes the size comparison, so the
    // size_error test after it is what rejects an entry that vanished.
    if (it->path().extension() == ".part" &&
        fs::file_size(it->path(), size_error) >= kStalledFileBytes / 2 && !size_error)
      return true;
  }
  return false;
}

bool wait_for_half_written_part(const std::string& root) {
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < bound) {
    if (holds_half_written_part(root))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace pelmora::test
