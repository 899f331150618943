#!/usr/bin/env bash
# The screens the frame benchmark and the screenshot comparison visit, each as an automation
# script against a reference server with seeded content. Sourced; needs BUILD, WORK and
# screen_action (the commands run once a screen is up: a screenshot or a measure).
#   setup_content          seeds the leaderboards and the large catalogue under $WORK
#   screen_script NAME     writes $WORK/NAME.txt and prints the arguments pounceo needs
SCREENS=(menu round weekly4 weekly2000 board10 board5000 shop endpanel stats10000 arrive2000)

setup_content() {
  local demo="$BUILD/demo-content"
  [ -f "$demo/catalogue.json" ] || { echo "no demo content in $demo" >&2; return 1; }
  mkdir -p "$WORK/content4" "$WORK/content2000"
  cp -r "$demo/." "$WORK/content4/"
  cp -r "$demo/." "$WORK/content2000/"
  python3 - "$demo/catalogue.json" "$WORK/content2000/catalogue.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
games = doc["games"]
out = []
for i in range(2000):
    g = dict(games[i % len(games)])
    g["title"] = "%s %d" % (g["title"], i)
    g["gameid"] = "%s-%d" % (g["gameid"], i)
    if g.get("publishDate"):
        g["publishDate"] = "2024-%02d-%02dT09:00:00.000Z" % (1 + i % 12, 1 + i % 28)
    out.append(g)
doc["games"] = out
json.dump(doc, open(sys.argv[2], "w"))
PY
  for n in 10 5000; do
    python3 - "$WORK/board$n.sqlite" "$n" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1]); n = int(sys.argv[2])
db.executescript("""
CREATE TABLE IF NOT EXISTS players (user_id TEXT PRIMARY KEY, name TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS bans (user_id TEXT PRIMARY KEY, banned_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS scores (user_id TEXT PRIMARY KEY, score INTEGER NOT NULL, achieved INTEGER NOT NULL, achieved_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS scores_rank ON scores (score DESC, achieved ASC);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
""")
for i in range(n):
    uid = "u%05d" % i
    db.execute("INSERT OR REPLACE INTO players VALUES (?,?,?)", (uid, "Cat %d" % i, "2024-01-01T00:00:00Z"))
    db.execute("INSERT OR REPLACE INTO scores VALUES (?,?,?,?)", (uid, 10 * n - i, i, "2024-01-01T00:00:00Z"))
db.commit()
PY
  done
}

# Server arguments per screen: content folder and competition data.
screen_server_args() {
  case $1 in
    weekly2000 | arrive2000) echo "--data $WORK/board10.sqlite --content $WORK/content2000" ;;
    # Not in SCREENS; SCREENS_TO_RUN=weekly2000cms (or arrive2000cms): the same games as 80
    # gzip-compressed pages of 25.
    weekly2000cms | arrive2000cms) echo "--data $WORK/board10.sqlite --content $WORK/content2000 --cms" ;;
    board5000) echo "--data $WORK/board5000.sqlite --content $WORK/content4" ;;
    *) echo "--data $WORK/board10.sqlite --content $WORK/content4" ;;
  esac
}

# The first start of a fresh data folder: onboarding done, the shop view seen, a player known
# to the competition; every screen runs after it.
prepare_script() {
  printf '%s\n' "pref firstTourCompleted int 1" "pref gdpr_consent int 1" "pref firstOpenComplete int 1" "pref rated int 1" \
    'pref user_id text "u00003"' 'pref user_name text "Cat 3"' "wait 2f" "quit" >"$WORK/prepare.txt"
}

# Data a screen needs in the prepared data folder $1: ten thousand stored rounds for the stats screen.
seed_screen() {
  local name=$1 data=$2
  [[ $name == stats10000 ]] || return 0
  PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib" python3 - "$data/prefs.sqlite" <<'PY'
import sys, time
from rounds_db import add_rounds
now = int(time.time())
games = ["cheese", "laser", "fish", "butterfly", "ladybug", "feather"]
add_rounds(sys.argv[1], [(0, games[i % 6], now - (i * 523) % (60 * 86400), 120000, (i * 7) % 23, 9000) for i in range(10000)])
PY
}

# A screen's script; $1 the screen, $2 frames to let network replies arrive ("3000f" headless, "4s" windowed).
screen_script() {
  local name=$1 settle=$2 file="$WORK/$1.txt"
  {
    case $name in
      menu) echo "wait 60f" ;;
      round) echo "load Scene1"; echo "wait 120f" ;;
      weekly4 | weekly2000 | weekly2000cms) echo "wait 5f"; echo "click Canvas/Main/Tabs/Weekly"; echo "wait $settle" ;;
      # Past start-up, measured from the click that opens the list, so the frames span its catalogue's fetch
      # and read and its thumbnails' downloads and decodes.
      arrive2000 | arrive2000cms) echo "wait 2s"; echo "click Canvas/Main/Tabs/Weekly" ;;
      board10 | board5000)
        echo "wait $settle"; echo "click Canvas/Main/FreeGames/Competition/CompetitionEntry"; echo "wait $settle"; echo "wait $settle" ;;
      shop) echo "wait 5f"; echo "click Canvas/Top/Shop"; echo "wait 30f" ;;
      # Modal panels over the menu (not in the default list).
      settings) echo "wait $settle"; echo "click Canvas/Top/Settings"; echo "wait 30f" ;;
      quit) echo "wait $settle"; echo "key back"; echo "wait 30f" ;;
      endpanel) echo "load Scene1"; echo "wait 40s"; echo "wait 30f" ;;
      stats10000) echo "wait 5f"; echo "click Canvas/Main/Cats"; echo "wait 2f"; echo "click Canvas/CatsPanel/Card/Stats"; echo "wait 30f" ;;
    esac
    screen_action "$name"
    echo "quit"
  } >"$file"
}
