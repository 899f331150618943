#!/usr/bin/env bash
# The browser build's tests: builds it (scripts/build-web.sh), builds the reference server and
# the desktop program for this machine, serves the page with pounceo-server --web, and
# drives it in headless Chromium over its DevTools protocol (tests/web).
#   POUNCEO_WEB_BUILD   the browser build folder (default build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
web=${POUNCEO_WEB_BUILD:-build-web}
jobs=${POUNCEO_WEB_JOBS:-4}
start=$(date +%s)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
missing=()
for p in chromium python3-websocket python3-numpy; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

POUNCEO_WEB_BUILD=$web scripts/build-web.sh
built=$(date +%s)
host=$web/host-tools
cmake --build "$host" --parallel "$jobs" --target pounceo pounceo-server demo-content

work=$(mktemp -d)
log=$work/devserver.log
: >"$log"  # before the server starts, so the wait below never reads a missing file
"$host/server/pounceo-server" --port 0 --data "$work/devserver.sqlite" --web "$web" >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -rf "$work" "$web/test-scripts"' EXIT
url=""
for _ in $(seq 200); do
  url=$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' "$log" | head -n1)
  [ -n "$url" ] && break
  kill -0 $server 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.05
done
[ -n "$url" ] || { echo "test-web: the server did not report its port" >&2; exit 1; }
# Debian's python has the websocket client and numpy the driver uses.
status=0
/usr/bin/python3 tests/web/test_web.py "$url" "$web" "$host/app/pounceo" "$host/server/pounceo-server" "$host/demo-content" || status=$?
echo "test-web: build $((built - start)) s, tests $(($(date +%s) - built)) s"
exit $status
