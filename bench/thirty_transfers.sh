#!/usr/bin/env bash
# Thirty transfers at once: the sample service serves an uploader space of 30
# generated videos whose files (64 MiB each by default) go out at about 1 MB/s
# each, `pelmora-cli add --threads 30` downloads them all, and /proc is read
# every half second for the program's thread count and resident memory. Reports
# the peak of both, how long the 30 transfers took to be all running, and the
# CPU time of the whole run.
#
# Goals: under 40 threads and under 40 MiB resident for thirty transfers.
#
# usage: bench/thirty_transfers.sh [BUILD_DIR] [SECONDS]
#   BUILD_DIR defaults to build/release (pelmora-cli and pelmora-sample-service);
#   the run is stopped after SECONDS (default 60) when the files are not done.
#   FILE_SIZE=BYTES (default 64 MiB), FILE_RATE=BYTES a second per file (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/sample_service.sh
build=${1:-build/release}
seconds=${2:-60}
cli=$build/programs/pelmora-cli
service=$build/tools/pelmora-sample-service
file_size=${FILE_SIZE:-67108864}
file_rate=${FILE_RATE:-1000000}
transfers=30
for program in "$cli" "$service"; do
  [[ -x $program ]] || { echo "no $program: build it first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pelmora-transfers-bench.XXXXXX)
service_pid=""
cli_pid=""
cleanup() {
  for pid in $cli_pid $service_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

start_sample_service "$work/service.log" "$service" --no-dash --threads 64 --space-videos "$transfers" \
  --file-size "$file_size" --file-rate "$file_rate"

home=$work/home
write_settings "$home" '[选择框]' '选择框_按类型分组=假' '选择框_按演员分组=假' '[服务]' 'call_spacing_ms=0'

start=$(date +%s.%N)
export_hosts "$origin"
PELMORA_HOME=$home "$cli" add --threads "$transfers" --json "$origin/19999" >"$work/add.json" 2>"$work/add.err" &
cli_pid=$!

peak_threads=0
peak_rss_kib=0
all_running=""
ticks=$(getconf CLK_TCK)
cpu=0
deadline=$(($(date +%s) + seconds))
while kill -0 "$cli_pid" 2>/dev/null && (($(date +%s) < deadline)); do
  if [[ -r /proc/$cli_pid/status ]]; then
    threads=$(awk '/^Threads:/ { print $2 }' "/proc/$cli_pid/status" 2>/dev/null || echo 0)
    rss=$(awk '/^VmHWM:/ { print $2 }' "/proc/$cli_pid/status" 2>/dev/null || echo 0)
    cpu=$(sed 's/^.*) //' "/proc/$cli_pid/stat" 2>/dev/null | awk '{ print $12 + $13 }' || echo "$cpu")
    ((threads > peak_threads)) && peak_threads=$threads
    ((rss > peak_rss_kib)) && peak_rss_kib=$rss
  fi
  if [[ -z $all_running ]]; then
    started=$(grep -c '"status":"开始下载"' "$work/add.json" || true)
    if ((started >= transfers)); then
      all_running=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    fi
  fi
  sleep 0.5
done
end=$(date +%s.%N)
printf 'thirty transfers: peak %d threads, peak %.1f MiB resident, all %d running after %s s, CPU %.2f s over %.1f s\n' \
  "$peak_threads" "$(awk -v k="$peak_rss_kib" 'BEGIN { print k / 1024 }')" "$transfers" \
  "${all_running:-(not reached)}" "$(awk -v t="$cpu" -v h="$ticks" 'BEGIN { print t / h }')" \
  "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
