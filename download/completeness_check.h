// Whether a video file is already complete on disk: the length the server
// announces for the download address against the size of the local file.
// Synchronous, any thread, no lock; the probe requests wait for the network.
#pragma once

#include <cstdint>
#include <string>

namespace pelmora {

inline constexpr const char* kHeadUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)";

struct RemoteLengthOptions {
  int phase_limit_ms = 5000;  // connect and receive limits of each probe request
  std::string referer;        // sent with each probe when not empty
  std::string user_agent = kHeadUserAgent;
};

// The "Content-Length" of a HEAD answer with status 200. Any other answer is
// followed by a GET of "Range: bytes=0-0": the total of its "Content-Range"
// (206), or its "Content-Length" when the server ignored the range (200; the
// body is not read). When neither tells a length: 0 for a HEAD 200 without
// one, else -1 (also when HEAD got no answer at all). No proxy.
int64_t remote_length(const std::string& address, const RemoteLengthOptions& options = {});

// Size of the file in bytes; 0 when it cannot be read or does not exist.
int64_t local_size(const std::string& path);

// True only when the file exists and its size equals a length the server
// announced: a missing file is never complete, and neither is a file matched
// against no length (0) or a failed HEAD.
bool already_downloaded(const std::string& address, const std::string& video_path,
                        const RemoteLengthOptions& options = {});

}  // namespace pelmora
