#!/usr/bin/env bash
# From the first launch (onboarding, the shop view opening by itself) through a tile launch to a
# round and back to the menu, then two more launches of the same installation; checks
# preferences on the way and the events written to events.jsonl.
# Usage: menu_flow.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD_DIR=${1:?build dir}
SOURCE_DIR=${2:?source dir}
GAME="$BUILD_DIR/app/pounceo"
[ -x "$GAME" ] || { echo "menu_flow: $GAME not built" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pounceo-menu-flow.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
DATA="$WORK/data"
mkdir -p "$DATA"
# The competition server is not needed here; an unused local port makes its requests fail fast.
printf '{"competitionBaseUrl": "http://127.0.0.1:9", "catalogueBaseUrl": "http://127.0.0.1:9", "randomSeed": 1, "language": "English"}\n' > "$WORK/settings.json"

run() {  # run NAME: runs the script $WORK/NAME.txt on the shared data folder
  if ! timeout 300 "$GAME" --headless --data-dir "$DATA" --settings "$WORK/settings.json" \
      --script "$WORK/$1.txt" > "$WORK/$1.log" 2>&1; then
    echo "menu_flow: run $1 failed" >&2
    tail -20 "$WORK/$1.log" >&2
    exit 1
  fi
}

cat > "$WORK/first.txt" <<'SCRIPT'
wait 3f
# First the owner is asked about personalised ads: a paw's tap on an answer gives none.
expect ConsentCanvas/ConsentPrompt active
tap 620 670
wait 3f
expect ConsentCanvas/ConsentPrompt active
expect pref gdpr_consent (absent)
click ConsentCanvas/ConsentPrompt/Card/No
expect ConsentCanvas/ConsentPrompt inactive
expect pref gdpr_consent 0
expect FirstRunCanvas/FirstRun active
expect FirstRunCanvas/FirstRun/Card/Slide1 active
expect Canvas/ShopView active
expect Canvas/Top/Coins/Value text "0"
expect pref coins 0
expect pref firstOpenComplete 1
click FirstRunCanvas/FirstRun/Card/Next
click FirstRunCanvas/FirstRun/Card/Next
expect FirstRunCanvas/FirstRun/Card/Slide3 active
# The third slide asks the store for a review and stays on screen.
click FirstRunCanvas/FirstRun/Card/Next
wait 3f
expect FirstRunCanvas/FirstRun/Card/Slide3 active
expect ReviewDialog active
click ReviewDialog/Card/Close
wait 3f
click FirstRunCanvas/FirstRun/Card/Next
expect FirstRunCanvas/FirstRun/Card/Slide4 active
click FirstRunCanvas/FirstRun/Card/Next
expect FirstRunCanvas/FirstRun inactive
expect pref firstTourCompleted 1
click Canvas/ShopView/Card/Close
expect Canvas/ShopView inactive
click Canvas/Main/FreeGames/Tiles/Tile_laser
wait 10f
expect HUD/Score active
click HUD/PauseButton
wait 2f
click PauseCanvas/PausePanel/Menu
wait 10f
expect Canvas/Main/FreeGames active
expect FirstRunCanvas/FirstRun inactive
expect Canvas/ShopView inactive
pref rated int 1
quit
SCRIPT

cat > "$WORK/second.txt" <<'SCRIPT'
wait 3f
expect ConsentCanvas/ConsentPrompt inactive
# The settings area changes the answer, for the ad layer's next start.
click Canvas/Top/Settings
expect Canvas/SettingsArea/Card/PersonalisedAds/Text text "Personalised ads: no"
click Canvas/SettingsArea/Card/PersonalisedAds
expect pref gdpr_consent 1
expect Canvas/SettingsArea/Card/PersonalisedAds/Text text "Personalised ads: yes"
click Canvas/SettingsArea/Card/Close
expect pref rated 0
expect FirstRunCanvas/FirstRun inactive
expect Canvas/ShopView inactive
click Canvas/Top/Instagram
wait 2f
expect pref coins 70
expect Canvas/Top/Coins/Value text "70"
expect Canvas/Top/Instagram inactive
click Canvas/Main/FreeGames/QuickPlay
slide Canvas/SettingsPanel/Card/Duration 0.1
click Canvas/SettingsPanel/Card/Play
wait 10f
expect HUD/Score active
pref rated int 1
quit
SCRIPT

cat > "$WORK/third.txt" <<'SCRIPT'
wait 3f
# Quitting from the round left "rated" alone; no social button is offered again.
expect pref rated 1
expect Canvas/Top/Instagram inactive
expect Canvas/Top/Telegram inactive
expect Canvas/Top/Coins/Value text "70"
quit
SCRIPT

run first
run second
run third

# Nobody was reported as consenting before the answer; each start hands the stored one over.
consent() { grep -o "GDPR consent: [01]\|Ad start-up waits for the owner's answer" "$WORK/$1.log" | paste -sd '|'; }
[ "$(consent first)" = "Ad start-up waits for the owner's answer|GDPR consent: 0" ] || { echo "menu_flow: first start: $(consent first)" >&2; exit 1; }
[ "$(consent second)" = "GDPR consent: 0" ] || { echo "menu_flow: second start: $(consent second)" >&2; exit 1; }
[ "$(consent third)" = "GDPR consent: 1" ] || { echo "menu_flow: third start: $(consent third)" >&2; exit 1; }

EVENTS="$DATA/events.jsonl"
[ -s "$EVENTS" ] || { echo "menu_flow: no events written" >&2; exit 1; }
python3 - "$EVENTS" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
names = [e["name"] for e in events]
def count(n): return names.count(n)
def expect(cond, what):
    if not cond:
        print("menu_flow: " + what, file=sys.stderr)
        print("events: " + ", ".join(names), file=sys.stderr)
        sys.exit(1)
expect(count("Показан onboarding") == 1, "onboarding reported once, on the first launch only")
expect(count("Выбран режим 30 секунд") == 4, "every menu start settles the slider (four starts)")
expect(count("Выбран режим 10 секунд") == 1, "the slider moved to 10 seconds once")
review = [n for n in names if n.startswith("review_")]
expect(review == ["review_flow_started", "review_request_success", "review_flow_completed"], "the review flow completed")
expect(count("Закрыли магазин") == 1, "the shop view closed once")
i = names.index("Закрыли магазин")
second = [e for e in events if e["name"] == "CloseShopView"]
expect(len(second) == 1 and names[i + 1] == "CloseShopView" and second[0]["sdk"] != events[i]["sdk"],
       "CloseShopView follows on the second SDK")
expect(count("Запуск плиточной игры") == 1, "one tile launch")
expect(count("#Main_Menu") == 1, "the round was left for the menu")
expect(count("Open Instagram") == 1, "the social page visit")
expect(count("#StartGame") == 1, "the settings panel's play button")
print("menu_flow: ok (%d events)" % len(events))
PY
