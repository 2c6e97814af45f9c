#!/usr/bin/env bash
# Makes the small tracks of the join tests (committed; run again only to
# change them). Needs the ffmpeg command-line tool.
#   pcm.wav         two seconds of an 8-bit PCM tone, which MP4 cannot hold
#   flac.m4s        two seconds of FLAC in fragmented MP4, as the video
#                   service serves its lossless audio
#   sidx-avc.m4s    a sample video track with a "sidx" box telling its length,
#                   as the video service's tracks have
#   short-avc.mkv   a sample video track in Matroska whose header claims
#                   0.1 s, so a count of its frames from the duration is too low
set -euo pipefail
cd "$(dirname "$0")"
dash=../../../tools/sample_service/data/dash
frag=(-movflags +frag_keyframe+empty_moov+default_base_moof)

ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=4000:duration=2" \
  -ac 1 -c:a pcm_u8 pcm.wav
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=2" \
  -ac 1 -c:a flac -strict experimental "${frag[@]}" -f mp4 flac.m4s
ffmpeg -v error -y -i "$dash/32-avc.m4s" -c copy \
  -movflags +frag_keyframe+empty_moov+default_base_moof+global_sidx -f mp4 sidx-avc.m4s
ffmpeg -v error -y -i "$dash/16-avc.m4s" -c copy short-avc.mkv
# The segment's Duration element (id 0x4489, an 8-byte float in milliseconds).
python3 - <<'PATCH'
import struct
data = bytearray(open("short-avc.mkv", "rb").read())
at = data.find(b"\x44\x89\x88")
data[at + 3:at + 11] = struct.pack(">d", 100.0)
open("short-avc.mkv", "wb").write(data)
PATCH
