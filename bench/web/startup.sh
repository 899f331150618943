#!/usr/bin/env bash
# Start-up in headless Chromium: from navigation to the game's first complete frame (its
# tap-to-start screen tapped as soon as it shows), against a bare SDL2 program built the same
# way (bench/web/bare.c: same libraries, threads and memory settings), fresh profile each run,
# runs interleaved, medians; with the download size of each.
# Usage: bench/web/startup.sh [WEB_BUILD (default build-web, made by scripts/build-web.sh)] [RUNS (default 7)]
set -euo pipefail
cd "$(dirname "$0")/../.."
web=$(realpath "${1:-build-web}")
runs=${2:-7}
export NODE_PATH=/usr/share/nodejs
prefix=$web/deps/prefix
mkdir -p "$web/bench"
emcc -O2 -pthread -sUSE_SDL=0 -I"$prefix/include/SDL2" bench/web/bare.c "$prefix/lib/libSDL2.a" -o "$web/bench/bare.js" \
  -sPTHREAD_POOL_SIZE=6 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sMAXIMUM_MEMORY=2147483648 \
  -sMIN_WEBGL_VERSION=1 -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@app/web/library_funcs.json 2>/dev/null
cp bench/web/bare.html "$web/bench/"
work=$(mktemp -d)
"$web/host-tools/server/pounceo-server" --port 0 --data "$work/d.sqlite" --web "$web" >"$work/log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1
url=$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' "$work/log")
gz() { cat "$@" | gzip -9 | wc -c; }
echo "download (gzip -9): game $(($(gz "$web"/pounceo.{wasm,js,worker.js,data,data.js}) / 1024)) KiB," \
  "bare $(($(gz "$web"/bench/bare.{wasm,js,worker.js}) / 1024)) KiB"
/usr/bin/python3 bench/web/startup.py "$url" "$runs"
