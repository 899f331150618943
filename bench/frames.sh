#!/usr/bin/env bash
# Drawn frames in a window: every screen of bench/screens.sh through pounceo's window backend
# under Xvfb, pinned to one core, each run beside the reference scene (bench/ref_scene.c) in the
# same display, interleaved. Prints CPU and draw calls per frame, frame times and the heap
# allocations of the main thread during the measured frames, by library. "max/med" is the slowest
# frame over the median one: on arrive2000 (the weekly list opened as its 2,000-entry catalogue
# and thumbnails arrive) it tells whether the arrival hitches.
# Every screen draws every frame ("drawUnchangedFrames"), so the figures are what drawing it
# costs; "menu-still" is the menu as the game runs it, leaving frames that would show what
# already shows undrawn ("still" counts them).
# Usage: bench/frames.sh [BUILD_DIR (Release, default build-rel)] [FRAMES (default 300)] [CORE (default 3)]
# FRAMES_JSONL=FILE keeps the raw lines (with the five slowest frames of each screen); REPEAT=N
# runs the list N times; SCREENS_TO_RUN="a b" runs only those screens.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=$(realpath "${1:-build-rel}")
FRAMES=${2:-300}
CORE=${3:-3}
command -v Xvfb >/dev/null || {
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends xvfb xauth
}
WORK=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
xvfb=$!
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  [ -n "${FRAMES_JSONL:-}" ] && [ -f "$WORK/results.jsonl" ] && cp "$WORK/results.jsonl" "$FRAMES_JSONL"
  rm -rf "$WORK"
}
trap cleanup EXIT
export DISPLAY=$display SDL_AUDIODRIVER=dummy
sleep 1
source "$here/screens.sh"
RESULTS=$WORK/results.jsonl
screen_action() { echo "measure $FRAMES $RESULTS $1"; }
setup_content
prepare_script

start_screen_server() {
  : >"$WORK/server.log"
  "$BUILD/server/pounceo-server" --port 0 $(screen_server_args "$1") >"$WORK/server.log" 2>&1 &
  server=$!
  base=""
  for _ in $(seq 100); do
    base=$(sed -n 's/^listening on \(http:\/\/127\.0\.0\.1:[0-9]*\).*/\1/p' "$WORK/server.log")
    [ -n "$base" ] && break
    sleep 0.1
  done
  printf '{"competitionBaseUrl": "%s", "catalogueBaseUrl": "%s", "randomSeed": 1, "drawUnchangedFrames": true}\n' \
    "$base" "$base" >"$WORK/settings.json"
  printf '{"competitionBaseUrl": "%s", "catalogueBaseUrl": "%s", "randomSeed": 1}\n' "$base" "$base" >"$WORK/still.json"
}

# The menu's own drawing, recorded once in a window: bench/ref_menu draws the same images and
# labels with plain SDL calls beside each menu run ("reference-menu").
record_menu() {
  start_screen_server menu
  rm -rf "$WORK/data" "$WORK/menu-draws"
  mkdir -p "$WORK/data" "$WORK/menu-draws"
  "$BUILD/app/pounceo" --headless --data-dir "$WORK/data" --settings "$WORK/settings.json" --script "$WORK/prepare.txt" >/dev/null 2>&1
  printf 'wait 60f\ndrawlist %s\nwait 2f\nquit\n' "$WORK/menu-draws" >"$WORK/record.txt"
  "$BUILD/app/pounceo" --data-dir "$WORK/data" --settings "$WORK/settings.json" --script "$WORK/record.txt" \
    >"$WORK/record.log" 2>&1 || { echo "recording the menu failed:"; tail -n 5 "$WORK/record.log"; }
  kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true
  server=""
}
record_menu

