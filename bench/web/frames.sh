#!/usr/bin/env bash
# A round's frames in headless Chromium (software GL: SwiftShader) against the frame
# benchmark's reference scene built for the browser (bench/web/ref_scene.c, same libraries and
# settings): main-thread time per frame and the frames' spacing, medians of interleaved runs;
# the tab's peak memory; the download size of each flavour.
# Usage: bench/web/frames.sh [WEB_BUILD (default build-web, made by scripts/build-web.sh)] [RUNS (default 3)] [SECONDS (default 10)]
set -euo pipefail
cd "$(dirname "$0")/../.."
web=$(realpath "${1:-build-web}")
runs=${2:-3}
seconds=${3:-10}
export NODE_PATH=/usr/share/nodejs
prefix=$web/deps/prefix
mkdir -p "$web/bench"
emcc -O2 -pthread -sUSE_SDL=0 -I"$prefix/include/SDL2" bench/web/ref_scene.c "$prefix/lib/libSDL2.a" -o "$web/bench/ref_scene.js" \
  -sPTHREAD_POOL_SIZE=6 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sMAXIMUM_MEMORY=2147483648 \
  -sMIN_WEBGL_VERSION=1 -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@app/web/library_funcs.json \
  "-sEXPORTED_FUNCTIONS=['_main','_ref_stats']" "-sEXPORTED_RUNTIME_METHODS=['ccall']" 2>/dev/null
cp bench/web/ref_scene.html "$web/bench/"
work=$(mktemp -d)
"$web/host-tools/server/pounceo-server" --port 0 --data "$work/d.sqlite" --web "$web" >"$work/log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$work" "$web/bench/round.txt"' EXIT
sleep 1
url=$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' "$work/log")
printf 'pref firstTourCompleted int 1\npref gdpr_consent int 1\npref firstOpenComplete int 1\nload Scene1\nwait 1000000f\n' \
  >"$web/bench/round.txt"
gz() { cat "$@" | gzip -9 | wc -c; }
echo "download (gzip -9): with threads $(($(gz "$web"/pounceo.{wasm,js,worker.js,data,data.js}) / 1024)) KiB" \
  "(wasm $(($(gz "$web/pounceo.wasm") / 1024)), js $(($(gz "$web"/pounceo.{js,worker.js} "$web/index.html") / 1024))," \
  "data $(($(gz "$web"/pounceo.{data,data.js}) / 1024))), without threads $(($(gz "$web"/pounceo-st.{wasm,js} "$web"/pounceo.{data,data.js}) / 1024)) KiB"
/usr/bin/python3 bench/web/frames.py "$url" "$runs" "$seconds"
