#!/usr/bin/env bash
# The competition server under load, on SQLite and on PostgreSQL side by side: seeds PLAYERS
# scored players into each store, then for each runs the mixed load (CLIENTS clients for
# SECONDS), the slow-client checks (idle, then trickling headers) and the own-rank reads.
# On PostgreSQL it then measures scale-out: 1, 2 and 4 servers (each on cores of its own) on the
# one database, the same mix spread over them, beside pgbench running the statements the server
# sends per request in the same mix, with the board in memory and without it.
# Figures for notes, not a test.
#   bench/server_load.sh [BUILD_DIR]     (a Release build with server_load and pounceo-server)
# PLAYERS (1000000), CLIENTS (200), SECONDS (60), CORES (the CPUs to run on, "0-5"),
# THREADS (server event loops, 4), WORKERS (request handlers, 32), STORES ("sqlite postgresql").
# Scale-out: SCALE ("1 2 4", empty to skip), SCALE_SECONDS (20 per run), DB_CORES ("0-5"),
# SERVER_CORES (one set per server, "6-7 8-9 10-11 12-13"), LOAD_CORES ("14"), SCALE_THREADS (2),
# SCALE_WORKERS (16), BOARD_MS (the servers' --board-refresh-ms, 250; 0 reads every rank from
# the database).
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
source bench/lib/server.sh
bench_begin load

for store in $stores; do
  if [ "$store" = postgresql ]; then
    bench_postgres -c shared_buffers=512MB -c max_connections=100
  else
    database=$work/load.sqlite
  fi
  echo "== $store: $players players"
  taskset -c "$cores" "$load" seed --database "$database" --players "$players"
  # Every client runs on 127.0.0.1: the per-address limits would take them for one flooder.
  bench_server "$cores" "$work/$store.out" /dev/null 50 --database "$database" --threads "$threads" --workers "$workers" \
    --no-address-limits
  taskset -c "$cores" "$load" load --port "$port" --players "$players" --clients "$clients" --seconds "$seconds" || true
  taskset -c "$cores" "$load" slow --port "$port" --held 1000 --requests 200 || true
  taskset -c "$cores" "$load" slow --port "$port" --held 1000 --requests 200 --drip 1 || true
  taskset -c "$cores" "$load" rank --database "$database" --players "$players" --reads 2000 || true
  kill "${pids[-1]}"
  wait "${pids[-1]}" 2>/dev/null || true
  [ "$store" = postgresql ] && pg_database=$database
done

scale=${SCALE-1 2 4}
if [ -n "${pg_database:-}" ] && [ -n "$scale" ]; then
  scale_seconds=${SCALE_SECONDS:-20}
  db_cores=${DB_CORES:-0-5}
  read -r -a server_cores <<<"${SERVER_CORES:-6-7 8-9 10-11 12-13}"
  load_cores=${LOAD_CORES:-14}
  board_ms=${BOARD_MS:-250}
  # The database on its cores: its postmaster and every backend it forks inherit them.
  taskset -a -c -p "$db_cores" "$(head -n 1 "$work/pg/postmaster.pid")" >/dev/null
  for n in $scale; do
    ports=()
    for i in $(seq 0 $((n - 1))); do
      bench_server "${server_cores[$i]}" "$work/scale$n.$i.out" /dev/null 300 --database "$pg_database" \
        --threads "${SCALE_THREADS:-2}" --workers "${SCALE_WORKERS:-16}" --board-refresh-ms "$board_ms" --no-address-limits
      ports+=("$port")
    done
    echo "== $n server(s) on one PostgreSQL (board refresh $board_ms ms), cores ${server_cores[*]:0:$n}"
    taskset -c "$load_cores" "$load" load --port "$(IFS=,; echo "${ports[*]}")" --players "$players" --clients "$clients" \
      --seconds "$scale_seconds" || true
    for i in $(seq 1 "$n"); do kill "${pids[-$i]}" 2>/dev/null || true; done
    for i in $(seq 1 "$n"); do wait "${pids[-$i]}" 2>/dev/null || true; done
  done

  # pgbench with the server's statements, in the same mix, on the load generator's cores.
  pgb=$work/pgbench
  mkdir -p "$pgb"
  cat >"$pgb/register.sql" <<'SQL'
\set id random(1, 2000000000)
INSERT INTO players (user_id, name) VALUES ('b' || :id, 'cat') ON CONFLICT DO NOTHING;
SQL
  cat >"$pgb/submit.sql" <<SQL
\set p random(0, $((players - 1)))
\set s random(0, 320)
SELECT outcome, best, reached, version::text FROM pounceo_submit('p' || :p, :s);
SQL
  cat >"$pgb/top.sql" <<'SQL'
SELECT s.user_id, p.name, s.score FROM scores s JOIN players p ON p.user_id = s.user_id WHERE s.listed ORDER BY s.score DESC, s.achieved LIMIT 10;
SQL
  cat >"$pgb/standing.sql" <<SQL
\set p random(0, $((players - 1)))
SELECT s.score, CASE WHEN s.listed THEN 1 + (SELECT COALESCE(sum(c.players), 0) FROM score_counts c WHERE c.score > s.score) + (SELECT COALESCE(sum(b.players), 0) FROM tie_counts b WHERE b.score = s.score AND b.block < s.achieved / 4096) + (SELECT count(*) FROM scores t WHERE t.listed AND t.score = s.score AND t.achieved >= s.achieved / 4096 * 4096 AND t.achieved < s.achieved) END FROM scores s WHERE s.user_id = 'p' || :p;
SQL
  cat >"$pgb/own_row.sql" <<SQL
\set p random(0, $((players - 1)))
SELECT score, achieved, listed, written::text FROM scores WHERE user_id = 'p' || :p;
SQL
  pgbench_run() {  # label scripts...
    local label=$1
    shift
    local out
    out=$(cd "$pgb" && taskset -c "$load_cores" "$pg_bin/pgbench" -n -M prepared -c 64 -j 4 -T "$scale_seconds" "$@" \
      "$pg_database" 2>&1) || true
    echo "$label: $(grep -E '^tps' <<<"$out" | head -n 1 | sed 's/ (without initial connection time)//'),"\
      "latency average $(sed -n 's/^latency average = //p' <<<"$out")"
  }
  echo "== pgbench, 64 clients"
  pgbench_run "statements per request without the board (register 5, submit 30, top 35, standing 30)" \
    -f "$pgb/register.sql@5" -f "$pgb/submit.sql@30" -f "$pgb/top.sql@35" -f "$pgb/standing.sql@30"
  # With the board a top-ten request sends nothing: these are 65 of every 100 requests.
  pgbench_run "statements per request with the board (register 5, submit 30, own row 30; top ten none)" \
    -f "$pgb/register.sql@5" -f "$pgb/submit.sql@30" -f "$pgb/own_row.sql@30"
fi
