#!/usr/bin/env bash
# Makes the sample service's DASH tracks (committed; run again only to change
# them): two seconds of colour bars per quality and codec, and a tone per audio
# quality, each a fragmented MP4 as the service's video hosts serve them.
# Needs the ffmpeg command-line tool with libx264, libx265 and libsvtav1.
set -euo pipefail
cd "$(dirname "$0")"
frag=(-movflags +frag_keyframe+empty_moov+default_base_moof -f mp4)

video() {  # quality codec width height rate
  local qn=$1 codec=$2 w=$3 h=$4 rate=$5 enc
  case $codec in
    avc) enc=(-c:v libx264 -preset veryslow -crf 40 -pix_fmt yuv420p -tag:v avc1) ;;
    hevc) enc=(-c:v libx265 -preset slow -crf 40 -pix_fmt yuv420p -tag:v hvc1 -x265-params log-level=error) ;;
    av1) enc=(-c:v libsvtav1 -preset 8 -crf 55 -pix_fmt yuv420p) ;;
  esac
  ffmpeg -v error -y -f lavfi -i "smptehdbars=size=${w}x${h}:rate=${rate}:duration=2" \
    -vf "drawtext=text='${qn} ${codec}':fontsize=$((h / 8)):x=20:y=20:fontcolor=white" \
    "${enc[@]}" -g "$rate" "${frag[@]}" "$qn-$codec.m4s" 2>/dev/null ||
  ffmpeg -v error -y -f lavfi -i "smptehdbars=size=${w}x${h}:rate=${rate}:duration=2" \
    "${enc[@]}" -g "$rate" "${frag[@]}" "$qn-$codec.m4s"
}

audio() {  # audio id, bitrate
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
    -ac 2 -c:a aac -b:a "$2" "${frag[@]}" "$1.m4s"
}

video 16 avc 640 360 30
video 32 avc 852 480 30
video 32 hevc 852 480 30
video 64 avc 1280 720 30
video 64 hevc 1280 720 30
video 80 avc 1920 1080 30
video 80 hevc 1920 1080 30
video 80 av1 1920 1080 30
video 112 avc 1920 1080 30
video 112 hevc 1920 1080 30
video 116 avc 1920 1080 60
video 116 hevc 1920 1080 60
video 120 hevc 3840 2160 30
audio 30216 64k
audio 30232 132k
audio 30280 192k
