// Whether a video file is already complete on disk: the length the server
// announces for the download address against the size of the local file.
// Synchronous, any thread, no lock; the HEAD request waits for the network.
#pragma once

#include <cstdint>
#include <string>

namespace pelmora {

inline constexpr const char* kHeadUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)";

struct RemoteLengthOptions {
  int phase_limit_ms = 5000;  // connect and receive limits of the HEAD request
};

// The "Content-Length" of a HEAD answer with status 200 (0 when the header is
// missing); -1 for any other status or no answer. No proxy.
int64_t remote_length(const std::string& address, const RemoteLengthOptions& options = {});

// Size of the file in bytes; 0 when it cannot be read or does not exist.
int64_t local_size(const std::string& path);

// True only when the file exists and its size equals a length the server
// announced: a missing file is never complete, and neither is a file matched
// against no length (0) or a failed HEAD.
bool already_downloaded(const std::string& address, const std::string& video_path,
                        const RemoteLengthOptions& options = {});

}  // namespace pelmora
