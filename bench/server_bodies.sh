#!/usr/bin/env bash
# Memory of the competition server while many clients hold large request bodies: CONNECTIONS
# connections each declare a 64 KB body and send all of it but its last byte, hold it for a
# few seconds, then close. Prints the server's resident memory before, at the peak and after
# (VmRSS, VmHWM from /proc), and how many of the bodies it took. Figures for notes, not a test.
#   bench/server_bodies.sh [BUILD_DIR]     (a Release build with pounceo-server)
# CONNECTIONS (4000), SERVER_ARGS (extra server options).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
server=$build/server/pounceo-server
connections=${CONNECTIONS:-4000}
work=$(mktemp -d /tmp/pounceo-bodies.XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -n $((connections + 1024)) 2>/dev/null || true
# shellcheck disable=SC2086
"$server" --port 0 --data "$work/d.sqlite" --no-address-limits ${SERVER_ARGS:-} >"$work/out" 2>/dev/null &
pid=$!
for _ in $(seq 50); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/out")
python3 - "$pid" "$port" "$connections" <<'EOF'
import socket, sys, time
pid, port, n = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
def memory():
    fields = {}
    for line in open(f"/proc/{pid}/status"):
        k, _, v = line.partition(":")
        if k in ("VmRSS", "VmHWM"):
            fields[k] = int(v.split()[0]) // 1024
    return fields
body = 64 * 1024
head = (f"POST /submit_score HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\n"
        f"Content-Length: {body}\r\n\r\n").encode()
print("before:", memory())
held = []
refused = 0
for i in range(n):
    s = socket.create_connection(("127.0.0.1", port))
    s.setblocking(False)
    held.append([s, head + b"a" * (body - 1)])
# Send on every connection until each has sent its bytes or was refused.
deadline = time.time() + 60
while time.time() < deadline and any(h[1] for h in held):
    for h in held:
        if not h[1]:
            continue
        try:
            sent = h[0].send(h[1][:65536])
            h[1] = h[1][sent:]
        except BlockingIOError:
            pass
        except OSError:
            h[1] = b""
            h[0].close()
            h[0] = None
            refused += 1
time.sleep(2)
for h in held:
    if h[0] is None:
        continue
    try:
        h[0].setblocking(False)
        if h[0].recv(4096):
            refused += 1
    except BlockingIOError:
        pass
    except OSError:
        refused += 1
print("holding:", memory(), f"{n - refused} of {n} bodies held, {refused} refused")
for h in held:
    if h[0] is not None:
        h[0].close()
time.sleep(3)
print("after closing:", memory())
EOF
