#!/usr/bin/env bash
# Start-up and memory in a window (Xvfb), beside bare SDL2 programs in the same run:
#  - exec to the first complete menu frame (every image of the first screen drawn), against a
#    bare SDL2 window's first present (bench/ref_scene --first), runs interleaved, medians; on one
#    core, then on four (CORE to CORE+3), as a phone's cores decode while the renderer is made;
#  - peak memory (max RSS) of a 30-second windowed round with the simulated cat, against the
#    reference scene (bench/ref_scene.c) drawing for 30 seconds;
#  - headless exec to the first frame, against a bare SDL2 software renderer (bench/bare_sdl).
# Usage: bench/startup.sh [BUILD_DIR (Release, default build-rel)] [RUNS (default 15)] [CORE (default 3)]
# (peak memory and the headless figures run on CORE alone)
set -euo pipefail
build=$(realpath "${1:-build-rel}")
runs=${2:-15}
core=${3:-3}
command -v Xvfb >/dev/null || {
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends xvfb xauth
}
data=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$data/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$data"' EXIT
export DISPLAY=$display SDL_AUDIODRIVER=dummy
sleep 1
# No server: the menu's network requests fail fast and change nothing drawn at start.
printf '{"competitionBaseUrl": "http://127.0.0.1:9", "catalogueBaseUrl": "http://127.0.0.1:9"}\n' >"$data/menu.json"
printf '{"firstScene": "Scene1", "competitionBaseUrl": "http://127.0.0.1:9", "catalogueBaseUrl": "http://127.0.0.1:9"}\n' >"$data/round.json"
printf 'pref firstTourCompleted int 1\npref gdpr_consent int 1\npref firstOpenComplete int 1\nwait 2f\nquit\n' >"$data/prepare.txt"
printf 'wait 30f\nquit\n' >"$data/menu.txt"
printf 'wait 30s\nquit\n' >"$data/round.txt"
printf 'wait 1f\nquit\n' >"$data/first.txt"
"$build/app/pounceo" --headless --data-dir "$data/d" --settings "$data/menu.json" --script "$data/prepare.txt" >/dev/null 2>&1

now_ms() { echo $(($(date +%s%N) / 1000)) | awk '{printf "%.3f", $1/1000}'; }
median() { sort -n | awk '{a[NR]=$1} END {printf "%.1f", (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
startup() {  # CORES LABEL
  : >"$data/bare" ; : >"$data/game"
  for _ in $(seq "$runs"); do
    # Each program starts on a settled display: the X server is still tearing down the window
    # that just closed for a few milliseconds, which otherwise the next program pays for.
    sleep 0.3
    t0=$(now_ms)
    at=$(taskset -c "$1" "$build/bench/ref_scene" --first | sed -n 's/^first present at //p')
    awk -v a="$at" -v b="$t0" 'BEGIN {printf "%.1f\n", a - b}' >>"$data/bare"
    sleep 0.3
    t0=$(now_ms)
    at=$(taskset -c "$1" "$build/app/pounceo" --data-dir "$data/d" --settings "$data/menu.json" --script "$data/menu.txt" 2>&1 |
         sed -n 's/.*First complete frame after .* (wall clock \([0-9.]*\) ms).*/\1/p')
    awk -v a="$at" -v b="$t0" 'BEGIN {printf "%.1f\n", a - b}' >>"$data/game"
  done
  bare=$(median <"$data/bare")
  game=$(median <"$data/game")
  echo "window, $2, exec to first frame, median of $runs interleaved: bare SDL2 window (first present) $bare ms," \
    "pounceo (first complete menu frame) $game ms, ratio $(awk -v a="$game" -v b="$bare" 'BEGIN {printf "%.2f", a / b}')"
}
startup "$core" "one core"
startup "$core-$((core + 3))" "four cores"

/usr/bin/time -o "$data/peak" -f '%M' taskset -c "$core" "$build/app/pounceo" --data-dir "$data/d" --settings "$data/round.json" \
  --script "$data/round.txt" --autoplay >/dev/null 2>&1
/usr/bin/time -o "$data/ref_peak" -f '%M' taskset -c "$core" "$build/bench/ref_scene" 1800 "$data/ref.jsonl" >/dev/null 2>&1
/usr/bin/time -o "$data/bare_peak" -f '%M' taskset -c "$core" "$build/bench/ref_scene" --first >/dev/null 2>&1
peak=$(tail -n1 "$data/peak"); ref_peak=$(tail -n1 "$data/ref_peak"); bare_peak=$(tail -n1 "$data/bare_peak")
echo "window, peak memory (max RSS): bare SDL2 window $((bare_peak / 1024)) MB, reference scene 30 s $((ref_peak / 1024)) MB," \
  "pounceo 30 s round $((peak / 1024)) MB, ratio to the reference $(awk -v a="$peak" -v b="$ref_peak" 'BEGIN {printf "%.2f", a / b}')"

measure() {  # the median wall time in ms of a command
  local times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$((runs / 2 + 1))p" | awk '{printf "%.1f", $1/1000}'
}
hbare=$(measure "$build/bench/bare_sdl")
hgame=$(measure "$build/app/pounceo" --headless --data-dir "$data/d" --settings "$data/round.json" --script "$data/first.txt")
echo "headless, exec to first frame, median of $runs: bare SDL2 $hbare ms, pounceo $hgame ms"
