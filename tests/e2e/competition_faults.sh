#!/usr/bin/env bash
# The competition against a server that misbehaves, and without one: each ends in a state the
# player sees. A broken top-scores answer brings the offline tile (whose Retry brings the entry
# back); a new player typing a name sees a line on the name panel when the server cannot be
# reached, redirects, or takes no new player (16 identifiers tried).
# Usage: competition_faults.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD=${1:?build dir}
GAME="$BUILD/app/pounceo"
SERVER="$BUILD/server/pounceo-server"
source "$(dirname "$0")/lib/server.sh"
e2e_begin

[[ -x "$GAME" ]] || fail "missing $GAME"
[[ -x "$SERVER" ]] || fail "missing $SERVER"

ENTRY=Canvas/Main/FreeGames/Competition/CompetitionEntry
OFFLINE=Canvas/Main/FreeGames/Competition/CompetitionOffline
PANEL=CompetitionCanvas/NameInputPanel
STATUS=$PANEL/Card/Status

# run_case NAME BASE_URL LANGUAGE SCRIPT_BODY: a fresh install past its first-run screens.
run_case() {
  local name=$1 base=$2 language=$3 body=$4
  mkdir -p "$WORK/$name"
  printf '{"competitionBaseUrl": "%s", "catalogueBaseUrl": "%s", "language": "%s", "randomSeed": 1}\n' \
    "$base" "$base" "$language" >"$WORK/$name.settings.json"
  {
    echo "pref firstTourCompleted int 1"
    echo "pref gdpr_consent int 1"
    echo "pref firstOpenComplete int 1"
    echo "load MainMenu"
    echo "$body"
    echo "quit"
  } >"$WORK/$name.txt"
  "$GAME" --headless --data-dir "$WORK/$name" --settings "$WORK/$name.settings.json" --script "$WORK/$name.txt" \
    >"$WORK/$name.log" 2>&1 || fail "the $name run failed"
}

# A name typed by a new player; the line the panel then shows.
register() {  # register EXPECTED_LINE
  cat <<EOF
wait until $ENTRY active 20
click $ENTRY
wait 5f
expect $PANEL active
type $PANEL/Card/NameInput Mittens
click $PANEL/Card/Continue
wait until $STATUS text "$1" 60
expect $PANEL active
expect $PANEL/Card/Continue active
EOF
}

# The top scores arrive cut off: the offline tile, and its Retry brings the entry back.
start_server "$WORK/broken.server.log" --data "$WORK/broken.sqlite" --competition-fault broken-top-scores
run_case broken "$BASE" English "$(cat <<EOF
wait until $ENTRY active 20
click $ENTRY
type $PANEL/Card/NameInput Mittens
click $PANEL/Card/Continue
wait until $OFFLINE active 30
expect $PANEL inactive
expect CompetitionCanvas/Leaderboard inactive
expect $ENTRY inactive
expect $OFFLINE/Band/Hint text "Tap to try again"
click $OFFLINE
wait until $ENTRY active 30
expect $OFFLINE inactive
EOF
)"
grep -q "Top scores answer is not a JSON array" "$WORK/broken.log" || fail "no log line for the broken top scores"
stop_server

# Every competition request is redirected: a new player's name gets a line; a stored player
# gets the offline tile.
start_server "$WORK/redirect.server.log" --data "$WORK/redirect.sqlite" --competition-fault redirect
run_case redirect "$BASE" English "$(register "The server could not sign up this name right now. Try again later.")"
grep -q "Protocol error - HTTP 302 (a redirect, not followed)" "$WORK/redirect.log" || fail "no log line for the redirect"
run_case redirect-known "$BASE" English "$(cat <<EOF
pref user_id text "knownplayer0001"
pref user_name text "Mittens"
load MainMenu
wait until $OFFLINE active 30
expect $ENTRY inactive
EOF
)"
stop_server

# Every identifier is taken: sixteen tries, then the line, the panel still open.
start_server "$WORK/taken.server.log" --data "$WORK/taken.sqlite" --competition-fault ids-taken
run_case taken "$BASE" English "$(register "The server could not sign up this name right now. Try again later.")"
tries=$(grep -c "POST /check_and_add_user -> 200" "$WORK/taken.server.log" || true)
[[ "$tries" -eq 16 ]] || fail "expected 16 registration tries, the server saw $tries"
stop_server

# No server at all, in both languages.
run_case unreachable "http://127.0.0.1:9" English "$(register "No connection to the server. Check the network and try again.")"
run_case unreachable-ru "http://127.0.0.1:9" Russian "$(register "Нет связи с сервером. Проверьте сеть и попробуйте ещё раз.")"

echo "competition_faults: ok"
