// The links in a text that was dropped on the window or pasted into the
// download list: the text is cut at white space and at the punctuation that
// surrounds links in chat messages and web pages (full-width commas, quotes,
// brackets), and every piece that names a video, an uploader page or space, a
// favourites folder, a collection, a series or watch later is a link. Pure;
// any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/service_hosts.h"

namespace pelmora {

// The pieces that classify as links, in the order of the text; a piece that
// names the same thing as an earlier one (the same BV id twice, as a browser
// gives a dragged link both as an address and as text) is left out.
std::vector<std::string> links_in_text(std::string_view text, const ServiceHosts& hosts);

}  // namespace pelmora
