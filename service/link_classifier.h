// Decides what a pasted link names and which add procedure must run for it.
// A pure function of its arguments; any thread may call it.
#pragma once

#include <string>
#include <string_view>

#include "service/service_hosts.h"

namespace pelmora {

enum class LinkKind {
  SingleVideo,
  UploaderPage,
  UploaderSpace,
  Favourites,
  Collection,  // 合集: an uploader's season
  Series,      // 列表: an uploader's series
  WatchLater,  // the logged-in account's 稍后再看
  Unrecognised
};

struct LinkClassification {
  LinkKind kind = LinkKind::Unrecognised;
  // SingleVideo: the BV id as matched; UploaderPage / UploaderSpace: the page
  // link to read; Favourites: the folder id digits; Collection / Series:
  // "MID:ID" (the uploader's and the list's digits); WatchLater and
  // Unrecognised: empty.
  std::string payload;
  // The link the uploader procedure reads; the input when nothing was rewritten.
  std::string link;
};

LinkClassification classify_link(std::string_view text, const ServiceHosts& hosts);

}  // namespace pelmora
