#!/usr/bin/env bash
# The play command: installs what is missing, builds, starts the reference server on a free
# port, and opens the game pointed at it. The server stops when the game exits.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${POUNCEO_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOUNCEO_TESTS=OFF -DPOUNCEO_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target pounceo pounceo-devserver
data=${POUNCEO_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/pounceo}
mkdir -p "$data"
settings="$data/play-settings.json"
server_log="$data/devserver.log"
content_args=()
[ -f "$build/demo-content/catalogue.json" ] && content_args=(--content "$build/demo-content")
"$build/tools/pounceo-devserver/pounceo-devserver" --port 0 --data "$data/devserver.sqlite" "${content_args[@]}" >"$server_log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT
url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' "$server_log" | head -n1)
  [ -n "$url" ] && break
  kill -0 $server 2>/dev/null || { cat "$server_log"; echo "The reference server did not start" >&2; exit 1; }
  sleep 0.05
done
[ -n "$url" ] || { echo "The reference server did not report its port" >&2; exit 1; }
printf '{"competitionBaseUrl": "%s", "catalogueBaseUrl": "%s"}\n' "$url" "$url" >"$settings"
"$build/app/pounceo" --data-dir "$data" --settings "$settings" "$@"
