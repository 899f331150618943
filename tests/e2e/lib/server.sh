# Sourced by the end-to-end scripts.

# e2e_begin [LINES]: a work folder, $WORK (kept when KEEP_WORK is set), removed on exit after
# the server is stopped; and fail MESSAGE, which prints "SCRIPT: MESSAGE" with the last LINES
# (30) of every log in $WORK and its folders, and exits 1. A script with more to stop sets its
# own trap and calls e2e_cleanup from it.
e2e_begin() {
  E2E_NAME=$(basename "$0" .sh)
  E2E_LOG_LINES=${1:-30}
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/pounceo-e2e-$E2E_NAME-XXXXXX")
  SERVER_PID=""
  trap e2e_cleanup EXIT
  fail() {
    echo "$E2E_NAME: $*" >&2
    local f
    for f in "$WORK"/*.log "$WORK"/*/*.log; do
      [[ -f "$f" ]] && { echo "--- $f" >&2; tail -n "$E2E_LOG_LINES" "$f" >&2; }
    done
    exit 1
  }
}

e2e_cleanup() {
  stop_server
  release_port
  [[ -n "${KEEP_WORK:-}" ]] || rm -rf "$WORK"
}

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# hold_port sets PORT to a port that stays bound but not listening until release_port: a
# connection to it is refused, and no other program (another suite on this machine) is given it
# meanwhile. For a run that must find nothing at an address before a server takes it.
hold_port() {
  coproc PORT_HOLDER { exec python3 -c 'import socket, sys; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1], flush=True); sys.stdin.read()'; }
  read -r PORT <&"${PORT_HOLDER[0]}"
}
release_port() {
  [[ -n "${PORT_HOLDER_PID:-}" ]] || return 0
  kill "$PORT_HOLDER_PID" 2>/dev/null || true
  wait "$PORT_HOLDER_PID" 2>/dev/null || true
  PORT_HOLDER_PID=""
}

# start_server LOG ARGS... starts pounceo-server ($SERVER) with ARGS, on a free port unless
# ARGS name one, waits for its address and sets BASE and SERVER_PID; it calls the script's
# fail() when the server exits or stays silent.
start_server() {
  local log=$1
  shift
  local port=(--port 0) arg
  for arg in "$@"; do [[ "$arg" == --port ]] && port=(); done
  "$SERVER" "${port[@]}" "$@" >"$log" 2>&1 &
  SERVER_PID=$!
  BASE=""
  for _ in $(seq 1 $((100 * ${POUNCEO_TEST_SLOWDOWN:-1}))); do  # 10 s, longer under an emulator
    # The log appears once the background server has opened it.
    [[ -f "$log" ]] && BASE=$(sed -n 's/^listening on \(http:\/\/127\.0\.0\.1:[0-9]*\).*/\1/p' "$log" | head -n 1)
    [[ -n "$BASE" ]] && return 0
    kill -0 "$SERVER_PID" 2>/dev/null || fail "the server exited"
    sleep 0.1
  done
  fail "the server did not print its address"
}

# stop_server: stops the server start_server started, if it runs.
stop_server() {
  if [[ -n "${SERVER_PID:-}" ]]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
    SERVER_PID=""
  fi
}
