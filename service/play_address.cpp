/*
 * Gets a single-file play address. The WBI-signed call is tried first, with a refusal returned at
 * once. If it fails or names no address, durl_of reads the unsigned call's answer the same way.
 */
#include "service/play_address.h"

#include "service/service_call.h"
#include "web/json_doc.h"

namespace pelmora {

namespace {

constexpr std::string_view kSignedPlayPath = "/x/player/wbi/playurl";

// "data.durl[0].url" of an answer that was not refused; empty when missing.
SingleFileAddress durl_of(const ServiceResponse& response) {
  // A refused or unparsable answer gives an empty address. A quality outside 1 to 999 is stored as
  // 0.
  if (response.refused)
    return {};
  JsonDoc answer;
  if (!answer.parse(response.text))
    return {};
  const double quality = answer.get_number("data.quality");
  return {answer.get_text("data.durl[0].url"),
          quality > 0 && quality < 1000 ? static_cast<int>(quality) : 0};
}

}  // namespace

std::string play_address_path(std::string_view aid, std::string_view cid) {
  // Same parameters, in the same order, as the QueryParams of fetch_single_file_address.
  return "/x/player/playurl?avid=" + std::string(aid) + "&cid=" + std::string(cid) +
         "&qn=1&type=&otype=json&platform=html5&high_quality=1";
}

std::string fetch_play_address(ServiceSession& session, const ServiceHosts& hosts,
                               std::string_view aid, std::string_view cid) {
  return fetch_single_file_address(session, hosts, aid, cid).url;
}

SingleFileAddress fetch_single_file_address(ServiceSession& session, const ServiceHosts& hosts,
                                            std::string_view aid, std::string_view cid) {
  const QueryParams params = {
      {"avid", std::string(aid)}, {"cid", std::string(cid)}, {"qn", "1"},          {"type", ""},
      {"otype", "json"},          {"platform", "html5"},     {"high_quality", "1"}};
  // The unsigned call is another way, so a refused signature is not waited out.
  const ServiceResponse signed_answer =
      service_get_signed_json(session, service_address(hosts.api_host, kSignedPlayPath), params,
                              CallKind::kPlay, OnRefusal::kReturn);
  // An ok answer without a durl url still falls through to the unsigned call.
  if (signed_answer.ok()) {
    SingleFileAddress address = durl_of(signed_answer);
    if (!address.url.empty())
      return address;
  }
  // No OnRefusal is passed here, so this call uses service_get_json's default.
  return durl_of(service_get_json(
      session, service_address(hosts.api_host, play_address_path(aid, cid)), CallKind::kPlay));
}

}  // namespace pelmora
