#include "download/media/track_join_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace pelmora {

namespace {

// A "moof" is a few hundred bytes per second of media; a larger one is no
// fragment header this scan could trust.
constexpr int64_t kMoofLimit = 64 << 20;

uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint64_t be64(const unsigned char* p) {
  return (uint64_t{be32(p)} << 32) | be32(p + 4);
}

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  int fd() const { return fd_; }
  // All `size` bytes at `offset`, or false.
  bool read_at(int64_t offset, void* into, std::size_t size) const {
    auto* out = static_cast<char*>(into);
    while (size > 0) {
      const ssize_t got = ::pread(fd_, out, size, offset);
      if (got <= 0)
        return false;
      out += got;
      offset += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

struct BoxHeader {
  std::string_view type;
  int64_t header = 0;  // 8, or 16 with a 64-bit size
  int64_t size = 0;    // the whole box, header included
};

// The box at `data`, of which `available` bytes are in hand and `room` bytes
// are left in its parent (a size of 0 means up to the parent's end). False
// when its header is not all in hand or its size is smaller than its header.
bool parse_header(const unsigned char* data, int64_t available, int64_t room, BoxHeader& box) {
  if (available < 8)
    return false;
  box.type = std::string_view(reinterpret_cast<const char*>(data + 4), 4);
  box.header = 8;
  box.size = be32(data);
  if (box.size == 1) {
    if (available < 16)
      return false;
    box.header = 16;
    box.size = static_cast<int64_t>(be64(data + 8));
  } else if (box.size == 0) {
    box.size = room;
  }
  return box.size >= box.header;
}

// Adds the samples of each "traf" of a "moof" body; false when a child box
// does not fit its parent.
bool count_fragment(const unsigned char* body, int64_t length, TrackScan& scan) {
  for (int64_t at = 0; at < length;) {
    BoxHeader traf;
    if (!parse_header(body + at, length - at, length - at, traf) || traf.size > length - at)
      return false;
    if (traf.type == "traf") {
      const unsigned char* child = body + at + traf.header;
      const int64_t child_length = traf.size - traf.header;
      uint32_t track_id = 0;
      int64_t samples = 0;
      for (int64_t in = 0; in < child_length;) {
        BoxHeader box;
        if (!parse_header(child + in, child_length - in, child_length - in, box) ||
            box.size > child_length - in)
          return false;
        // tfhd and trun: 4 bytes of version and flags, then the track id or the sample count.
        if ((box.type == "tfhd" || box.type == "trun") && box.size >= box.header + 8) {
          const uint32_t value = be32(child + in + box.header + 4);
          if (box.type == "tfhd")
            track_id = value;
          else
            samples += value;
        }
        in += box.size;
      }
      scan.fragment_samples[track_id] += samples;
    }
    at += traf.size;
  }
  return true;
}

// The end of the media a "sidx" indexes: its own end plus the first offset
// and every referenced size. 0 when the box is too short to tell.
int64_t indexed_end(const std::vector<unsigned char>& sidx, int64_t box_end) {
  if (sidx.size() < 12)
    return 0;
  const bool wide = sidx[0] == 1;  // version 1: 64-bit time and offset
  std::size_t at = 4 + 4 + 4;      // version/flags, reference id, timescale
  const std::size_t fields = wide ? 16 : 8;
  if (sidx.size() < at + fields + 4)
    return 0;
  const uint64_t first_offset = wide ? be64(&sidx[at + 8]) : be32(&sidx[at + 4]);
  at += fields + 2;  // earliest time, first offset, reserved
  const unsigned count = (unsigned{sidx[at]} << 8) | sidx[at + 1];
  at += 2;
  if (sidx.size() < at + std::size_t{count} * 12)
    return 0;
  int64_t end = box_end + static_cast<int64_t>(first_offset);
  for (unsigned i = 0; i < count; ++i, at += 12) end += be32(&sidx[at]) & 0x7fffffffu;
  return end;
}

}  // namespace

TrackScan scan_track(const std::string& path) {
  TrackScan scan;
  ReadOnlyFile file(path);
  struct stat info {};
  if (file.fd() < 0 || ::fstat(file.fd(), &info) != 0) {
    scan.problem = std::string("cannot read: ") + std::strerror(errno);
    return scan;
  }
  scan.file_size = info.st_size;
  int64_t sidx_end = 0;
  std::vector<unsigned char> body;
  for (int64_t at = 0; at < scan.file_size;) {
    unsigned char head[16];
    const int64_t left = scan.file_size - at;
    const auto head_size = static_cast<std::size_t>(left < 16 ? left : 16);
    BoxHeader box;
    if (!file.read_at(at, head, head_size) ||
        !parse_header(head, static_cast<int64_t>(head_size), left, box)) {
      scan.problem = "box header cut short at byte " + std::to_string(at);
      return scan;
    }
    if (box.size > left) {
      scan.problem = "box \"" + std::string(box.type) + "\" at byte " + std::to_string(at) +
                     " runs past the end";
      return scan;
    }
    const bool wanted = box.type == "moof" || (box.type == "sidx" && sidx_end == 0);
    if (wanted && box.size <= kMoofLimit) {
      body.resize(static_cast<std::size_t>(box.size - box.header));
      if (!file.read_at(at + box.header, body.data(), body.size())) {
        scan.problem = "cannot read box at byte " + std::to_string(at);
        return scan;
      }
      if (box.type == "sidx") {
        sidx_end = indexed_end(body, at + box.size);
      } else if (!count_fragment(body.data(), static_cast<int64_t>(body.size()), scan)) {
        scan.problem = "broken fragment header at byte " + std::to_string(at);
        return scan;
      }
    }
    at += box.size;
  }
  if (sidx_end > scan.file_size) {
    scan.problem = "shorter than its index: " + std::to_string(scan.file_size) + " of " +
                   std::to_string(sidx_end) + " bytes";
    return scan;
  }
  scan.whole = true;
  return scan;
}

}  // namespace pelmora
