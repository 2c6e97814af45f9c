#!/usr/bin/env bash
# Times pelmora-fetch against `curl -o` on a 1 GiB file served by a private
# nginx on 127.0.0.1, several rounds each, and prints the ratios of wall time
# and CPU time (user + system of the client). Everything lives in a temp folder
# that is removed at the end, nginx included (stopped by its own pid file).
#
# usage: bench/fetch_vs_curl.sh [PELMORA_FETCH] [ROUNDS]
# As root, nginx and the timed clients run at a raised priority (nice -15) so
# that other work on the machine disturbs the figures less.
set -euo pipefail
cd "$(dirname "$0")/.."

fetch=${1:-build/release/tools/pelmora-fetch}
rounds=${2:-5}
size=${BENCH_SIZE:-1G}
[[ -x $fetch ]] || { echo "no $fetch: build the release tree first (scripts/setup)" >&2; exit 1; }

if ! command -v nginx >/dev/null && [[ ! -x /usr/sbin/nginx ]]; then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nginx-light >/dev/null \
    || DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nginx >/dev/null
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
prio=()
[[ $(id -u) -eq 0 ]] && prio=(nice -n -15)

work=$(mktemp -d /tmp/pelmora-bench.XXXXXX)
cleanup() {
  if [[ -s $work/nginx.pid ]]; then
    kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    for _ in $(seq 50); do [[ -e $work/nginx.pid ]] || break; sleep 0.1; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/www" "$work/temp"
chmod 755 "$work" "$work/www"  # nginx workers run as an unprivileged user
fallocate -l "$size" "$work/www/video.mp4" 2>/dev/null \
  || dd if=/dev/zero of="$work/www/video.mp4" bs=1M count=1024 status=none
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
"${prio[@]}" "$nginx_bin" -e "$work/error.log" -p "$work" -c "$work/nginx.conf"
for _ in $(seq 50); do [[ -s $work/nginx.pid ]] && break; sleep 0.1; done

url="http://127.0.0.1:$port/video.mp4"
out="$work/out.mp4"
curl -s -o /dev/null "$url"  # warms the page cache

# One timed run: appends "wall cpu" to $2.
timed() {
  local log=$1
  shift
  rm -f "$out"
  sync
  "${prio[@]}" /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >/dev/null
  cmp -s -n 4096 "$out" "$work/www/video.mp4" || { echo "bad output from $1" >&2; exit 1; }
  [[ $(stat -c %s "$out") == $(stat -c %s "$work/www/video.mp4") ]] || { echo "short output from $1" >&2; exit 1; }
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time.txt" >>"$log"
}

for i in $(seq "$rounds"); do
  timed "$work/curl.txt" curl -s -o "$out" "$url"
  timed "$work/fetch.txt" "$fetch" "$url" "$out"
  echo "round $i: curl $(tail -1 "$work/curl.txt")  pelmora-fetch $(tail -1 "$work/fetch.txt")  (wall s, cpu s)"
done
rm -f "$out"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
cw=$(cut -d' ' -f1 "$work/curl.txt" | median)
cc=$(cut -d' ' -f2 "$work/curl.txt" | median)
fw=$(cut -d' ' -f1 "$work/fetch.txt" | median)
fc=$(cut -d' ' -f2 "$work/fetch.txt" | median)
echo "median of $rounds: curl wall $cw s cpu $cc s; pelmora-fetch wall $fw s cpu $fc s"
awk -v cw="$cw" -v cc="$cc" -v fw="$fw" -v fc="$fc" \
  'BEGIN { printf "ratio pelmora-fetch/curl: wall %.2f (target <= 0.75), cpu %.2f (target <= 1.00)\n", fw / cw, fc / cc }'
