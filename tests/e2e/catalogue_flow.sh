#!/usr/bin/env bash
# The weekly games against the reference server with the demo content: the list shows the
# released games newest first (a game due later takes no row), a download shows the tick, the next click starts the round with the
# game's animated hero, and the cache caption grows and goes back to 0.00 after clearing.
# Usage: catalogue_flow.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD=${1:?build dir}
GAME="$BUILD/app/pounceo"
SERVER="$BUILD/server/pounceo-server"
CONTENT="$BUILD/demo-content"
source "$(dirname "$0")/lib/server.sh"
e2e_begin 40

[[ -x "$GAME" ]] || fail "missing $GAME"
[[ -x "$SERVER" ]] || fail "missing $SERVER"
[[ -f "$CONTENT/catalogue.json" ]] || fail "missing $CONTENT/catalogue.json (target demo-content)"

start_server "$WORK/server.log" --data "$WORK/server.sqlite" --content "$CONTENT"

printf '{"catalogueBaseUrl": "%s", "language": "English"}\n' "$BASE" >"$WORK/settings.json"
DATA="$WORK/data"
mkdir -p "$DATA"

run_game() {  # script-file log-file
  "$GAME" --headless --data-dir "$DATA" --settings "$WORK/settings.json" --script "$1" >"$2" 2>&1
}

# Reads a dump: query.py DUMP path SUFFIX | scene | rows | text SUFFIX
cat >"$WORK/query.py" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
what = sys.argv[2]
objs = doc["objects"]
def ends(suffix):
    return [o for o in objs if o["path"].endswith(suffix)]
def centre(s):
    return "%d %d" % (s[0] + s[2] / 2, s[1] + s[3] / 2)
if what == "path":
    hits = ends(sys.argv[3])
    print(hits[0]["path"] if hits else "")
elif what == "scene":
    print(doc["scene"])
elif what == "text":
    hits = ends(sys.argv[3])
    print(hits[0].get("text", "") if hits else "")
elif what == "rows":
    # One line per weekly row, top to bottom: active|age|status|row centre|download button centre.
    rows = [o for o in objs if o["path"].endswith("/WeeklyGame") and "WeeklyGameItem" in o["components"]]
    out = []
    for i, r in enumerate(rows):
        start = objs.index(r)
        end = objs.index(rows[i + 1]) if i + 1 < len(rows) else len(objs)
        kids = {o["path"][len(r["path"]):]: o for o in objs[start + 1:end] if o["path"].startswith(r["path"] + "/")}
        age = kids.get("/Age", {})
        status = [n for n in ("Download", "Downloading", "Tick") if kids.get("/" + n, {}).get("active")]
        rs = r.get("screen") or [0, 0, 0, 0]
        ds = kids.get("/Download", {}).get("screen") or rs
        out.append((rs[1], "%s|%s|%s|%s|%s" % ("on" if r["active"] else "off",
                                              age.get("text", "") if age.get("active") else "-",
                                              "+".join(status) or "-", centre(rs), centre(ds))))
    for _, line in sorted(out):
        print(line)
PY
q() { python3 "$WORK/query.py" "$@"; }

