#!/usr/bin/env bash
# The catalogue through a caching proxy (nginx, on a free port with its own configuration and
# folders), in front of the reference server and of its CMS mode: the first start of the game
# gets the document whole and lists the weekly games; the second start asks with the tag it
# kept, gets 304 without a body for every document request, and lists the same games.
# Usage: catalogue_proxy.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD=${1:?build dir}
GAME="$BUILD/app/pounceo"
SERVER="$BUILD/server/pounceo-server"
CONTENT="$BUILD/demo-content"
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
source "$(dirname "$0")/lib/server.sh"
e2e_begin
NGINX_PID=""

stop_both() {
  [[ -n "$NGINX_PID" ]] && { kill "$NGINX_PID" 2>/dev/null || true; wait "$NGINX_PID" 2>/dev/null || true; }
  NGINX_PID=""
  stop_server
}
trap 'stop_both; e2e_cleanup' EXIT

[[ -x "$GAME" && -x "$SERVER" ]] || fail "missing $GAME or $SERVER"
[[ -x "$NGINX" ]] || fail "missing nginx (scripts/install-deps.sh installs nginx-light)"
[[ -f "$CONTENT/catalogue.json" ]] || fail "missing $CONTENT (target demo-content)"

start_proxy() {  # upstream-base folder
  local dir=$2 port
  port=$(free_port)
  mkdir -p "$dir/cache" "$dir/temp"
  {
    # Run as root, nginx would hand its workers to "nobody", who cannot enter this folder.
    [[ "$(id -u)" -eq 0 ]] && echo "user root;"
    cat <<CONF
daemon off;
master_process off;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
  log_format catalogue '\$request_uri \$status \$body_bytes_sent \$upstream_cache_status';
  access_log $dir/access.log catalogue;
  client_body_temp_path $dir/temp/body;
  proxy_temp_path $dir/temp/proxy;
  fastcgi_temp_path $dir/temp/fastcgi;
  uwsgi_temp_path $dir/temp/uwsgi;
  scgi_temp_path $dir/temp/scgi;
  proxy_cache_path $dir/cache keys_zone=catalogue:1m;
  server {
    listen 127.0.0.1:$port;
    location / {
      proxy_pass $1;
      proxy_http_version 1.1;
      proxy_cache catalogue;
      proxy_cache_revalidate on;
    }
  }
}
CONF
  } >"$dir/nginx.conf"
  "$NGINX" -e "$dir/error.log" -p "$dir" -c "$dir/nginx.conf" >"$dir/nginx.out" 2>&1 &
  NGINX_PID=$!
  PROXY="http://127.0.0.1:$port"
  for _ in $(seq 1 $((50 * ${POUNCEO_TEST_SLOWDOWN:-1}))); do
    curl -s -o /dev/null "$PROXY/api/none" && return 0
    kill -0 "$NGINX_PID" 2>/dev/null || fail "nginx exited: $(cat "$dir/nginx.out")"
    sleep 0.1
  done
  fail "nginx did not answer"
}

for mode in plain cms; do
  dir="$WORK/$mode"
  mkdir -p "$dir/data"
  args=()
  [[ $mode == cms ]] && args=(--cms)
  start_server "$dir/server.log" --data "$dir/server.sqlite" --content "$CONTENT" "${args[@]}"
  start_proxy "$BASE" "$dir"
  printf '{"catalogueBaseUrl": "%s", "language": "English"}\n' "$PROXY" >"$dir/settings.json"
  cat >"$dir/find.txt" <<SCRIPT
pref firstTourCompleted int 1
pref firstOpenComplete int 1
wait 20f
dump $dir/menu.json
quit
SCRIPT
  "$GAME" --headless --data-dir "$dir/data" --settings "$dir/settings.json" --script "$dir/find.txt" >"$dir/find.log" 2>&1 ||
    fail "$mode: the first menu run failed"
  tab=$(python3 -c 'import json, sys; print(next(o["path"] for o in json.load(open(sys.argv[1]))["objects"] if o["path"].endswith("/Tabs/Weekly")))' "$dir/menu.json")
  : >"$dir/access.log"
  for start in 1 2; do
    cat >"$dir/weekly.txt" <<SCRIPT
click $tab
sleep $((3 * ${POUNCEO_TEST_SLOWDOWN:-1}))
dump $dir/weekly$start.json
quit
SCRIPT
    "$GAME" --headless --data-dir "$dir/data" --settings "$dir/settings.json" --script "$dir/weekly.txt" \
      >"$dir/game$start.log" 2>&1 || fail "$mode: start $start failed"
    for title in Beetle Goldfish Sparrow; do
      grep -q "\"text\": *\"$title\"" "$dir/weekly$start.json" || fail "$mode: start $start lists no $title"
    done
    grep '^/api/Pounceo' "$dir/access.log" >"$dir/documents$start.txt" || fail "$mode: start $start asked for no document"
    : >"$dir/access.log"
  done
  # uri status bytes cache-status
  awk '$2 != 200 || $3 == 0 { bad = 1 } END { exit bad }' "$dir/documents1.txt" ||
    fail "$mode: the first start did not get the document whole: $(cat "$dir/documents1.txt")"
  awk '$2 != 304 || $3 != 0 { bad = 1 } END { exit bad }' "$dir/documents2.txt" ||
    fail "$mode: the second start fetched a body: $(cat "$dir/documents2.txt")"
  grep -q "Catalogue reply unchanged (304)" "$dir/data/pounceo.log" || fail "$mode: the game did not log the kept reply"
  stop_both
done
echo "catalogue_proxy: ok"
