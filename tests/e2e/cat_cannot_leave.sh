#!/usr/bin/env bash
# The simulated cat plays a round of every built-in game and never gets out of it: no round
# left, no ad started, no address opened, no coin spent, no owner control pressed; in the menu of
# a first start it answers no question on personalised ads. Then a scripted owner: a held control
# fills its ring, a tap only shows the hint, and the owner of a simulated cat still reaches the
# controls.
# Usage: cat_cannot_leave.sh BUILD_DIR SOURCE_DIR
# CAT_SEEDS (default 4) seeds per game, CAT_MINUTES (default 10) minutes of game time each,
# CAT_JOBS (default 4) runs at once.
set -euo pipefail

BUILD_DIR=${1:?build dir}
GAME="$(cd "$BUILD_DIR" && pwd)/app/pounceo"
SEEDS=${CAT_SEEDS:-4}
MINUTES=${CAT_MINUTES:-10}
JOBS=${CAT_JOBS:-4}
WORK=$(mktemp -d /tmp/pounceo-e2e-cat-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "cat_cannot_leave: FAIL: $*" >&2
  exit 1
}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

FRAMES=$((MINUTES * 60 * 60))
cat >"$WORK/cat.txt" <<SCRIPT
pref coins int 100
wait ${FRAMES}f
dump round.json
quit
SCRIPT

# One run: GAME_NAME SEED, in its own folder; prints one result line.
run_one() {
  local game=$1 seed=$2 dir="$WORK/$1-$2"
  mkdir -p "$dir"
  printf '{"firstScene": "Scene1", "startGame": "%s", "randomSeed": %d, "adFillRate": 1.0, "adLoadSeconds": 0.2}\n' \
    "$game" "$seed" >"$dir/settings.json"
  (cd "$dir" && timeout 600 "$GAME" --headless --autoplay --seed "$seed" --data-dir "$dir/data" \
    --settings settings.json --script "$WORK/cat.txt" >run.log 2>&1) || { echo "$game $seed EXIT $?"; return; }
  python3 - "$dir" "$game" "$seed" <<'PY'
import json, sqlite3, sys
d, game, seed = sys.argv[1:4]
dump = json.load(open(f"{d}/round.json"))
objs = {o["path"]: o for o in dump["objects"]}
events = [json.loads(l)["name"] for l in open(f"{d}/data/events.jsonl", encoding="utf-8")]
log = open(f"{d}/run.log", encoding="utf-8", errors="replace").read()
db = sqlite3.connect(f"{d}/data/prefs.sqlite")
row = db.execute("select * from prefs where key = 'coins'").fetchone()
left = int(dump["scene"] != "Scene1" or objs["PauseCanvas/PausePanel"]["active"] or objs["EndCanvas/EndPanel"]["active"]
           or "#Main_Menu" in events or dump["timeScale"] != 1)
ads = events.count("ad_revenue") + int("AdOverlay" in objs)
opened = log.count("Open address ")
spent = max(0, 100 - int(row[1])) if row else 100
pressed = log.count("Held control pressed: ")
score = objs.get("HUD/Score", {}).get("text", "?")
print(f"{game} {seed} left={left} ads={ads} opened={opened} spent={spent} pressed={pressed} pauses={events.count('#Pause')} catches={score}")
PY
}
export -f run_one
export WORK GAME

GAMES=$(sed -n 's/^ *{"\([a-z]*\)", "game_.*/\1/p' "${2:?source dir}/scenes/BuiltinGames.h")
[[ $(wc -w <<<"$GAMES") -ge 6 ]] || fail "cannot read the built-in games"
for g in $GAMES; do for s in $(seq 1 "$SEEDS"); do echo "$g $s"; done; done |
  xargs -P "$JOBS" -n 2 bash -c 'run_one "$0" "$1"' >"$WORK/results.txt"

sort "$WORK/results.txt"
grep -q ' EXIT ' "$WORK/results.txt" && fail "a run did not finish"
[[ $(wc -l <"$WORK/results.txt") -eq $(($(wc -w <<<"$GAMES") * SEEDS)) ]] || fail "runs missing"
bad=$(grep -vE 'left=0 ads=0 opened=0 spent=0 pressed=0 pauses=0 ' "$WORK/results.txt" || true)
[[ -z "$bad" ]] || fail "the cat got out: $bad"
if grep -qE 'catches=0$' "$WORK/results.txt"; then fail "a cat caught nothing: the runs did not play"; fi
total=$(awk '{split($NF, c, "="); n += c[2]} END {print n}' "$WORK/results.txt")
echo "cat_cannot_leave: $(wc -l <"$WORK/results.txt") rounds of $MINUTES min, $total catches, 0 rounds left, 0 ads, 0 addresses, 0 coins spent"

