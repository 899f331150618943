#!/usr/bin/env bash
# Floods against the competition server with its default limits, on SQLite and on PostgreSQL:
# CLIENTS connections (64) register new players as fast as they are answered for SECONDS (20),
# with how many were registered and refused and how much the store grew; then IDLE (5000)
# connections from 127.0.0.2 that send nothing and reconnect as soon as they are closed, while
# 200 normal requests from 127.0.0.1 measure what clients meet. Figures for notes, not a test.
#   bench/server_flood.sh [BUILD_DIR]     (a Release build with server_load and pounceo-server)
# CLIENTS, IDLE, SECONDS_RUN, CORES ("0-5"), STORES ("sqlite postgresql"), SERVER_ARGS (extra options).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
clients=${CLIENTS:-64}
idle=${IDLE:-5000}
seconds=${SECONDS_RUN:-20}
cores=${CORES:-0-5}
stores=${STORES:-sqlite postgresql}
source bench/lib/server.sh
bench_begin flood
ulimit -n $((idle + 1024)) 2>/dev/null || true

for store in $stores; do
  if [ "$store" = postgresql ]; then
    bench_postgres
    size() { "$pg_bin/psql" -qtA "$database" -c "SELECT pg_database_size('postgres') / 1024"; }
    players() { "$pg_bin/psql" -qtA "$database" -c "SELECT count(*) FROM players"; }
  else
    database=$work/flood.sqlite
    size() { du -sk "$work" --exclude=pg | cut -f1; }
    players() { sqlite3 "$database" "SELECT count(*) FROM players"; }
  fi
  # shellcheck disable=SC2086
  bench_server "$cores" "$work/$store.out" "$work/$store.err" 50 --database "$database" ${SERVER_ARGS:-}
  before=$(size)
  echo "== $store"
  taskset -c "$cores" "$load" flood --port "$port" --clients "$clients" --seconds "$seconds" || true
  sleep 1
  echo "players stored: $(players); store grew by $(( $(size) - before )) KB"
  grep -m 2 refused "$work/$store.err" || true
  # IDLE connections from another address that reconnect as soon as they are closed, while
  # normal clients (fresh connections from 127.0.0.1) ask for the top scores.
  cat >"$work/idle.py" <<'EOF2'

import selectors, socket, sys, time
port, n, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
sel = selectors.DefaultSelector()
opened = closed = 0
def connect():
    global opened
    s = socket.socket()
    s.bind(("127.0.0.2", 0))
    s.setblocking(False)
    s.connect_ex(("127.0.0.1", port))
    sel.register(s, selectors.EVENT_READ)
    opened += 1
for _ in range(n):
    connect()
end = time.time() + seconds
while time.time() < end:
    for key, _ in sel.select(0.1):
        try:
            data = key.fileobj.recv(4096)
        except OSError:
            data = b""
        sel.unregister(key.fileobj)
        key.fileobj.close()
        closed += 1
        connect()
print(f"{n} idle connections from 127.0.0.2 reconnecting: {opened} opened, {closed} closed by the server"
      f" in {seconds:.0f} s, {len(sel.get_map())} open at the end")
EOF2
  python3 - "$port" "$idle" "$((seconds + 5))" >"$work/idle.out" <"$work/idle.py" &
  idler=$!
  sleep 3
  taskset -c "$cores" "$load" slow --port "$port" --held 0 --requests 200 || true
  wait "$idler" || true
  cat "$work/idle.out"
  # Both at once, each from an address of its own, while the normal clients ask again.
  echo "-- both floods at once"
  python3 - "$port" "$idle" "$((seconds + 5))" >"$work/idle.out" <"$work/idle.py" &
  idler=$!
  taskset -c "$cores" "$load" flood --port "$port" --clients "$clients" --seconds "$((seconds + 5))" --from 127.0.0.3 \
    >"$work/flood.out" &
  flooder=$!
  sleep 3
  taskset -c "$cores" "$load" slow --port "$port" --held 0 --requests 200 | tail -n 1 || true
  wait "$idler" "$flooder" || true
  cat "$work/flood.out" "$work/idle.out"
  echo "players stored: $(players); store grew by $(( $(size) - before )) KB since the start"
  kill "${pids[-1]}"
  wait "${pids[-1]}" 2>/dev/null || true
done
