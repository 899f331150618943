#!/usr/bin/env bash
# Two cats, three rounds each: the owner names the cats in the held cats panel (a script's click
# on a held control holds it), each plays three
# built-in games, and the stats screen shows each cat's figures, in English and in Russian.
# Checks the stored rounds against the screen and the CSV export.
# Usage: cats_flow.sh BUILD_DIR SOURCE_DIR   (POUNCEO_SHOTS=DIR also keeps the two stats screenshots)
set -euo pipefail
BUILD_DIR=${1:?build dir}
GAME="$BUILD_DIR/app/pounceo"
SRC=$(cd "${2:?source dir}" && pwd)
[ -x "$GAME" ] || { echo "cats_flow: $GAME not built" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/pounceo-cats-flow.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
DATA="$WORK/data"
mkdir -p "$DATA"

fail() {
  echo "cats_flow: FAIL: $*" >&2
  for f in "$WORK"/*.log; do [[ -f "$f" ]] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}

settings() {  # LANGUAGE
  printf '{"competitionBaseUrl": "http://127.0.0.1:9", "catalogueBaseUrl": "http://127.0.0.1:9", "randomSeed": 3, "language": "%s"}\n' \
    "$1" >"$WORK/settings.json"
}

run() {  # NAME: runs $WORK/NAME.txt on the shared data folder
  timeout 300 "$GAME" --headless --data-dir "$DATA" --settings "$WORK/settings.json" --script "$WORK/$1.txt" \
    >"$WORK/$1.log" 2>&1 || fail "run $1 exited with $?"
}

round() {  # TILE: a round of that game with three paws at the hero, left through the pause panel
  cat <<SCRIPT
click Canvas/Main/FreeGames/Tiles/Tile_$1
wait 30f
click Mouse
wait 45f
click Mouse
wait 45f
click Mouse
wait 2s
click HUD/PauseButton
wait 2f
click PauseCanvas/PausePanel/Menu
wait 10f
expect Canvas/Main/FreeGames active
SCRIPT
}

add_cat() {  # NAME
  cat <<SCRIPT
click Canvas/Main/Cats
wait 2f
expect Canvas/CatsPanel active
type Canvas/CatsPanel/Card/NameInput $1
click Canvas/CatsPanel/Card/Add
click Canvas/CatsPanel/Card/Close
SCRIPT
}

settings English
printf '%s\n' "pref firstTourCompleted int 1" "pref gdpr_consent int 1" "pref firstOpenComplete int 1" "wait 2f" "quit" >"$WORK/first.txt"
run first
# Four weeks of rounds stored before, for the cat the owner names first (profile 1), as an older
# installation would have them; the tables are the game's own.
PYTHONPATH="$SRC/tests/e2e/lib" python3 - "$DATA/prefs.sqlite" <<'PY'
import sys, time
from rounds_db import add_rounds
now = int(time.time())
games = ["butterfly", "feather", "fish", "laser", "cheese"]
rounds = []
for day in range(1, 29):
    if day % 6 == 4:
        continue  # days off
    for k in range(1 + day % 3):
        catches = 3 + (day * 7 + k * 5) % 17
        rounds.append((1, games[(day + k) % len(games)], now - day * 86400 - k * 3600, 180000, catches, 20000))
rounds.append((0, "feather", now - 40 * 86400, 60000, 4, 9000))  # the unnamed first cat's
add_rounds(sys.argv[1], rounds)
PY
SEEDED=$(python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT count(*) FROM rounds").fetchone()[0])' "$DATA/prefs.sqlite")

{
  echo "wait 5f"
  # A paw's tap on the entry does not open the owner's panel; a held press does (click holds it).
  echo "tap 1620 215"
  echo "wait 2f"
  echo "expect Canvas/CatsPanel inactive"
  add_cat Tom
  round fish
  round laser
  round fish
  add_cat Мурка
  round cheese
  round ladybug
  round cheese
  echo "click Canvas/Main/Cats"
  echo "wait 2f"
  echo "click Canvas/CatsPanel/Card/Stats"
  echo "wait 2f"
  echo 'expect Canvas/StatsPanel/Card/Title text "Statistics: Мурка"'
  echo "dump $WORK/murka.json"
  echo "screenshot $WORK/stats_murka.png"
  echo "click Canvas/StatsPanel/Card/Close"
  echo "click Canvas/CatsPanel/Card/List/Cat1"
  echo "click Canvas/CatsPanel/Card/Stats"
  echo "wait 2f"
  echo 'expect Canvas/StatsPanel/Card/Title text "Statistics: Tom"'
  echo "dump $WORK/tom.json"
  echo "screenshot $WORK/stats_en.png"
  echo "click Canvas/StatsPanel/Card/Close"
  echo "click Canvas/CatsPanel/Card/Export"
  echo "quit"
} >"$WORK/play.txt"
run play

settings Russian
cat >"$WORK/russian.txt" <<SCRIPT
wait 5f
click Canvas/Main/Cats
wait 2f
click Canvas/CatsPanel/Card/Stats
wait 2f
expect Canvas/StatsPanel/Card/Title text "Статистика: Tom"
screenshot $WORK/stats_ru.png
quit
SCRIPT
run russian

for f in stats_en stats_ru stats_murka; do [ -s "$WORK/$f.png" ] || fail "no $f.png"; done
[ -f "$DATA/rounds.csv" ] || fail "no CSV export in the data folder"

python3 - "$DATA/prefs.sqlite" "$DATA/rounds.csv" "$WORK/tom.json" "$WORK/murka.json" "$SEEDED" <<'PY' || fail "records and screens disagree"
import csv, json, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
seeded = int(sys.argv[5])
cats = dict(db.execute("SELECT name, id FROM cats"))
assert cats == {"Tom": 1, "Мурка": 2}, cats
everything = db.execute("SELECT cat, game, catches, length_ms, longest_gap_ms FROM rounds ORDER BY id").fetchall()
rows = everything[seeded:]
games = [(c, g) for c, g, *_ in rows]
assert games == [(cats["Tom"], "fish"), (cats["Tom"], "laser"), (cats["Tom"], "fish"),
                 (cats["Мурка"], "cheese"), (cats["Мурка"], "ladybug"), (cats["Мурка"], "cheese")], games
for c, g, catches, length, gap in rows:
    assert catches >= 1, (g, catches)
    assert 3000 <= length <= 8000, (g, length)  # the pause and the held presses do not count
    assert 0 < gap <= length, (g, gap, length)
lines = list(csv.reader(open(sys.argv[2], encoding="utf-8")))
assert lines[0] == ["cat_id", "cat", "game", "start_utc", "length_s", "catches", "longest_gap_s"], lines[0]
assert len(lines) == 1 + seeded + 6, len(lines)
def shown(path):
    texts = {o["path"]: o.get("text") for o in json.load(open(path))["objects"] if o["active"]}
    return texts
for name, dump in (("Tom", sys.argv[3]), ("Мурка", sys.argv[4])):
    total = sum(r[2] for r in everything if r[0] == cats[name])
    count = sum(1 for r in everything if r[0] == cats[name])
    texts = shown(dump)
    want = "Total catches: %d    Rounds: %d" % (total, count)
    assert texts["Canvas/StatsPanel/Card/Summary/Total"] == want, (texts["Canvas/StatsPanel/Card/Summary/Total"], want)
    csv_total = sum(int(l[5]) for l in lines[1:] if l[1] == name)
    assert csv_total == total, (name, csv_total, total)
tom = shown(sys.argv[3])
assert tom["Canvas/StatsPanel/Card/DayChart/Date4"] == "today"
# Five games in Tom's record, two in Мурка's: one row each, most catches first.
names = [tom.get("Canvas/StatsPanel/Card/GameChart/Row%d/Name" % i) for i in range(7)]
assert sum(1 for n in names if n) == 5, names
values = [int(tom["Canvas/StatsPanel/Card/GameChart/Row%d/Value" % i]) for i in range(5)]
assert values == sorted(values, reverse=True), values
murka = shown(sys.argv[4])
assert "Canvas/StatsPanel/Card/GameChart/Row2/Name" not in murka, murka
PY

# The owner renames the first cat and removes the other two, keeping Tom's rounds and deleting
# Мурка's; both are held controls, a tap does nothing.
cp "$DATA/rounds.csv" "$WORK/rounds_before.csv"
settings English
cat >"$WORK/owner.txt" <<SCRIPT
wait 5f
click Canvas/Main/Cats
wait 2f
click Canvas/CatsPanel/Card/List/Cat0
type Canvas/CatsPanel/Card/NameInput Marmalade
tap 1130 860
wait 2f
expect Canvas/CatsPanel/Card/List/Cat0/Label text "My cat"
click Canvas/CatsPanel/Card/Rename
expect Canvas/CatsPanel/Card/List/Cat0/Label text "Marmalade"
click Canvas/CatsPanel/Card/List/Cat1
click Canvas/CatsPanel/Card/Remove
expect Canvas/CatRemovePanel active
expect Canvas/CatRemovePanel/Card/Title text "Remove the cat: Tom"
click Canvas/CatRemovePanel/Card/KeepRounds
expect Canvas/CatRemovePanel inactive
expect pref currentCat 0
expect Canvas/CatsPanel/Card/List/Cat1/Label text "Мурка"
expect Canvas/CatsPanel/Card/List/Cat2 inactive
click Canvas/CatsPanel/Card/List/Cat1
click Canvas/CatsPanel/Card/Remove
click Canvas/CatRemovePanel/Card/DeleteRounds
expect Canvas/CatsPanel/Card/List/Cat1 inactive
click Canvas/CatsPanel/Card/Export
quit
SCRIPT
run owner
python3 - "$DATA/prefs.sqlite" "$WORK/rounds_before.csv" "$DATA/rounds.csv" <<'PY' || fail "renaming or removing cats"
import csv, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
before = list(csv.reader(open(sys.argv[2], encoding="utf-8")))[1:]
after = list(csv.reader(open(sys.argv[3], encoding="utf-8")))[1:]
# The first cat was "My cat" in the export, as on the screen, until the owner renamed it.
assert {l[1] for l in before if l[0] == "0"} == {"My cat"}, [l for l in before if l[0] == "0"]
assert {l[1] for l in after if l[0] == "0"} == {"Marmalade"}, [l for l in after if l[0] == "0"]
kept = [l for l in before if l[0] == "1"]
assert kept and [l for l in after if l[0] == "1"] == kept, "Tom's rounds stay, under his name"
assert not [l for l in after if l[0] == "2"], "Мурка's rounds went with her"
assert len(after) == len(before) - sum(1 for l in before if l[0] == "2"), (len(after), len(before))
assert db.execute("SELECT count(*) FROM rounds WHERE cat = 2").fetchone()[0] == 0
PY

if [ -n "${POUNCEO_SHOTS:-}" ]; then
  cp "$WORK/stats_en.png" "$POUNCEO_SHOTS/stats_en.png"
  cp "$WORK/stats_ru.png" "$POUNCEO_SHOTS/stats_ru.png"
fi
echo "cats_flow: ok"
