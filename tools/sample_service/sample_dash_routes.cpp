// The play call's DASH form, gated by who is logged in, and the file host's
// track addresses (primary and backups).
#include <httplib.h>

#include <algorithm>

#include "tools/sample_service/sample_answer.h"
#include "tools/sample_service/sample_service.h"

namespace pelmora {

namespace {

constexpr int kLoggedOutQuality = 32;  // 480P
constexpr int kLoggedInQuality = 80;   // 1080P
constexpr int kPremiumQuality = 127;   // everything

int number_param(const httplib::Request& request, const char* name, int fallback) {
  std::uint64_t value = 0;
  if (!parse_number(request.get_param_value(name), value) || value > 1000000)
    return fallback;
  return static_cast<int>(value);
}

}  // namespace

SampleAnswer SampleService::dash_play_answer(const httplib::Request& request,
                                             const SamplePart& part,
                                             const ServiceRules& rules) const {
  const std::optional<SampleAccountKind> account = account_of(request);
  int allowed = kLoggedOutQuality;
  if (account)
    allowed = *account == SampleAccountKind::kPremium ? kPremiumQuality : kLoggedInQuality;
  if (const int ceiling = quality_ceiling_.load(); ceiling > 0)
    allowed = std::min(allowed, ceiling);

  DashAsk ask;
  ask.files_base = std::string(kSampleOriginMarker) + "/video-files/";
  ask.part = std::to_string(part.aid) + "-" + std::to_string(part.cid);
  ask.duration_s = part.duration;
  ask.fnval = number_param(request, "fnval", kFnvalDash);
  ask.fourk = request.get_param_value("fourk") == "1";
  ask.qn = number_param(request, "qn", 0);
  ask.allowed = allowed;
  ask.logged_in = account.has_value();
  return {200, std::string(kSampleJsonType), json_text(ok_json(dash_play_data(dash_, ask)), rules)};
}

SampleAnswer SampleService::track_file_answer(const httplib::Request& request) const {
  // "/video-files/[<backup folder>/]dash/<aid>-<cid>/<file>"
  std::string_view rest = std::string_view(request.path).substr(13);
  const bool primary = rest.starts_with("dash/");
  if (!primary) {
    const auto folder = std::find_if(
        std::begin(kDashBackupFolders), std::end(kDashBackupFolders),
        [&](std::string_view name) { return rest.starts_with(std::string(name) + "/dash/"); });
    if (folder == std::end(kDashBackupFolders))
      return error_page_answer(404);
    rest.remove_prefix(folder->size() + 1);
  }
  rest.remove_prefix(5);
  const std::size_t slash = rest.find('/');
  const std::size_t dash = rest.find('-');
  std::uint64_t aid = 0;
  std::uint64_t cid = 0;
  if (slash == std::string_view::npos || dash > slash || !parse_number(rest.substr(0, dash), aid) ||
      !parse_number(rest.substr(dash + 1, slash - dash - 1), cid) || !catalog_.part(aid, cid)) {
    return error_page_answer(404);
  }
  const std::string_view file = rest.substr(slash + 1);
  const DashTrack* track = dash_.find(file);
  if (!track)
    return error_page_answer(404);
  if (const int status = primary_track_status_.load(); primary && status != 0)
    return error_page_answer(status);
  SampleAnswer answer =
      file_answer("dash/" + std::string(file), track->codecid != 0 ? "video/mp4" : "audio/mp4");
  if (answer.status == 200)
    add_validators(answer, std::string(rest.substr(0, slash)) + "-" + std::string(file), request);
  return answer;
}

}  // namespace pelmora
