#!/usr/bin/env bash
# The competition server under load, on SQLite and on PostgreSQL side by side: seeds PLAYERS
# scored players into each store, then for each runs the mixed load (CLIENTS clients for
# SECONDS), the slow-client checks (idle, then trickling headers) and the own-rank reads.
# Figures for notes, not a test.
#   bench/server_load.sh [BUILD_DIR]     (a Release build with server_load and pounceo-devserver)
# PLAYERS (1000000), CLIENTS (200), SECONDS (60), CORES (the CPUs to run on, "0-5"),
# THREADS (server event loops, 4), WORKERS (request handlers, 32), STORES ("sqlite postgresql").
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
players=${PLAYERS:-1000000}
clients=${CLIENTS:-200}
seconds=${SECONDS_RUN:-${SECONDS_LOAD:-60}}
cores=${CORES:-0-5}
threads=${THREADS:-4}
workers=${WORKERS:-32}
stores=${STORES:-sqlite postgresql}
load=$build/bench/server_load
server=$build/tools/pounceo-devserver/pounceo-devserver
work=$(mktemp -d /tmp/pounceo-load.XXXXXX)
pids=()
pg_as=()
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -d "$work/pg" ]; then "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

for store in $stores; do
  if [ "$store" = postgresql ]; then
    [ "$(id -u)" -eq 0 ] && { chown postgres: "$work"; pg_as=(runuser -u postgres --); }
    pg_port=$(free_port)
    "${pg_as[@]}" "$pg_bin/initdb" -D "$work/pg" -U pounceo -A trust -E UTF8 >/dev/null
    "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w -o \
      "-p $pg_port -k $work -c listen_addresses=127.0.0.1 -c shared_buffers=512MB -c max_connections=100" start >/dev/null
    database="postgresql://pounceo@127.0.0.1:$pg_port/postgres"
  else
    database=$work/load.sqlite
  fi
  echo "== $store: $players players"
  taskset -c "$cores" "$load" seed --database "$database" --players "$players"
  port=$(free_port)
  # Every client runs on 127.0.0.1: the per-address limits would take them for one flooder.
  taskset -c "$cores" "$server" --port "$port" --database "$database" --threads "$threads" --workers "$workers" \
    --no-address-limits >"$work/$store.out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do grep -q listening "$work/$store.out" 2>/dev/null && break; sleep 0.1; done
  taskset -c "$cores" "$load" load --port "$port" --players "$players" --clients "$clients" --seconds "$seconds" || true
  taskset -c "$cores" "$load" slow --port "$port" --held 1000 --requests 200 || true
  taskset -c "$cores" "$load" slow --port "$port" --held 1000 --requests 200 --drip 1 || true
  taskset -c "$cores" "$load" rank --database "$database" --players "$players" --reads 2000 || true
  kill "${pids[-1]}"
  wait "${pids[-1]}" 2>/dev/null || true
done
