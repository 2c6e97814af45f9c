// The single-file (html5) download address of one video part. The service
// answers the play-address call today only when it is WBI-signed; the old
// unsigned call is the fallback for a refused or failed signed one. Blocking,
// any thread; both calls go through the session. Never throws.
#pragma once

#include <string>
#include <string_view>

#include "service/service_hosts.h"
#include "service/service_session.h"

namespace pelmora {

// "/x/player/playurl?avid=...&cid=...&qn=1&type=&otype=json&platform=html5&high_quality=1".
std::string play_address_path(std::string_view aid, std::string_view cid);

// "data.durl[0].url" of the signed "/x/player/wbi/playurl" answer, else of the
// unsigned call; empty when neither gives one.
std::string fetch_play_address(ServiceSession& session, const ServiceHosts& hosts,
                               std::string_view aid, std::string_view cid);

struct SingleFileAddress {
  std::string url;  // empty when neither call gives one
  int quality = 0;  // "data.quality" of the answer that gave it
};

// The same address with the quality it comes in.
SingleFileAddress fetch_single_file_address(ServiceSession& session, const ServiceHosts& hosts,
                                            std::string_view aid, std::string_view cid);

}  // namespace pelmora
