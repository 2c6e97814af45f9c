#!/usr/bin/env bash
# The desktop program with a long download list: the sample service serves an
# uploader space of N generated videos (10 000 by default) whose files trickle
# out slowly, `pelmora --add` adds the space on the offscreen platform with 30
# transfers at a time, and /proc is sampled once a second for the program's
# CPU share and resident memory, and the CPU time of its UI thread (the
# window's own work: the list model, the view, painting, the timers); the
# rest is the add procedure and the transfers, in threads of their own.
#
# Two phases are reported: adding (from the start until every video's series
# folder exists) and steady (SECONDS more with the whole list and 30 running
# transfers). Goals: under 10 % CPU and under 80 MB resident.
#
# usage: bench/window_list_bench.sh [VIDEOS] [SECONDS]
#   PELMORA=... SAMPLE_SERVICE=...  the programs (default: the build/release tree,
#   which must be a release build: cmake -S . -B build/release -G Ninja
#   -DCMAKE_BUILD_TYPE=Release -DPELMORA_TESTS=OFF, then
#   cmake --build build/release --target pelmora pelmora-sample-service)
#   FILE_SIZE=BYTES (default 4 MiB), FILE_RATE=BYTES a second per file (default 16 KiB)
# Everything lives in a temporary folder that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/sample_service.sh

videos=${1:-10000}
steady_seconds=${2:-60}
pelmora=${PELMORA:-build/release/programs/pelmora}
service=${SAMPLE_SERVICE:-build/release/tools/pelmora-sample-service}
file_size=${FILE_SIZE:-4194304}
file_rate=${FILE_RATE:-16384}
add_limit_seconds=${ADD_LIMIT_SECONDS:-3600}
transfers=30
for program in "$pelmora" "$service"; do
  [[ -x $program ]] || { echo "no $program: build the release tree first (see the head of $0)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pelmora-window-bench.XXXXXX)
service_pid=""
pelmora_pid=""
cleanup() {
  for pid in $pelmora_pid $service_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Each slow file holds one of the service's threads: 30 of them and room for the API.
start_sample_service "$work/service.log" "$service" --no-dash --threads 64 --space-videos "$videos" \
  --file-size "$file_size" --file-rate "$file_rate"

# The settings of this run: 30 transfers at a time, no spacing between the
# service calls unless CALL_SPACING_MS says (the stand-in has no limits to
# respect), a flat library.
home="$work/home"
write_settings "$home" '[编辑框]' '编辑框_最大线程=30' '[选择框]' '选择框_按类型分组=假' \
  '选择框_按演员分组=假' '选择框_监控剪辑版=假' '[服务]' "call_spacing_ms=${CALL_SPACING_MS:-0}"

export PELMORA_HOME="$home"
export_hosts "$origin"
export QT_QPA_PLATFORM=offscreen
space="$origin/19999"
"$pelmora" --add "$space" >"$work/pelmora.log" 2>&1 &
pelmora_pid=$!

ticks=$(getconf CLK_TCK)
# utime + stime of a /proc stat line, in clock ticks (the name may hold spaces).
cpu_ticks() { sed 's/^.*) //' "$1" | awk '{ print $12 + $13 }'; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$pelmora_pid/status"; }
count_files() { find "$home/下载" -name "$1" 2>/dev/null | wc -l; }
now() { date +%s.%N; }

# One phase: samples until `done_when` succeeds (or `limit` seconds pass) and
# prints CPU share, UI thread CPU time and resident memory over it.
run_phase() {
  local name=$1 limit=$2 done_when=$3
  local start cpu0 ui0 peak=0 sum=0 samples=0 rss cpu ui
  start=$(now)
  cpu0=$(cpu_ticks "/proc/$pelmora_pid/stat")
  ui0=$(cpu_ticks "/proc/$pelmora_pid/task/$pelmora_pid/stat")
  while :; do
    sleep 1
    kill -0 "$pelmora_pid" 2>/dev/null || { echo "pelmora ended early:" >&2; cat "$work/pelmora.log" >&2; exit 1; }
    rss=$(rss_kb)
    (( rss > peak )) && peak=$rss
    sum=$((sum + rss))
    samples=$((samples + 1))
    elapsed=$(awk -v a="$(now)" -v b="$start" 'BEGIN { printf "%.1f", a - b }')
    $done_when && break
    (( samples % 60 == 0 )) && echo "  $name ${elapsed} s: $(count_files tvshow.nfo) series folders" >&2
    awk -v a="$elapsed" -v b="$limit" 'BEGIN { exit !(a >= b) }' && { echo "$name: stopped after $limit s" >&2; break; }
  done
  cpu=$(( $(cpu_ticks "/proc/$pelmora_pid/stat") - cpu0 ))
  ui=$(( $(cpu_ticks "/proc/$pelmora_pid/task/$pelmora_pid/stat") - ui0 ))
  awk -v name="$name" -v t="$elapsed" -v cpu="$cpu" -v ui="$ui" -v hz="$ticks" \
    -v avg="$((sum / samples))" -v peak="$peak" 'BEGIN {
      printf "%-8s %8.1f s  CPU %5.1f %%  UI thread %7.2f s CPU (%4.1f %%)  RSS avg %5.1f MB, peak %5.1f MB\n",
        name, t, 100 * cpu / hz / t, ui / hz, 100 * ui / hz / t, avg / 1024, peak / 1024
      printf "         other threads (the add procedure, the transfers): %7.2f s CPU (%4.1f %%)\n",
        (cpu - ui) / hz, 100 * (cpu - ui) / hz / t }'
}

added() { (( $(count_files tvshow.nfo) >= videos )); }
steady_over() { awk -v a="$elapsed" -v b="$steady_seconds" 'BEGIN { exit !(a >= b) }'; }

echo "pelmora: $videos videos of $file_size bytes at $file_rate B/s each, $transfers transfers at a time"
echo "         $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
run_phase adding "$add_limit_seconds" added
echo "         series folders: $(count_files tvshow.nfo), transfers running: $(count_files '*.part')"
# The steady phase begins with all 30 transfers running.
for _ in $(seq 120); do
  (( $(count_files '*.part') >= transfers )) && break
  sleep 1
done
run_phase steady "$steady_seconds" steady_over
echo "         transfers running: $(count_files '*.part'), done: $(count_files '*.mp4')"
