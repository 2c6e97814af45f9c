// The streams of one video part at the best quality the session's login may
// watch, up to a ceiling: the WBI-signed DASH play call, the unsigned one
// when the signed call fails, and the single-file (html5) address when
// neither answer has DASH streams. Blocking, any thread; every call goes
// through the session (kind kPlay). Never throws.
#pragma once

#include <string>
#include <string_view>

#include "service/play_streams.h"
#include "service/service_hosts.h"
#include "service/service_session.h"

namespace pelmora {

struct PlayStreamsResult {
  PlayStreams streams;  // empty on failure
  std::string error;    // for users: the service's message or why; empty on success
  bool ok() const { return !streams.empty(); }
};

// The query of the play call: avid, cid, qn (ceiling_qn), fnval=4048 (DASH
// with HDR, 4K, Dolby, 8K and AV1), fnver=0, fourk=1, otype=json.
QueryParams play_streams_params(std::string_view aid, std::string_view cid, int ceiling);

PlayStreamsResult fetch_play_streams(ServiceSession& session, const ServiceHosts& hosts,
                                     std::string_view aid, std::string_view cid, int ceiling);

}  // namespace pelmora