for _ in $(seq "${REPEAT:-1}"); do
for s in ${SCREENS_TO_RUN:-${SCREENS[@]} menu-still}; do
  taskset -c "$CORE" "$BUILD/bench/ref_scene" "$FRAMES" "$RESULTS" "reference"
  [[ $s == menu ]] && taskset -c "$CORE" "$BUILD/bench/ref_menu" "$WORK/menu-draws" "$FRAMES" "$RESULTS" "reference-menu"
  shown=$s settings=settings.json
  [[ $s == menu-still ]] && shown=menu settings=still.json
  screen_script "$shown" 3s
  [[ $s == "$shown" ]] || sed "s/ $shown\$/ $s/" "$WORK/$shown.txt" >"$WORK/$s.txt"
  start_screen_server "$shown"
  rm -rf "$WORK/data"
  mkdir -p "$WORK/data"
  "$BUILD/app/pounceo" --headless --data-dir "$WORK/data" --settings "$WORK/settings.json" --script "$WORK/prepare.txt" >/dev/null 2>&1
  seed_screen "$shown" "$WORK/data"
  extra=()
  [[ $s == round || $s == endpanel ]] && extra=(--autoplay)
  LD_PRELOAD="$BUILD/bench/liballoc_count.so" taskset -c "$CORE" "$BUILD/app/pounceo" --data-dir "$WORK/data" \
    --settings "$WORK/$settings" --script "$WORK/$s.txt" "${extra[@]}" >"$WORK/$s.log" 2>&1 ||
    { echo "$s failed:"; tail -n 5 "$WORK/$s.log"; }
  kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true
  server=""
done
done
taskset -c "$CORE" "$BUILD/bench/ref_scene" "$FRAMES" "$RESULTS" "reference"
python3 - "$RESULTS" <<'PY'
import json, sys, statistics
rows = [json.loads(l) for l in open(sys.argv[1])]
refs = [r["cpuMsPerFrame"] for r in rows if r["label"] == "reference"]
ref = statistics.median(refs)
print("reference scene: %.2f ms CPU per frame (median of %d interleaved runs, %.2f to %.2f)" % (ref, len(refs), min(refs), max(refs)))
# On a shared machine the load drifts: each run is also set against the mean of the reference runs
# just before and after it ("x adj"); with REPEAT above 1 a screen's line gives the medians of its runs.
screens = {}
own = {}  # a screen's own reference ("reference-menu"), run just before it
for i, r in enumerate(rows):
    if r["label"].startswith("reference-"):
        own.setdefault(r["label"][len("reference-"):], []).append(r["cpuMsPerFrame"])
    if r["label"].startswith("reference"):
        continue
    near = [rows[j]["cpuMsPerFrame"] for j in (i - 1, i + 1) if 0 <= j < len(rows) and rows[j]["label"] == "reference"]
    r["adj"] = r["cpuMsPerFrame"] / statistics.mean(near) if near else float("nan")
    screens.setdefault(r["label"], []).append(r)
print("%-13s %4s %8s %7s %7s %6s %6s %7s %7s %7s  %s" % ("screen", "runs", "cpu ms", "x ref", "x adj", "draws", "still",
      "med ms", "max ms", "max/med", "main-thread allocs (last run)"))
def med(runs, f):
    return statistics.median(f(r) for r in runs)
for label, runs in screens.items():
    cpu = med(runs, lambda r: r["cpuMsPerFrame"])
    print("%-13s %4d %8.2f %7.2f %7.2f %6.0f %6.0f %7.1f %7.1f %7.2f  %s" % (
        label, len(runs), cpu, cpu / ref, med(runs, lambda r: r["adj"]), med(runs, lambda r: r["drawCallsPerFrame"]),
        med(runs, lambda r: r.get("stillFrames", 0)),
        med(runs, lambda r: r["medianFrameMs"]), med(runs, lambda r: r["maxFrameMs"]),
        med(runs, lambda r: r["maxFrameMs"] / r["medianFrameMs"]), json.dumps(runs[-1]["mainThreadAllocs"])))
for label, refs_own in own.items():
    runs = screens.get(label, [])
    if runs:
        pairs = [r["cpuMsPerFrame"] / o for r, o in zip(runs, refs_own)]
        print("%s beside its own reference (its images and labels, plain SDL calls): %.2f ms against %.2f ms, %.2fx"
              " (per run %s)" % (label, statistics.median(r["cpuMsPerFrame"] for r in runs), statistics.median(refs_own),
                                 statistics.median(pairs), ", ".join("%.2f" % p for p in pairs)))
for label, runs in screens.items():
    if label.startswith("arrive") and len(runs) > 1:
        print(label, "max/med per run:", ", ".join("%.2f" % (r["maxFrameMs"] / r["medianFrameMs"]) for r in runs))
PY
