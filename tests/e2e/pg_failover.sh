#!/usr/bin/env bash
# kill -9 of the PostgreSQL primary while two servers take registrations and submissions: once
# the synchronous standby is promoted, every acknowledged write is in it, both servers answer
# writes again within 10 s of the kill (wider under an emulator), and their boards show what
# the new primary holds. The promotion comes right after the kill, as a failover manager's
# would once it has seen the primary gone.
# Usage: pg_failover.sh BUILD_DIR SOURCE_DIR   (skipped, 77, without POUNCEO_TEST_POSTGRES)
set -euo pipefail

BUILD=${1:?build dir}
SRC=${2:?source dir}
SERVER="$BUILD/server/pounceo-server"
if [[ -z "${POUNCEO_TEST_POSTGRES:-}" ]]; then
  echo "pg_failover: POUNCEO_TEST_POSTGRES is not set (scripts/test.sh starts PostgreSQL); skipped"
  exit 77
fi
source "$(dirname "$0")/lib/server.sh"
e2e_begin
SERVER_PIDS=()
source "$SRC/scripts/pg-pair.sh"

cleanup() {
  for p in "${SERVER_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${SERVER_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  pg_pair_stop "$WORK/pg"
  e2e_cleanup
}
trap cleanup EXIT

mkdir -p "$WORK/pg"
chmod 711 "$WORK"  # the pair may run as the postgres user
pg_pair_start "$WORK/pg" || fail "cannot start the PostgreSQL pair"
BASES=()
for i in 1 2; do
  # Every writer is 127.0.0.1: the per-address limits would refuse most of them.
  start_server "$WORK/server$i.log" --database "$pg_pair_address" --threads 2 --workers 8 --no-address-limits
  SERVER_PIDS+=("$SERVER_PID")
  BASES+=("$BASE")
done

python3 - "$WORK/pg" "$pg_pair_standby_port" "$SRC/scripts/pg-pair.sh" "${POUNCEO_TEST_SLOWDOWN:-1}" "${BASES[@]}" <<'PY' ||
import http.client, json, os, random, signal, subprocess, sys, threading, time
from urllib.parse import urlparse

pg_dir, standby_port, pair_script, slowdown = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
servers = [urlparse(b) for b in sys.argv[5:]]
bound = 10.0 * slowdown

def call(server, method, path, body=None):
    """The HTTP status, or 0 when no answer came."""
    try:
        c = http.client.HTTPConnection(server.hostname, server.port, timeout=5 * slowdown)
        c.request(method, path, body=json.dumps(body) if body is not None else None,
                  headers={"Content-Type": "application/json"})
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, data
    except OSError:
        return 0, b""

lock = threading.Lock()
registered = set()      # acknowledged registrations
best = {}               # acknowledged submissions: the highest score per player
successes = {}          # per server, times of acknowledged writes
failures = {}           # per server, times of writes that failed
killed_at = None
stop = False

def writer(t):
    server = servers[t % len(servers)]
    mine = []
    n = 0
    rng = random.Random(t)
    while not stop:
        if not mine or rng.random() < 0.3:
            uid = "W%02d%012d" % (t, n)
            n += 1
            status, body = call(server, "POST", "/check_and_add_user", {"user_id": uid, "name": "cat %d" % n})
            ok = status == 200 and json.loads(body).get("user_exists") is False
            if ok:
                mine.append(uid)
                with lock: registered.add(uid)
        else:
            uid = rng.choice(mine)
            score = rng.randrange(0, 300)
            status, _ = call(server, "POST", "/submit_score", {"user_id": uid, "score": score})
            ok = status == 200
            if ok:
                with lock: best[uid] = max(best.get(uid, -1), score)
        with lock: (successes if ok else failures).setdefault(server.port, []).append(time.monotonic())
        time.sleep(0.005)

threads = [threading.Thread(target=writer, args=(t,)) for t in range(8)]
for th in threads: th.start()
time.sleep(1.5 * slowdown)
with open(os.path.join(pg_dir, "primary", "postmaster.pid")) as f:
    primary = int(f.readline())
before = len(registered), sum(1 for _ in best)
os.kill(primary, signal.SIGKILL)
killed_at = time.monotonic()
subprocess.run(["bash", "-c", 'source "$0"; pg_pair_promote "$1"', pair_script, pg_dir], check=True)

def last_failure(s):
    return max(failures.get(s.port, [killed_at]))

def recovered():
    # Writes have failed since the kill and the latest of them was followed by a success.
    with lock:
        return all(any(t > last_failure(s) > killed_at for t in successes.get(s.port, [])) for s in servers)
while not recovered() and time.monotonic() - killed_at < bound + 5:
    time.sleep(0.05)
time.sleep(1.0)
stop = True
for th in threads: th.join()

with lock:
    recovery = max(last_failure(s) for s in servers) - killed_at
    failed = sum(1 for s in servers for t in failures.get(s.port, []) if t > killed_at)
print("pg_failover: %d registrations and %d players' scores acknowledged (%d, %d before the kill); "
      "%d writes failed after the kill, the last %.2f s after it" % (len(registered), len(best), before[0], before[1], failed, recovery))
problems = []
if recovery > bound:
    problems.append("a server took %.2f s to serve writes again (bound %.0f s)" % (recovery, bound))

def psql(sql):
    out = subprocess.run(["psql", "-h", "127.0.0.1", "-p", standby_port, "-U", "pounceo", "-d", "postgres",
                          "-AtF", "\t", "-c", sql], check=True, capture_output=True, text=True).stdout
    return [line.split("\t") for line in out.splitlines() if line]

stored_players = {row[0] for row in psql("SELECT user_id FROM players")}
stored = {row[0]: int(row[1]) for row in psql("SELECT user_id, score FROM scores")}
lost_players = registered - stored_players
lost_scores = [u for u, s in best.items() if stored.get(u, -1) < s]
if lost_players: problems.append("acknowledged registrations lost: %s" % sorted(lost_players)[:5])
if lost_scores: problems.append("acknowledged scores lost: %s" % lost_scores[:5])
if len(registered) < 20 or not before[1] or not failed:
    problems.append("too few writes before the kill to tell anything")

# The boards were reread from the promoted standby.
expected = [{"name": n, "score": int(s)} for n, s in psql(
    "SELECT p.name, s.score FROM scores s JOIN players p USING (user_id) WHERE s.listed"
    " ORDER BY s.score DESC, s.achieved LIMIT 10")]
for s in servers:
    deadline = time.monotonic() + 3 * slowdown
    while True:
        status, body = call(s, "GET", "/get_top_scores")
        if status == 200 and json.loads(body) == expected: break
        if time.monotonic() > deadline:
            problems.append("server %d shows top scores %s, the database %s" % (s.port, body[:200], expected[:3]))
            break
        time.sleep(0.1)
for p in problems: print("pg_failover:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
  fail "see above"
echo "pg_failover: ok"
