#!/usr/bin/env bash
# A fresh install registers a name, plays a competition round, comes back to its own row on the
# leaderboard; once banned on the server, the same player sees no competition entry.
# Usage: competition_flow.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD=${1:?build dir}
GAME="$BUILD/app/pounceo"
SERVER="$BUILD/server/pounceo-server"
source "$(dirname "$0")/lib/server.sh"
e2e_begin 40

[[ -x "$GAME" ]] || fail "missing $GAME"
[[ -x "$SERVER" ]] || fail "missing $SERVER"

DB="$WORK/server.sqlite"
start_server "$WORK/server.log" --data "$DB"

printf '{"competitionBaseUrl": "%s", "randomSeed": 1}\n' "$BASE" >"$WORK/settings.json"
DATA="$WORK/data"
mkdir -p "$DATA"

run_game() {  # script-file log-file
  "$GAME" --headless --data-dir "$DATA" --settings "$WORK/settings.json" --script "$1" >"$2" 2>&1
}

# Where the menu builder put the competition entry.
# This first start also finishes the onboarding and the shop view's first opening, which
# would otherwise cover the menu on the next start.
cat >"$WORK/find.txt" <<EOF
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
wait 20f
dump $WORK/menu.json
quit
EOF
run_game "$WORK/find.txt" "$WORK/find.log" || fail "the first menu run failed"
ENTRY=$(python3 - "$WORK/menu.json" <<'EOF'
import json, sys
doc = json.load(open(sys.argv[1]))
paths = [o["path"] for o in doc["objects"] if o["path"].endswith("/CompetitionEntry")]
print(paths[0] if paths else "")
EOF
)
[[ -n "$ENTRY" ]] || fail "no competition entry in the menu"

# Headless frames do not wait for the clock, so network steps get thousands of frames and a
# real second (a frame of the menu costs well under a millisecond; a loopback answer a few,
# more on a loaded machine).
# The dump run was already a first start; the competition still has no player.
cat >"$WORK/play.txt" <<EOF
wait 3000f
sleep 1
expect $ENTRY active
click $ENTRY
wait 5f
expect CompetitionCanvas/NameInputPanel active
type CompetitionCanvas/NameInputPanel/Card/NameInput "Mittens \"M\""
click CompetitionCanvas/NameInputPanel/Card/Continue
wait 3000f
sleep 1
expect CompetitionCanvas/NameInputPanel inactive
expect CompetitionCanvas/Leaderboard active
click CompetitionCanvas/Leaderboard/Card/Play
wait 60f
click Mouse
wait 10f
click Mouse
wait 10f
click Mouse
wait 35s
wait 6000f
sleep 1
expect pref OpenLeaderBoardFlag 0
expect CompetitionCanvas/Leaderboard active
dump $WORK/board.json
quit
EOF
run_game "$WORK/play.txt" "$WORK/play.log" || fail "the competition run failed"

CHECK=$(python3 - "$WORK/board.json" <<'EOF'
import json, sqlite3, sys, glob
doc = json.load(open(sys.argv[1]))
rows = [o for o in doc["objects"] if o["path"].endswith("/PlayerEntry") and o["active"]]
if not rows:
    sys.exit("no row of the player on the leaderboard")
texts = {o["path"]: o.get("text", "") for o in doc["objects"]}
own = rows[0]["path"]
if texts.get(own + "/Name") != 'Mittens "M"':
    sys.exit("own row shows %r" % texts.get(own + "/Name"))
if not texts.get(own + "/Score", "").isdigit() or int(texts[own + "/Score"]) < 1:
    sys.exit("own row score %r" % texts.get(own + "/Score"))
print("ok")
EOF
) || fail "leaderboard check failed: $CHECK"
# The registration body the game logged names the identifier it stored.
USER_ID=$(grep -o '"user_id":"[A-Za-z0-9]*"' "$WORK/play.log" | tail -n 1 | cut -d'"' -f4)
[[ ${#USER_ID} -eq 15 ]] || fail "stored identifier '$USER_ID' is not 15 characters"

# A score past the server's bound is refused with 400: the round still ends into the
# leaderboard, the game logs a protocol error, and the player keeps the first score.
FIRST=$(curl -fsS "$BASE/get_user_score?user_id=$USER_ID") || fail "no score for $USER_ID"
stop_server
start_server "$WORK/bounded.server.log" --data "$DB" --max-score 1
printf '{"competitionBaseUrl": "%s", "randomSeed": 1}\n' "$BASE" >"$WORK/settings.json"
cat >"$WORK/bounded.txt" <<EOF
wait 3000f
sleep 1
click $ENTRY
wait 3000f
sleep 1
expect CompetitionCanvas/Leaderboard active
click CompetitionCanvas/Leaderboard/Card/Play
wait 60f
click Mouse
wait 10f
click Mouse
wait 35s
wait 6000f
sleep 1
expect pref OpenLeaderBoardFlag 0
expect CompetitionCanvas/Leaderboard active
quit
EOF
run_game "$WORK/bounded.txt" "$WORK/bounded.log" || fail "the run with a refused score failed"
grep -q "Protocol error" "$WORK/bounded.log" || fail "the refused score was not a protocol error"
grep -q "POST /submit_score -> 400" "$WORK/bounded.server.log" || fail "the server did not refuse the score"
[[ "$(curl -fsS "$BASE/get_user_score?user_id=$USER_ID")" == "$FIRST" ]] || fail "the refused score changed $FIRST"

# Banned on the server: the entry stays hidden on the next start.
"$SERVER" ban "$USER_ID" --data "$DB" >>"$WORK/admin.log" 2>&1 || fail "ban command failed"
cat >"$WORK/banned.txt" <<EOF
wait 3000f
sleep 1
expect $ENTRY inactive
quit
EOF
run_game "$WORK/banned.txt" "$WORK/banned.log" || fail "the banned run failed"
grep -q "Setting panel active = False" "$WORK/banned.log" || fail "no ban log line"

echo "competition_flow: ok"