# What the rows should show (active|age), newest first, by the list's age rule.
EXPECTED=$(python3 - "$CONTENT/catalogue.json" <<'PY'
import json, sys, datetime
games = json.load(open(sys.argv[1]))["games"]
now = datetime.datetime.now()
def released(g):
    return datetime.datetime.fromisoformat(g["publishDate"].replace("Z", "")).replace(tzinfo=None)
def age(g):
    s = (now - released(g)).total_seconds()
    h, d = s / 3600, s / 86400
    if h < 1:
        return "just now"
    for holds, n, one, many in ((h < 48, int(h), "hour ago", "hours ago"), (d < 30, int(d), "day ago", "days ago"),
                                (d < 365, int(d // 30), "month ago", "months ago"),
                                (True, int(d // 365), "year ago", "years ago")):
        if holds:
            return "%d %s" % (n, one if n == 1 else many)
dated = sorted([g for g in games if g.get("publishDate")], key=released, reverse=True)
for g in dated:
    if released(g) <= now:  # a game due later takes no row
        print("on|" + age(g))
for g in games:
    if not g.get("publishDate"):
        print("on|-")
PY
)

# A first start: finish the first-run screens and learn where the controls are.
cat >"$WORK/find.txt" <<SCRIPT
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
wait 20f
dump $WORK/menu.json
quit
SCRIPT
run_game "$WORK/find.txt" "$WORK/find.log" || fail "the first menu run failed"
TAB=$(q "$WORK/menu.json" path "/Tabs/Weekly")
[[ -n "$TAB" ]] || TAB=$(q "$WORK/menu.json" path "/Weekly")
SETTINGS=$(q "$WORK/menu.json" path "/Top/Settings")
CACHE=$(q "$WORK/menu.json" path "/SettingsArea/Card/ClearCache")
[[ -n "$TAB" && -n "$SETTINGS" && -n "$CACHE" ]] || fail "missing menu controls (tab '$TAB', settings '$SETTINGS', cache '$CACHE')"

# The settings area shows the cache size when it opens: nothing is stored yet.
cat >"$WORK/caption.txt" <<SCRIPT
click $SETTINGS
wait 2f
dump $WORK/caption0.json
quit
SCRIPT
run_game "$WORK/caption.txt" "$WORK/caption.log" || fail "the settings run failed"
CAPTION=$(q "$WORK/caption0.json" text "$CACHE/Text")
[[ "$CAPTION" == "Clear cache (0.00 MB)" ]] || fail "the empty cache caption is '$CAPTION'"

# The list. Headless frames do not wait for the clock, so network steps get thousands of frames
# and a real second.
cat >"$WORK/list.txt" <<SCRIPT
click $TAB
wait 3000f
sleep 1
dump $WORK/list.json
quit
SCRIPT
run_game "$WORK/list.txt" "$WORK/list.log" || fail "the list run failed"
ROWS=$(q "$WORK/list.json" rows)
SHOWN=$(cut -d'|' -f1,2 <<<"$ROWS")
[[ "$SHOWN" == "$EXPECTED" ]] || fail "rows (active|age) are
$SHOWN
expected
$EXPECTED"

# The newest shown row: download it, see the tick, click again to play.
FIRST=$(grep -n '^on|[^-]' <<<"$ROWS" | head -n 1)
[[ -n "$FIRST" ]] || fail "no dated row is shown"
ROW=${FIRST%%:*}
LINE=${FIRST#*:}
[[ "$(cut -d'|' -f3 <<<"$LINE")" == "Download" ]] || fail "row $ROW does not offer a download: $LINE"
ROW_AT=$(cut -d'|' -f4 <<<"$LINE")
DL_AT=$(cut -d'|' -f5 <<<"$LINE")
cat >"$WORK/play.txt" <<SCRIPT
click $TAB
wait 3000f
sleep 1
tap $DL_AT
wait 3000f
sleep 1
dump $WORK/downloaded.json
tap $ROW_AT
wait 30f
dump $WORK/round.json
quit
SCRIPT
run_game "$WORK/play.txt" "$WORK/play.log" || fail "the play run failed"
STATUS=$(q "$WORK/downloaded.json" rows | sed -n "${ROW}p" | cut -d'|' -f3)
[[ "$STATUS" == "Tick" ]] || fail "after the download row $ROW shows '$STATUS'"
[[ "$(q "$WORK/round.json" scene)" == "Scene1" ]] || fail "the second click did not start the round"
HERO=$(python3 - "$WORK/round.json" <<'PY'
import json, sys
objs = json.load(open(sys.argv[1]))["objects"]
kids = [o for o in objs if o["path"].startswith("Mouse/") and o["path"] != "Mouse/Tail"
        and "FrameAnimator" in o["components"] and o["active"]]
print(kids[0]["path"] if kids else "")
PY
)
[[ -n "$HERO" ]] || fail "the round has no animated hero on the mouse"
grep -q '#Start_Week_Game' "$DATA/events.jsonl" || fail "no #Start_Week_Game event"
# The owner's records will name the game by its title (as its row does), not by its asset.
python3 - "$DATA/prefs.sqlite" <<'PY' || fail "the weekly game's title is not kept for the owner's records"
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute("SELECT game, title FROM game_titles").fetchall()
assert len(rows) == 1 and rows[0][0] == "weekly:" + rows[0][1].lower() and rows[0][1] != rows[0][1].lower(), rows
PY

# The cache caption shows the stored package. Clearing asks first: keeping them, or a tap on the
# held delete, clears nothing; holding it brings the size back to 0.00.
PROMPT=${CACHE%/Card/ClearCache}/ClearCachePrompt
cat >"$WORK/cache.txt" <<SCRIPT
click $SETTINGS
wait 2f
dump $WORK/caption1.json
click $CACHE
wait 2f
expect $PROMPT active
click $PROMPT/Card/Keep
expect $PROMPT inactive
click $CACHE
tap 710 660
wait 2f
expect $PROMPT active
dump $WORK/caption_kept.json
click $PROMPT/Card/Delete
wait 2f
expect $PROMPT inactive
dump $WORK/caption2.json
quit
SCRIPT
run_game "$WORK/cache.txt" "$WORK/cache.log" || fail "the cache run failed"
KEPT=$(q "$WORK/caption_kept.json" text "$CACHE/Text")
FULL=$(q "$WORK/caption1.json" text "$CACHE/Text")
[[ "$KEPT" == "$FULL" ]] || fail "the cache changed before the owner confirmed: '$KEPT', was '$FULL'"
[[ "$FULL" =~ ^Clear\ cache\ \(([0-9]+\.[0-9]{2})\ MB\)$ && "${BASH_REMATCH[1]}" != "0.00" ]] || fail "the caption with a package is '$FULL'"
CLEARED=$(q "$WORK/caption2.json" text "$CACHE/Text")
[[ "$CLEARED" == "Clear cache (0.00 MB)" ]] || fail "the caption after clearing is '$CLEARED'"
echo "catalogue_flow: ok"
