// classify_link over arbitrary pasted text: never crashes and keeps its promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/link_classifier.h"

// Aborts when classify_link's result breaks the promise of its kind, so libFuzzer keeps that
// input; each run uses default-constructed ServiceHosts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const pelmora::ServiceHosts hosts;
  const pelmora::LinkClassification result = pelmora::classify_link(text, hosts);
  switch (result.kind) {
    case pelmora::LinkKind::SingleVideo:
      // A single-video payload has at least 12 characters and appears verbatim in the pasted text.
      if (result.payload.size() < 12 || text.find(result.payload) == std::string_view::npos) {
        std::abort();
      }
      break;
    case pelmora::LinkKind::Favourites:
      // A favourites payload is 1 to 15 digits and nothing else.
      if (result.payload.empty() || result.payload.size() > 15 ||
          result.payload.find_first_not_of("0123456789") != std::string::npos) {
        std::abort();
      }
      break;
    case pelmora::LinkKind::UploaderPage:
    case pelmora::LinkKind::UploaderSpace:
      // Both uploader kinds carry the link itself as payload, and it is never empty.
      if (result.payload != result.link || result.link.empty())
        std::abort();
      break;
    case pelmora::LinkKind::Collection:
    case pelmora::LinkKind::Series: {
      // "MID:ID", both 1 to 15 digits, and the link is the text itself.
      const std::size_t colon = result.payload.find(':');
      // "123:456" passes; ":456", "123:", "1:2:3" and a side of 16 digits fail.
      const bool digits = colon != std::string::npos && colon >= 1 && colon <= 15 &&
                          result.payload.size() - colon - 1 >= 1 &&
                          result.payload.size() - colon - 1 <= 15 &&
                          result.payload.find_first_not_of("0123456789:") == std::string::npos &&
                          result.payload.find(':', colon + 1) == std::string::npos;
      if (!digits || result.link != text)
        std::abort();
      break;
    }
    case pelmora::LinkKind::WatchLater:
      // Watch later carries no payload and keeps the whole text as its link.
      if (!result.payload.empty() || result.link != text)
        std::abort();
      break;
    case pelmora::LinkKind::Unrecognised:
      // Only an empty payload is required here; the link is not checked.
      if (!result.payload.empty())
        std::abort();
      break;
  }
  return 0;
}
