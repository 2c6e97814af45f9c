#!/usr/bin/env bash
# Adds a 1000-video favourites folder with `pelmora-cli add --no-download`
# against the sample service answering every call after 20 ms, once with the
# rate limit off (call_spacing_ms=0) and once at the default rate, and reports
# for each: wall time, API calls a video (video-info calls and the listing's
# pages), and whether the rows came in the folder's order.
#
# Goals: at most one video-info call a video plus the listing pages; with the
# limit off under 15 s; at the default rate within 10 % of
# (info calls / the info calls' rate).
#
# usage: bench/folder_add.sh [BUILD_DIR] [MODES]
#   BUILD_DIR defaults to build/release (pelmora-cli and pelmora-sample-service
#   built); MODES is "off default" unless given (e.g. "off").
#   DELAY_MS=20 the service's wait before each answer.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/sample_service.sh
build=${1:-build/release}
modes=${2:-off default}
cli=$build/programs/pelmora-cli
service=$build/tools/pelmora-sample-service
delay_ms=${DELAY_MS:-20}
folder=21030  # the sample folder listed to its 50-page end: 1000 videos
for program in "$cli" "$service"; do
  [[ -x $program ]] || { echo "no $program: build it first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pelmora-folder-bench.XXXXXX)
service_pid=""
cleanup() {
  [[ -n $service_pid ]] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

run_mode() {  # off | default
  local mode=$1 home=$work/$1
  if [[ $mode == off ]]; then
    write_settings "$home" '[服务]' 'call_spacing_ms=0'
  else
    mkdir -p "$home/配置"
    chmod 700 "$home/配置"
  fi
  start_sample_service "$work/service-$mode.log" "$service" --delay-ms "$delay_ms" --call-counts
  local start end
  start=$(date +%s.%N)
  export_hosts "$origin"
  PELMORA_HOME=$home "$cli" add --no-download --json "$origin/10001/favlist?fid=$folder" >"$work/add-$mode.json" 2>"$work/add-$mode.err" ||
    { echo "pelmora-cli add failed:" >&2; cat "$work/add-$mode.err" >&2; exit 1; }
  end=$(date +%s.%N)
  kill -INT "$service_pid"
  wait "$service_pid" || true
  service_pid=""

  local calls="$work/service-$mode.log"
  count() { awk -v p="$1" '$1 == "calls" && index($2, p) == 1 { n += $3 } END { print n + 0 }' "$calls"; }
  local info pages tags views
  info=$(count /x/web-interface/view/detail)
  tags=$(count /x/web-interface/view/detail/tag)
  info=$((info - tags))
  views=$(awk '$1 == "calls" && $2 == "/x/web-interface/view" { n += $3 } END { print n + 0 }' "$calls")
  pages=$(count /x/v3/fav/resource/list)
  # Rows in order: the generated videos' numbers rise through the folder, and
  # a row's first line is written when it is listed.
  local numbers="$work/numbers-$mode" rows in_order
  awk 'match($0, /"type":"row","row":[0-9]+/) {
         row = substr($0, RSTART + 19, RLENGTH - 19)
         if (row in seen) next
         seen[row] = 1
         if (match($0, /"title":"[^"0-9]*[0-9]+"/))
           print row, substr($0, RSTART + 9, RLENGTH - 10)
       }' "$work/add-$mode.json" | sort -n -k1,1 | sed 's/^[0-9]* [^0-9]*//' >"$numbers"
  rows=$(wc -l <"$numbers")
  in_order=$(sort -c -n "$numbers" 2>/dev/null && echo yes || echo no)
  local wall videos=1000
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
  printf '%-8s wall %6.2f s  rows %d in order: %s  info calls %d (%.3f a video)  view %d  tag %d  list pages %d\n' \
    "$mode" "$wall" "$rows" "$in_order" "$info" "$(awk -v a="$info" -v b="$videos" 'BEGIN { print a / b }')" "$views" "$tags" "$pages"
  if [[ $mode == default ]]; then
    local rate=5  # calls of a kind a second at the default call_spacing_ms of 200
    printf '         ideal at %d info calls a second: %.1f s; wall / ideal %.3f\n' \
      "$rate" "$(awk -v a="$info" -v r="$rate" 'BEGIN { print a / r }')" \
      "$(awk -v w="$wall" -v a="$info" -v r="$rate" 'BEGIN { print w / (a / r) }')"
  fi
}

for mode in $modes; do run_mode "$mode"; done
