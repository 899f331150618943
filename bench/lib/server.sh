# Sourced by the server benchmarks (server_load.sh, server_flood.sh) once `build` is set:
# bench_begin NAME makes the work folder ($work, removed on exit with every process in
# `pids` and the PostgreSQL cluster), and sets `load` and `server`, the two programs.
bench_begin() {
  load=$build/bench/server_load
  server=$build/server/pounceo-server
  work=$(mktemp -d "/tmp/pounceo-$1.XXXXXX")
  pids=()
  pg_as=()
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  trap bench_cleanup EXIT
  trap "exit 1" INT TERM
}

bench_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -d "$work/pg" ]; then "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# bench_postgres [SERVER_OPTION...]: a fresh PostgreSQL cluster in $work/pg, owned by the
# postgres user when run as root; sets `database` to its address.
bench_postgres() {
  [ "$(id -u)" -eq 0 ] && { chown postgres: "$work"; pg_as=(runuser -u postgres --); }
  local pg_port
  pg_port=$(free_port)
  "${pg_as[@]}" "$pg_bin/initdb" -D "$work/pg" -U pounceo -A trust -E UTF8 >/dev/null
  "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w -o \
    "-p $pg_port -k $work -c listen_addresses=127.0.0.1 $*" start >/dev/null
  database="postgresql://pounceo@127.0.0.1:$pg_port/postgres"
}

# bench_server CORES OUT ERR TRIES ARGS...: pounceo-server on CPUs CORES and a free port
# (`port`), stdout to OUT and stderr to ERR, its process added to `pids`; returns once it
# prints that it listens or after TRIES tenths of a second.
bench_server() {
  local on=$1 out=$2 err=$3 tries=$4
  shift 4
  port=$(free_port)
  taskset -c "$on" "$server" --port "$port" "$@" >"$out" 2>"$err" &
  pids+=($!)
  for _ in $(seq "$tries"); do grep -q listening "$out" 2>/dev/null && break; sleep 0.1; done
}
