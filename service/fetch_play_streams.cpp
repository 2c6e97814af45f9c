/*
 * Fetches one video part's streams by falling back through three calls: the signed play call, then
 * the unsigned one with the same query, then the single-file address. The last play answer is kept
 * for its own durl or for its failure text. Every failure ends as text for users in the result
 * rather than an exception.
 */
#include "service/fetch_play_streams.h"

#include "service/play_address.h"
#include "service/service_call.h"
#include "service/stream_quality.h"

namespace pelmora {

namespace {

constexpr std::string_view kSignedPlayPath = "/x/player/wbi/playurl";
constexpr std::string_view kUnsignedPlayPath = "/x/player/playurl";

// Joins the params as name=value pairs with '&', percent-encoding only the values; names go in as
// they are.
std::string query_text(const QueryParams& params) {
  std::string query;
  for (const QueryParam& param : params) {
    query += query.empty() ? "" : "&";
    query += param.name + "=" + wbi_percent_encode(param.value);
  }
  return query;
}

// Picks a reason for users: no HTTP status means no connection was made, and an ok answer here
// means it held no usable stream. When failure_text gives only its label with no code after it,
// the HTTP status is named instead.
std::string answer_failure_text(const ServiceResponse& answer) {
  if (answer.http_status == 0)
    return "无法连接服务";
  if (answer.ok())
    return "没有可下载的视频流";
  const std::string text = failure_text(answer);
  return text == "错误代码:" ? "服务回答 HTTP " + std::to_string(answer.http_status) : text;
}

}  // namespace

QueryParams play_streams_params(std::string_view aid, std::string_view cid, int ceiling) {
  return {{"avid", std::string(aid)},
          {"cid", std::string(cid)},
          {"qn", std::to_string(ceiling_qn(ceiling))},
          {"fnval", "4048"},
          {"fnver", "0"},
          {"fourk", "1"},
          {"otype", "json"}};
}

PlayStreamsResult fetch_play_streams(ServiceSession& session, const ServiceHosts& hosts,
                                     std::string_view aid, std::string_view cid, int ceiling) {
  const QueryParams params = play_streams_params(aid, cid, ceiling);
  // The unsigned call is another way, so a refused signature is not waited out.
  ServiceResponse answer =
      service_get_signed_json(session, service_address(hosts.api_host, kSignedPlayPath), params,
                              CallKind::kPlay, OnRefusal::kReturn);
  if (!answer.ok()) {
    answer = service_get_json(
        session, service_address(hosts.api_host, kUnsignedPlayPath) + "?" + query_text(params),
        CallKind::kPlay);
  }
  PlayStreamsResult result;
  // A failed answer parses to empty streams, so the fallbacks below run.
  PlayStreams streams = answer.ok() ? parse_play_streams(answer.text) : PlayStreams{};
  if (streams.has_dash()) {
    result.streams = std::move(streams);
    return result;
  }
  // Without DASH streams, today's single file; the answer's own durl when
  // even that call gives none.
  SingleFileAddress single_file = fetch_single_file_address(session, hosts, aid, cid);
  if (!single_file.url.empty()) {
    result.streams.single_file_urls = {std::move(single_file.url)};
    result.streams.single_file_quality = single_file.quality;
    return result;
  }
  // Without DASH, streams may still hold the play answer's own single-file URLs.
  if (!streams.empty()) {
    result.streams = std::move(streams);
    return result;
  }
  result.error = answer_failure_text(answer);
  return result;
}

}  // namespace pelmora
