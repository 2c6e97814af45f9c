// How the sample service shapes its answers beyond the fixture data. The
// defaults answer as the service does today (identity checks, signed
// listing, no HEAD on video files); today_mode = false answers as the service
// did years ago. Rate limits and refusals are off unless asked for. The rules
// are checked before any route answers.
#pragma once

namespace pelmora {

struct ServiceRules {
  // JSON answers write "&", "<" and ">" inside texts as \u0026, \u003c and
  // \u003e, as the service's own JSON encoder does (a title "A & B" then reads
  // "A \u0026 B" in its JSON form).
  bool escape_html_in_json = true;
  // A favourites page past the last one carries "medias":null (the service's
  // habit); false gives "medias":[] instead.
  bool null_medias_past_end = true;
  // Comment XML is sent raw-deflated with "Content-Encoding: deflate" whatever
  // the request asks, as the comment host does; false sends it plain.
  bool deflate_comments = true;
  // A play call that asks for DASH gets the separate tracks; false answers
  // the single file alone, as for a video the service offers only so.
  bool dash = true;

  // Today's service: every /x/ call but the navigation and finger calls needs
  // a buvid3 cookie and a browser User-Agent (else HTTP 412 with -412); the
  // old uploader listing answers -799; the video page answers 412 with a
  // challenge; HEAD on video files answers 404 while ranged GET works.
  // Pictures need a browser User-Agent and a Referer of the video site, video
  // files that Referer; both answer 403 to a request with a cookie, which
  // belongs to the service's own hosts only.
  bool today_mode = true;
  // More /x/ calls than this within one second answer -799; 0: no limit.
  int calls_per_second = 0;
  // The next this many /x/ calls (counted from set_rules) are refused, then
  // calls are answered again.
  int refusal_burst = 0;
  // Every /x/ call is refused.
  bool refuse_always = false;
};

}  // namespace pelmora
