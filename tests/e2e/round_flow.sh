#!/usr/bin/env bash
# Round flow end to end: an ordinary round with pause, end panel and a watched rewarded ad, the
# owner's session running out into a break, then a 30-second competition round against a
# loopback server.
# Usage: round_flow.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD_DIR=${1:?build dir}
GAME="$BUILD_DIR/app/pounceo"
DEVSERVER="$BUILD_DIR/server/pounceo-server"
source "$(dirname "$0")/lib/server.sh"
e2e_begin

# Events of events.jsonl in DIR, one name a line.
event_names() { python3 -c 'import json,sys
for line in open(sys.argv[1], encoding="utf-8"):
    print(json.loads(line)["name"])' "$1/events.jsonl"; }

pref_value() { python3 -c 'import sqlite3,sys
row = sqlite3.connect(sys.argv[1]).execute("select * from prefs where key = ?", (sys.argv[2],)).fetchone()
print(row[1] if row else "")' "$1/prefs.sqlite" "$2"; }

SERVER=$DEVSERVER
start_server "$WORK/devserver.log" --data "$WORK/dev.sqlite"

cat >"$WORK/settings.json" <<JSON
{"language": "English", "competitionBaseUrl": "$BASE", "catalogueBaseUrl": "$BASE", "adFillRate": 1.0, "adLoadSeconds": 0.5, "randomSeed": 1}
JSON

run_game() {  # DATA_DIR SCRIPT LOG
  timeout 300 "$GAME" --headless --data-dir "$1" --settings "$WORK/settings.json" --script "$2" >"$3" 2>&1 ||
    fail "pounceo exited with $? running $(basename "$2")"
}

# 1. Ordinary round: three catches, a held pause, continue, the end panel, the double reward.
cat >"$WORK/ordinary.txt" <<'SCRIPT'
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
pref coins int 100
load Scene1
wait 60f
click Mouse
wait 2f
click Mouse
wait 2f
click Mouse
wait 2f
expect HUD/Score text "3"
# The pause and end-panel controls need a one-second hold; a quick tap does nothing.
tap 120 120
expect PauseCanvas/PausePanel inactive
hold 120 120 70
expect PauseCanvas/PausePanel active
click PauseCanvas/PausePanel/Continue
expect PauseCanvas/PausePanel inactive
hold 1800 120 70
expect EndCanvas/EndPanel active
expect EndCanvas/EndPanel/Card/Earned text "3"
expect pref coins 103
expect EndCanvas/EndPanel/Card/Offer active
click EndCanvas/EndPanel/Card/Offer/Watch
wait 10f
expect AdOverlay active
wait 6s
click AdOverlay/Close
wait 5f
expect EndCanvas/EndPanel/Card/PlayAgain active
expect EndCanvas/EndPanel/Card/Earned text "6"
expect pref coins 109
quit
SCRIPT
run_game "$WORK/ordinary" "$WORK/ordinary.txt" "$WORK/ordinary.log"
EVENTS=$(event_names "$WORK/ordinary")
for e in "#Pause" "#Continue" "ad_revenue" "Получили Х2 монет за просмотр рекламы"; do
  grep -qxF -- "$e" <<<"$EVENTS" || fail "ordinary round: event \"$e\" missing"
done
[[ $(grep -cxF "#Pause" <<<"$EVENTS") == 1 ]] || fail "ordinary round: the quick tap paused"

# 2. The owner's five-minute session runs out: the panel says it is time for a break, and the
# next round waits for the owner's held press however long the panel stays.
cat >"$WORK/break.txt" <<'SCRIPT'
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
pref coins int 100
pref sessionMinutes int 5
load Scene1
wait 60f
wait 298s
expect EndCanvas/EndPanel inactive
wait 3s
expect EndCanvas/EndPanel active
expect EndCanvas/EndPanel/Break active
expect EndCanvas/EndPanel/Break/Title text "Time for a break"
expect EndCanvas/EndPanel/Break/Played text "Minutes played: 5"
click EndCanvas/EndPanel/Card/Offer/NoThanks
expect EndCanvas/EndPanel/Card/PlayAgain active
wait 20s
tap EndCanvas/EndPanel/Card/PlayAgain/Replay
wait 2f
expect EndCanvas/EndPanel active
click EndCanvas/EndPanel/Card/PlayAgain/Replay
wait 5f
expect EndCanvas/EndPanel inactive
expect EndCanvas/EndPanel/Break inactive
expect HUD/Score text "0"
quit
SCRIPT
run_game "$WORK/break" "$WORK/break.txt" "$WORK/break.log"

# 3. Competition round: a new player registers, plays 30 seconds, the score reaches the server.
cat >"$WORK/competition.txt" <<'SCRIPT'
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
load MainMenu
wait until Canvas/Main/FreeGames/Competition/CompetitionEntry active 20
click Canvas/Main/FreeGames/Competition/CompetitionEntry
wait until CompetitionCanvas/NameInputPanel active 20
type CompetitionCanvas/NameInputPanel/Card/NameInput Tom
click CompetitionCanvas/NameInputPanel/Card/Continue
wait until CompetitionCanvas/Leaderboard active 20
wait 30f
click CompetitionCanvas/Leaderboard/Card/Play
wait 30f
expect HUD/TimerPanel active
expect HUD/PauseButton inactive
click Mouse
wait 2f
click Mouse
wait 29s
expect Mouse active
wait 2s
wait until pref playedFree 1 30
# Back in the menu the stored flag re-enters the competition: the leaderboard opens again.
wait until CompetitionCanvas/Leaderboard active 30
quit
SCRIPT
run_game "$WORK/competition" "$WORK/competition.txt" "$WORK/competition.log"
EVENTS=$(event_names "$WORK/competition")
grep -qxF "start_count" <<<"$EVENTS" || fail "competition round: start_count missing"
python3 -c 'import json,sys
for line in open(sys.argv[1], encoding="utf-8"):
    e = json.loads(line)
    if e["name"] == "start_count" and e["params"] == {"number": "1"}: sys.exit(0)
sys.exit(1)' "$WORK/competition/events.jsonl" || fail "competition round: start_count payload"
USER_ID=$(pref_value "$WORK/competition" user_id)
[[ ${#USER_ID} == 15 ]] || fail "competition round: no player identifier stored"
grep -qF 'Received: ' "$WORK/competition.log" || fail "competition round: the submission got no answer"
SCORE=$(curl -sf "$BASE/get_user_score?user_id=$USER_ID" | python3 -c 'import json,sys; print(json.load(sys.stdin).get("score"))')
[[ "$SCORE" == 2 ]] || fail "competition round: server score is '$SCORE', expected 2"
grep -q '^\[info\] {"user_id":"'"$USER_ID"'","score":2}' "$WORK/competition.log" || fail "competition round: body not logged"

echo "round_flow: OK"
