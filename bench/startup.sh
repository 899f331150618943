#!/usr/bin/env bash
# Start-up time (exec to the first presented frame, headless) of pounceo beside a bare SDL2
# program, and the peak memory of a 30-second round. Usage: bench/startup.sh BUILD_DIR
set -euo pipefail
build=${1:-build-rel}
here=$(cd "$(dirname "$0")" && pwd)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
printf 'wait 1f\nquit\n' >"$data/first.txt"
printf 'wait 1800f\nquit\n' >"$data/round.txt"
printf '{"firstScene": "Scene1"}\n' >"$data/settings.json"
runs=20
measure() {  # prints the median wall time in ms of the command
  local times=()
  for _ in $(seq $runs); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$((runs / 2))p" | awk '{printf "%.1f", $1/1000}'
}
bare=$(measure "$build/bench/bare_sdl")
game=$(measure "$build/app/pounceo" --headless --data-dir "$data/d" --settings "$data/settings.json" --script "$data/first.txt")
echo "exec to first frame, median of $runs: bare SDL2 ${bare} ms, pounceo ${game} ms"
/usr/bin/time -o "$data/peak" -f '%M' "$build/app/pounceo" --headless --data-dir "$data/d" --settings "$data/settings.json" --script "$data/round.txt" >/dev/null 2>&1
/usr/bin/time -o "$data/bare_peak" -f '%M' "$build/bench/bare_sdl" >/dev/null 2>&1
peak=$(tail -n1 "$data/peak")
bare_peak=$(tail -n1 "$data/bare_peak")
echo "peak memory (max RSS): bare SDL2 $((bare_peak / 1024)) MB, pounceo 30 s round $((peak / 1024)) MB"
