# shellcheck shell=bash
# Sourced by the bench scripts: the sample service started in the background
# and a library home of its own for the program under test.

# start_sample_service LOG SERVICE [OPTION...]: starts SERVICE with --port 0 and
# the options, waits for its "PORT n" line in LOG, and sets service_pid and
# origin. Exits the script when the service does not start.
start_sample_service() {
  local log=$1 program=$2
  shift 2
  "$program" --port 0 "$@" >"$log" 2>&1 &
  service_pid=$!
  local port=""
  for _ in $(seq 200); do
    port=$(sed -n 's/^PORT \([0-9][0-9]*\)$/\1/p' "$log" | head -n 1)
    [[ -n $port ]] && break
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $port ]] || { echo "the sample service did not start:" >&2; cat "$log" >&2; exit 1; }
  # shellcheck disable=SC2034 # read by the sourcing script
  origin="http://127.0.0.1:$port"
}

# write_settings HOME LINE...: the settings file of HOME (配置/Pelmora配置.ini,
# GB18030, CRLF) holding the given lines.
write_settings() {
  local home=$1
  shift
  mkdir -p "$home/配置"
  chmod 700 "$home/配置"
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t GB18030 >"$home/配置/Pelmora配置.ini"
}

# export_hosts ORIGIN: every service host of the program pointed at ORIGIN.
export_hosts() {
  export PELMORA_API_HOST=$1 PELMORA_SPACE_HOST=$1 PELMORA_VIDEO_PAGE_HOST=$1 PELMORA_COMMENT_HOST=$1 PELMORA_LOGIN_HOST=$1
}
