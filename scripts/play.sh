#!/usr/bin/env bash
# The play command: installs what is missing, builds, starts the reference server on a free
# port, and opens the game pointed at it. The server stops when the game exits.
# `--settings FILE` among the arguments is merged over play.sh's own settings (the file's keys
# win). POUNCEO_NO_BUILD=1 uses the build folder as it is (installs and builds nothing).
# With --web first: builds the browser version (scripts/build-web.sh), serves it beside the
# competition and the catalogue, and opens it in the browser; further arguments go to the
# server (--listen 0.0.0.0 lets a phone on the same network reach it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${POUNCEO_BUILD:-build}
web=""
if [ "${1:-}" = "--web" ]; then
  web=${POUNCEO_WEB_BUILD:-build-web}
  shift
fi
if [ -z "${POUNCEO_NO_BUILD:-}" ]; then
  scripts/install-deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOUNCEO_TESTS=OFF -DPOUNCEO_BENCH=OFF >/dev/null
  if [ -n "$web" ]; then
    POUNCEO_WEB_BUILD=$web scripts/build-web.sh
    cmake --build "$build" --parallel "$(nproc)" --target pounceo-server demo-content
  else
    cmake --build "$build" --parallel "$(nproc)" --target pounceo pounceo-server
  fi
fi
data=${POUNCEO_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/pounceo}
mkdir -p "$data"
settings="$data/play-settings.json"
server_log="$data/devserver.log"

# The owner's settings file, taken out of the arguments to be merged below.
user_settings=""
args=()
while (($#)); do
  case $1 in
    --settings) [ $# -ge 2 ] || { echo "play.sh: --settings needs a file" >&2; exit 2; }; user_settings=$2; shift 2 ;;
    --settings=*) user_settings=${1#--settings=}; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

content_args=()
[ -f "$build/demo-content/catalogue.json" ] && content_args=(--content "$build/demo-content")
web_args=()
[ -n "$web" ] && web_args=(--web "$web" "${args[@]}")
# Made here, not by the background server's redirection, so the wait below never reads a file
# that does not exist yet (sed would fail and end this script).
: >"$server_log"
"$build/server/pounceo-server" --port "${POUNCEO_PORT:-0}" --data "$data/devserver.sqlite" \
  "${content_args[@]}" "${web_args[@]}" >"$server_log" 2>&1 &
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
if [ -n "$web" ]; then
  echo "The game: $url/play/ (Ctrl-C stops the server)"
  for opener in xdg-open chromium; do
    if command -v "$opener" >/dev/null && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      "$opener" "$url/play/" >/dev/null 2>&1 &
      break
    fi
  done
  wait $server
  exit
fi
printf '{"competitionBaseUrl": "%s", "catalogueBaseUrl": "%s"}\n' "$url" "$url" >"$settings"
if [ -n "$user_settings" ]; then
  # A file that is not a JSON object goes to the game as it is, which names the problem.
  if ! python3 - "$settings" "$user_settings" <<'PY'
import json, sys
base = json.load(open(sys.argv[1], encoding="utf-8"))
try:
    own = json.load(open(sys.argv[2], encoding="utf-8"))
except (OSError, ValueError):
    sys.exit(1)
if not isinstance(own, dict):
    sys.exit(1)
base.update(own)
json.dump(base, open(sys.argv[1], "w", encoding="utf-8"), ensure_ascii=False)
PY
  then
    settings=$user_settings
  fi
fi
"$build/app/pounceo" --data-dir "$data" --settings "$settings" "${args[@]}"
