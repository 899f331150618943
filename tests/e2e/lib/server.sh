# Sourced by the end-to-end scripts. start_server LOG ARGS... starts pounceo-server
# ($SERVER) on a free port with ARGS, waits for its address and sets BASE and SERVER_PID;
# it calls the script's fail() when the server exits or stays silent.
start_server() {
  local log=$1
  shift
  "$SERVER" --port 0 "$@" >"$log" 2>&1 &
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