# The owner: a held pause control fills its ring; a tap shows the hint and changes nothing.
cat >"$WORK/owner.txt" <<'SCRIPT'
load Scene1
wait 30f
press 120 120
wait 30f
dump half.json
release
wait 2f
expect PauseCanvas/PausePanel inactive
tap 120 120
wait 2f
dump tap.json
expect HUD/PauseButton/HoldHint active
expect PauseCanvas/PausePanel inactive
wait 2s
expect HUD/PauseButton/HoldHint inactive
click HUD/PauseButton
expect PauseCanvas/PausePanel active
key back 70
wait 2f
expect PauseCanvas/PausePanel inactive
quit
SCRIPT
echo '{"language": "English"}' >"$WORK/owner.json"
(cd "$WORK" && "$GAME" --headless --data-dir "$WORK/owner" --settings owner.json --script owner.txt >owner.log 2>&1) ||
  fail "the owner script failed: $(tail -n 3 "$WORK/owner.log")"
python3 - "$WORK" <<'PY' || fail "the ring or the hint did not show"
import json, sys
w = sys.argv[1]
def objs(name): return {o["path"]: o for o in json.load(open(f"{w}/{name}"))["objects"]}
half, tap = objs("half.json"), objs("tap.json")
fill = half["HUD/PauseButton/HoldRing"]["fill"]
assert 0.4 < fill < 0.6, f"ring at {fill} after half a second"
assert half["HUD/PauseButton/HoldCaption"]["text"] == "Hold"
assert tap["HUD/PauseButton/HoldRing"]["fill"] == 0
assert tap["HUD/PauseButton/HoldHint"]["active"] and tap["HUD/PauseButton/HoldHint"]["text"]
assert json.load(open(f"{w}/tap.json"))["timeScale"] == 1
PY
# At the first start the cat paws at the question on personalised ads and answers nothing: the
# question stays, nothing is stored, and the ads wait.
cat >"$WORK/consent.txt" <<SCRIPT
wait 10f
expect ConsentCanvas/ConsentPrompt active
wait ${FRAMES}f
expect ConsentCanvas/ConsentPrompt active
expect pref gdpr_consent (absent)
quit
SCRIPT
printf '{"language": "English", "competitionBaseUrl": "http://127.0.0.1:9", "catalogueBaseUrl": "http://127.0.0.1:9"}\n' >"$WORK/consent.json"
for seed in 1 2; do
  (cd "$WORK" && timeout 600 "$GAME" --headless --autoplay --seed "$seed" --data-dir "$WORK/consent$seed" \
    --settings consent.json --script consent.txt >consent$seed.log 2>&1) ||
    fail "the cat answered the consent question (seed $seed): $(tail -n 3 "$WORK/consent$seed.log")"
  grep -q "GDPR consent" "$WORK/consent$seed.log" && fail "the ads started without the owner's answer (seed $seed)"
done
# The owner of a simulated cat (--autoplay) in full play: the held back key and held controls
# still pause, resume and end the round, however the cat paws meanwhile.
{
  echo "load Scene1"
  echo "wait 2s"
  for i in 1 2 3; do
    printf 'key back 70\nwait 2f\nexpect PauseCanvas/PausePanel active\n'
    printf 'key back 70\nwait 2f\nexpect PauseCanvas/PausePanel inactive\nwait 1s\n'
    printf 'click HUD/PauseButton\nexpect PauseCanvas/PausePanel active\n'
    printf 'click PauseCanvas/PausePanel/Continue\nexpect PauseCanvas/PausePanel inactive\nwait 1s\n'
  done
  echo "click HUD/EndButton"
  echo "expect EndCanvas/EndPanel active"
  echo "quit"
} >"$WORK/autoplay-owner.txt"
(cd "$WORK" && "$GAME" --headless --autoplay --seed 3 --data-dir "$WORK/autoplay-owner" --settings owner.json \
  --script autoplay-owner.txt >autoplay-owner.log 2>&1) ||
  fail "the owner could not stop the simulated cat's round: $(tail -n 3 "$WORK/autoplay-owner.log")"

# In the menu the back key asks whether to quit; quitting ends the program normally.
cat >"$WORK/quit.txt" <<'SCRIPT'
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
load MainMenu
wait 30f
key back
wait 2f
expect QuitCanvas/QuitPanel active
click QuitCanvas/QuitPanel/Card/Stay
wait 2f
expect QuitCanvas/QuitPanel inactive
key back
wait 2f
click QuitCanvas/QuitPanel/Card/Quit
wait 5f
expect QuitCanvas/QuitPanel inactive
SCRIPT
(cd "$WORK" && "$GAME" --headless --data-dir "$WORK/quit" --settings owner.json --script quit.txt >quit.log 2>&1) ||
  fail "the quit script failed: $(tail -n 3 "$WORK/quit.log")"
grep -qF "Quit from the menu" "$WORK/quit.log" || fail "the menu's quit did not end the program"
echo "cat_cannot_leave: OK"
