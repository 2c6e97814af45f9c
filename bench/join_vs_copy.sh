#!/usr/bin/env bash
# Times pelmora-join on about 1 GiB of DASH tracks (a high-bitrate H.264
# video track and an AAC audio track, fragmented MP4) against copying the
# same two files with `cp --reflink=never` on the same disk, several rounds
# each, and prints the minimum and median wall time of each and their ratio.
#
# The join syncs its output to the disk before it renames it into place, so
# the copy it is held against is `cp` followed by `sync` of the copies (the
# same durability); plain `cp`, whose data the kernel writes back later, is
# printed beside it. Both start from a warm page cache (the tracks are read
# once before every timed run) and with no dirty data of an earlier run left.
#
# The tracks are made once with the ffmpeg tool (about a minute) and kept in
# build/bench-join/; the outputs go beside them and are removed at the end.
#
# usage: bench/join_vs_copy.sh [PELMORA_JOIN] [ROUNDS]
# As root, the timed commands run at a raised priority (nice -15) so that
# other work on the machine disturbs the figures less.
set -euo pipefail
cd "$(dirname "$0")/.."

join=${1:-build/release/tools/pelmora-join}
rounds=${2:-5}
data=build/bench-join
[[ -x $join ]] || { echo "no $join: build the release tree first (scripts/setup)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "the ffmpeg tool makes the tracks: apt-get install ffmpeg" >&2; exit 1; }
prio=()
[[ $(id -u) -eq 0 ]] && prio=(nice -n -15)

mkdir -p "$data"
frag=(-movflags +frag_keyframe+empty_moov+default_base_moof -f mp4)
if [[ ! -s $data/video.m4s ]]; then
  echo "making $data/video.m4s (130 s of 720p noise at about 65 Mbit/s, B-frames)..."
  ffmpeg -v error -y -f lavfi -i "color=gray:s=1280x720:rate=30,noise=alls=20:allf=t+u" -t 130 \
    -c:v libx264 -preset ultrafast -bf 3 -crf 20 -g 60 "${frag[@]}" "$data/video.m4s.tmp"
  mv "$data/video.m4s.tmp" "$data/video.m4s"
fi
if [[ ! -s $data/audio.m4s ]]; then
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=130" \
    -ac 2 -c:a aac -b:a 192k "${frag[@]}" "$data/audio.m4s.tmp"
  mv "$data/audio.m4s.tmp" "$data/audio.m4s"
fi
tracks=$(($(stat -c %s "$data/video.m4s") + $(stat -c %s "$data/audio.m4s")))
echo "tracks: $tracks bytes in $data (page cache warmed before every run)"

out=$data/out
rm -rf "$out"
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT
video=$data/video.m4s
audio=$data/audio.m4s

# One timed run after a clean start (no output, no dirty data, warm tracks):
# prints its wall seconds.
timed() {
  rm -f "$out"/*
  sync
  cat "$video" "$audio" >/dev/null
  "${prio[@]}" /usr/bin/time -f "%e" -o "$data/time.txt" "$@" >"$data/stdout.txt"
  cat "$data/time.txt"
}

cp_times=() sync_times=() join_times=() inner_times=()
for i in $(seq "$rounds"); do
  c=$(timed cp --reflink=never "$video" "$audio" "$out/")
  # shellcheck disable=SC2016 # expanded by the inner shell
  s=$(timed sh -c 'cp --reflink=never "$1" "$2" "$3/" && sync "$3"/*' sh "$video" "$audio" "$out")
  j=$(timed "$join" "$video" "$audio" "$out/episode.mp4")
  # pelmora-join's own figure: the join without the program's start.
  n=$(sed -n 's/.* in \([0-9.]*\) s$/\1/p' "$data/stdout.txt")
  size=$(stat -c %s "$out/episode.mp4")
  ((size > tracks * 99 / 100)) || { echo "the episode of $size bytes is short" >&2; exit 1; }
  cp_times+=("$c") sync_times+=("$s") join_times+=("$j") inner_times+=("$n")
  echo "round $i: cp $c s  cp+sync $s s  pelmora-join $j s (join alone $n s)"
done
rm -f "$data/time.txt" "$data/stdout.txt"

# "min median" of the arguments.
stats() {
  printf '%s\n' "$@" | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.2f %.2f\n", v[1], (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
read -r cmin cmed < <(stats "${cp_times[@]}")
read -r smin smed < <(stats "${sync_times[@]}")
read -r jmin jmed < <(stats "${join_times[@]}")
read -r nmin nmed < <(stats "${inner_times[@]}")
echo "wall time, min/median of $rounds rounds:"
echo "  cp $cmin/$cmed s, cp+sync $smin/$smed s, pelmora-join $jmin/$jmed s (the join alone $nmin/$nmed s)"
awk -v c="$cmed" -v s="$smed" -v j="$jmed" -v n="$nmed" -v cm="$cmin" -v sm="$smin" -v jm="$jmin" -v nm="$nmin" 'BEGIN {
  printf "ratio pelmora-join/(cp+sync): median %.2f, min %.2f (target <= 1.20)\n", j / s, jm / sm
  printf "ratio pelmora-join/cp, which leaves its data unsynced: median %.2f, min %.2f\n", j / c, jm / cm
  printf "the join alone (no program start) against cp+sync: median %.2f, min %.2f\n", n / s, nm / sm }'
