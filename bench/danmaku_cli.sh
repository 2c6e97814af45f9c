#!/usr/bin/env bash
# Times `pelmora-cli danmaku` on a generated comment file (100 000 comments by
# default) and reports wall time, CPU time and peak resident memory of each
# run, then checks that the output equals the in-memory conversion's.
#   bench/danmaku_cli.sh [BUILD_DIR] [RUNS] [COUNT]
# BUILD_DIR defaults to build/release (configure it with -DPELMORA_BENCH=ON to
# have the generator). A reference converter can run beside it in the same
# loop: DANMAKU_REFERENCE='command with {in} and {out}'.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-5}
count=${3:-100000}
cli=$build/programs/pelmora-cli
gen=$build/tools/pelmora-danmaku-gen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PELMORA_HOME=$work/home
mkdir -p "$PELMORA_HOME"

"$gen" "$work/in.xml" --count "$count" --ass "$work/expected.ass"
echo "input: $(stat -c %s "$work/in.xml") bytes, $count comments"

measure() {  # label, command...
  local label=$1
  shift
  /usr/bin/time -f "$label wall %e s  user %U s  sys %S s  peak %M KiB" "$@" 2>&1 >/dev/null | tail -1
}
for ((i = 1; i <= runs; i++)); do
  measure pelmora-cli "$cli" danmaku "$work/in.xml" --cid 1 --bvid BV1gen -o "$work/out.ass"
  if [[ -n "${DANMAKU_REFERENCE:-}" ]]; then
    reference=${DANMAKU_REFERENCE//\{in\}/$work/in.xml}
    reference=${reference//\{out\}/$work/reference.ass}
    # shellcheck disable=SC2086
    measure reference $reference
  fi
done
cmp "$work/out.ass" "$work/expected.ass" && echo "output: identical to the in-memory conversion"
