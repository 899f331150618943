#!/usr/bin/env bash
# The weekly games on a bad network, against the reference server's fault modes (--faults):
# every state ends and shows. Games due later take no row and the list starts under the tabs,
# with the header kept; a slow server shows the loading sign; a failed page is asked for again
# and every game arrives; one unreadable entry costs only itself; "Z" times are UTC on a device
# in Moscow and in New York; a trickling catalogue or package ends at the 45 s deadline; a
# truncated package and a missing picture end in Retry and a placeholder; a package without
# its template says it cannot be played; hostile documents show the offline state with Retry.
# Usage: weekly_faults.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD=${1:?build dir}
GAME="$BUILD/app/pounceo"
SERVER="$BUILD/server/pounceo-server"
DEMO="$BUILD/demo-content/uploads"
source "$(dirname "$0")/lib/server.sh"
e2e_begin 15
PIDS=()  # every server started; the last is also $SERVER_PID
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  e2e_cleanup
}
trap cleanup EXIT

[[ -x "$GAME" && -x "$SERVER" ]] || fail "missing $GAME or $SERVER"
[[ -d "$DEMO/packages" ]] || fail "missing $DEMO (target demo-content)"

# 30 games, two pages of 25 in CMS mode: four due in the future, "Future Fish" two hours ahead,
# "Broken Width" with a bad rendition, "Hollow" whose package lacks its template.
CONTENT="$WORK/content"
python3 - "$DEMO" "$CONTENT" <<'PY'
import datetime, json, os, shutil, sys
demo, content = sys.argv[1], sys.argv[2]
up = os.path.join(content, "uploads")
for d in ("images", "packages"):
    os.makedirs(os.path.join(up, d))
names = ["beetle", "goldfish", "sparrow", "yarn"]
for n in names:
    for f in ("weekly_%s_0.svg" % n, "weekly_%s_bg.svg" % n):
        shutil.copy(os.path.join(demo, "images", f), os.path.join(up, "images"))
now = datetime.datetime.now(datetime.timezone.utc)
z = lambda t: t.strftime("%Y-%m-%dT%H:%M:%S.000Z")
games = []
for i in range(1, 31):
    n = names[i % 4]
    shutil.copy(os.path.join(demo, "packages", "weekly_%s.pkg" % n), os.path.join(up, "packages", "game_%02d.pkg" % i))
    title, asset = "Game %02d" % i, n
    date = z(now - datetime.timedelta(days=i, hours=1))
    if i in (3, 8, 17, 26):
        date = z(now + datetime.timedelta(days=i))
    if i == 4:
        title, date = "Future Fish", z(now + datetime.timedelta(hours=2))
    if i == 6:
        title = "Broken Width"
    if i == 2:
        title, asset = "Hollow", "nothing_here"
    games.append({"title": title, "assetName": asset, "gameid": "g%d" % i, "publishDate": date,
                  "hero": "images/weekly_%s_0.svg" % n, "background": "images/weekly_%s_bg.svg" % n,
                  "package": "packages/game_%02d.pkg" % i})
json.dump({"games": games}, open(os.path.join(content, "catalogue.json"), "w"), indent=1)
PY
RELEASED=25  # 30 less the 4 due later and "Future Fish"

FAULTS="$WORK/faults.json"
echo '{}' >"$FAULTS"
start_server "$WORK/server.log" --data "$WORK/server.sqlite" --content "$CONTENT" --cms --faults "$FAULTS"
PIDS+=("$SERVER_PID")
MAIN_BASE=$BASE

# Reads dumps: q rows DUMP (title|problem|status|top of each shown row, top to bottom) | active DUMP SUFFIX
#              | top DUMP SUFFIX (the y of an object's top) | text DUMP SUFFIX
cat >"$WORK/query.py" <<'PY'
import json, sys
what, objs = sys.argv[1], json.load(open(sys.argv[2]))["objects"]
def find(suffix):
    hits = [o for o in objs if o["path"].endswith(suffix)]
    return hits[0] if hits else {}
if what == "active":
    print("on" if find(sys.argv[3]).get("active") else "off")
elif what == "top":
    print(int((find(sys.argv[3]).get("screen") or [0, -1])[1]))
elif what == "text":
    print(find(sys.argv[3]).get("text", ""))
elif what == "rows":
    starts = [i for i, o in enumerate(objs) if o["path"].endswith("/WeeklyGame") and "WeeklyGameItem" in o["components"]]
    rows = []
    for n, start in enumerate(starts):
        r = objs[start]
        if not r["active"]:
            continue
        end = starts[n + 1] if n + 1 < len(starts) else len(objs)
        kids = {o["path"][len(r["path"]):]: o for o in objs[start + 1:end] if o["path"].startswith(r["path"] + "/")}
        on = lambda k: kids.get(k, {}).get("active")
        status = [s for s in ("Download", "Downloading", "Tick", "Retry") if on("/" + s)]
        rows.append((r["screen"][1], "%s|%s|%s|%s|%s" % (kids.get("/TitleBox/Title", {}).get("text", ""),
            kids.get("/Problem", {}).get("text", "") if on("/Problem") else "-", "+".join(status) or "-",
            "placeholder" if on("/Thumbnail/Placeholder") else "-", int(r["screen"][1]))))
    print("\n".join(line for _, line in sorted(rows)))
PY
q() { python3 "$WORK/query.py" "$@"; }

settings() {  # settings FILE BASE
  printf '{"catalogueBaseUrl": "%s", "competitionBaseUrl": "%s", "language": "English", "randomSeed": 5}\n' "$2" "$2" >"$1"
}
settings "$WORK/settings.json" "$MAIN_BASE"
# run NAME [ENV...]: runs $WORK/NAME.txt on a data folder that has passed the first run.
run() {
  local name=$1
  shift
  rm -rf "$WORK/data-$name"
  cp -r "$WORK/data" "$WORK/data-$name"
  env "$@" timeout 300 "$GAME" --headless --data-dir "$WORK/data-$name" --settings "${SETTINGS:-$WORK/settings.json}" \
    --script "$WORK/$name.txt" >"$WORK/$name.log" 2>&1 || fail "the $name run failed"
}
mkdir -p "$WORK/data"
printf 'pref firstTourCompleted int 1\npref firstOpenComplete int 1\npref gdpr_consent int 1\nwait 5f\nquit\n' >"$WORK/first.txt"
"$GAME" --headless --data-dir "$WORK/data" --settings "$WORK/settings.json" --script "$WORK/first.txt" \
  >"$WORK/first.log" 2>&1 || fail "the first run failed"
TAB=Canvas/Main/Tabs/Weekly
W=Canvas/Main/WeeklyGames

# Games due later take no row: the first row starts right under the tabs, the header stays,
# also after a weekly round. One unreadable entry costs only itself. A device in Moscow and
# one in New York both keep "Future Fish" (due in two hours, a "Z" time) hidden.
for zone in MSK-3 EST5 UTC0; do
  cat >"$WORK/open-$zone.txt" <<S
click $TAB
wait until $W/List/Viewport/Content/WeeklyGame active 20
sleep 1
wait 5f
dump $WORK/open-$zone.json
slide $W/List 0
sleep 1
wait 5f
dump $WORK/open-$zone-end.json
quit
S
  echo '{"nullWidth": ["Broken Width"]}' >"$FAULTS"
  run "open-$zone" TZ="$zone"
  rows=$( (q rows "$WORK/open-$zone.json"; q rows "$WORK/open-$zone-end.json") | cut -d'|' -f1 | sort -u)
  grep -q "^Future Fish$" <<<"$rows" && fail "$zone: Future Fish, due in two hours, is listed"
  grep -q "^Broken Width$" <<<"$rows" && fail "$zone: the entry with a null width is listed"
  grep -q "^Game 05$" <<<"$rows" || fail "$zone: Game 05 is missing: $rows"
  grep -q "^Game 30$" <<<"$rows" || fail "$zone: Game 30 (page 2) is missing: $rows"
  grep -q "Broken Width" "$WORK/open-$zone.log" || fail "$zone: no log line names the unreadable entry"
done
first_top=$(q rows "$WORK/open-UTC0.json" | sed -n 1p | cut -d'|' -f5)
tabs_bottom=$(python3 -c "import json; o=[o for o in json.load(open('$WORK/open-UTC0.json'))['objects'] if o['path']=='$TAB'][0]['screen']; print(int(o[1]+o[3]))")
(( first_top > tabs_bottom && first_top < tabs_bottom + 60 )) || fail "the first row starts at $first_top, the tabs end at $tabs_bottom"
for part in Coins Shop Settings; do
  [[ "$(q active "$WORK/open-UTC0.json" "Canvas/Top/$part")" == "on" ]] || fail "the weekly tab hides the header's $part"
done
[[ "$(q rows "$WORK/open-UTC0.json" | sed -n 1p | cut -d'|' -f1)" == "Game 01" ]] || fail "the newest released game is not first"
[[ "$(q active "$WORK/open-UTC0.json" "$W/Empty")" == "off" ]] || fail "'No new games yet' with games listed"

# A slow server (3 s a reply): the loading sign, then the rows. Page 2 failing once: the rows
# of page 1 stay with the notice, then every game arrives by itself.
echo '{"delaySeconds": 3, "failPages": {"2": 1}}' >"$FAULTS"
cat >"$WORK/slow.txt" <<S
click $TAB
wait 3f
dump $WORK/slow-loading.json
wait until $W/Partial active 20
wait 2f
dump $WORK/slow-partial.json
wait until $W/Partial inactive 30
slide $W/List 0
sleep 1
wait 5f
dump $WORK/slow-done.json
quit
S
run slow
[[ "$(q active "$WORK/slow-loading.json" "$W/Loading")" == "on" ]] || fail "a slow server leaves the tab without a loading sign"
[[ "$(q text "$WORK/slow-loading.json" "$W/Loading/Text")" == "Loading games…" ]] || fail "the loading sign says '$(q text "$WORK/slow-loading.json" "$W/Loading/Text")'"
[[ -n "$(q rows "$WORK/slow-partial.json")" ]] || fail "the rows of page 1 are gone while page 2 is missing"
[[ "$(q text "$WORK/slow-partial.json" "$W/Partial/Text")" == "Some games did not load" ]] || fail "no notice while page 2 is missing"
q rows "$WORK/slow-done.json" | grep -q "^Game 30|" || fail "page 2 never arrived after it failed once"
grep -q "fault: catalogue page 2 fails" "$WORK/server.log" || fail "the server did not fail page 2"

# No server answers: offline with Retry; opening the tab again once it is back fetches again.
echo '{"failPages": {"1": 1000}}' >"$FAULTS"
cat >"$WORK/reopen.txt" <<S
click $TAB
wait until $W/Offline active 20
dump $WORK/reopen-offline.json
click Canvas/Main/Tabs/BuiltIn
wait 2f
S
printf 'sleep 1\nclick %s\nwait until %s/List/Viewport/Content/WeeklyGame active 10\ndump %s\nquit\n' "$TAB" "$W" "$WORK/reopen-rows.json" >>"$WORK/reopen.txt"
# The faults go once the game has shown the offline state (its dump is written).
( for _ in $(seq 1 300); do
    [[ -f "$WORK/reopen-offline.json" ]] && { echo '{}' >"$FAULTS"; exit 0; }
    sleep 0.1
  done ) &
watcher=$!
run reopen
wait "$watcher"
[[ "$(q active "$WORK/reopen-offline.json" "$W/Offline/Retry")" == "on" ]] || fail "offline without a Retry"
[[ "$(q active "$WORK/reopen-offline.json" "$W/Empty")" == "off" ]] || fail "a failing server is said to have no games"
[[ -n "$(q rows "$WORK/reopen-rows.json")" ]] || fail "opening the tab again after a failure does not fetch again"

# Hostile documents: 1 GB chunked, a gzip bomb, text that is no JSON end offline with Retry;
# a 3 MB title costs its row's text only.
for hostile in chunked gzip notJson strings; do
  echo "{\"hostile\": \"$hostile\"}" >"$FAULTS"
  if [[ $hostile == strings ]]; then
    printf 'click %s\nwait until %s/List/Viewport/Content/WeeklyGame active 30\nwait 3f\ndump %s\nquit\n' "$TAB" "$W" "$WORK/hostile-$hostile.json" >"$WORK/hostile-$hostile.txt"
  else
    printf 'click %s\nwait until %s/Offline active 60\ndump %s\nquit\n' "$TAB" "$W" "$WORK/hostile-$hostile.json" >"$WORK/hostile-$hostile.txt"
  fi
  run "hostile-$hostile"
  if [[ $hostile == strings ]]; then
    title=$(q rows "$WORK/hostile-$hostile.json" | sed -n 1p | cut -d'|' -f1)
    (( ${#title} <= 200 )) || fail "a 3 MB title is laid out whole (${#title} characters)"
  else
    [[ "$(q active "$WORK/hostile-$hostile.json" "$W/Offline/Retry")" == "on" ]] || fail "$hostile: no offline state with Retry"
  fi
done

# Downloads: a truncated package and a missing one end in Retry with the reason, a missing hero
# picture in a placeholder, a package without its template says it cannot be played.
# The same list as the first one opened (the null width kept), so its dump shows where to tap.
echo '{"nullWidth": ["Broken Width"], "truncate": ["/uploads/packages/game_01.pkg"], "missing": ["/uploads/packages/game_05.pkg", "/uploads/images/weekly_yarn_0.svg"]}' >"$FAULTS"
tap_for() {  # tap_for TITLE...: a tap on each row's download control, where the first list showed it
  python3 - "$WORK/open-UTC0.json" "$@" <<'PY'
import json, sys
objs = json.load(open(sys.argv[1]))["objects"]
# Every cell has the same path: a cell's parts are the objects after it, up to the next cell.
starts = [i for i, o in enumerate(objs) if o["path"].endswith("/WeeklyGame") and "WeeklyGameItem" in o["components"]]
for want in sys.argv[2:]:
    for n, start in enumerate(starts):
        end = starts[n + 1] if n + 1 < len(starts) else len(objs)
        row = objs[start]["path"]
        kids = {o["path"][len(row):]: o for o in objs[start + 1:end]}
        if objs[start]["active"] and kids.get("/TitleBox/Title", {}).get("text") == want:
            b = kids["/Download"]["screen"]
            bottom = min(b[1] + b[3], 1060)  # the list ends there
            if bottom - b[1] > 40:
                print("tap %d %d" % (b[0] + b[2] / 2, (b[1] + bottom) / 2))
PY
}
taps=$(tap_for "Game 01" "Hollow" "Game 05")
[[ $(wc -l <<<"$taps") == 3 ]] || fail "rows to download not in view: $(q rows "$WORK/open-UTC0.json")"
{
  echo "click $TAB"
  echo "wait until $W/List/Viewport/Content/WeeklyGame active 20"
  echo "sleep 1"
  echo "wait 5f"
  echo "$taps"
  echo "sleep 4"
  echo "wait 10f"
  echo "dump $WORK/downloads-after.json"
  echo "quit"
} >"$WORK/downloads.txt"
run downloads
after=$(q rows "$WORK/downloads-after.json")
grep -q "^Game 01|No connection|Retry|" <<<"$after" || fail "a truncated package does not end in Retry: $(grep '^Game 01' <<<"$after")"
grep -q "^Game 05|Server error|Retry|" <<<"$after" || fail "a missing package does not end in Retry: $(grep '^Game 05' <<<"$after")"
grep -q "^Hollow|Cannot be played|-|" <<<"$after" || fail "a package without its template does not say so: $(grep '^Hollow' <<<"$after")"
grep -q "^Game 07|-|Download|placeholder|" <<<"$after" || fail "a missing hero picture shows no placeholder: $(grep '^Game 07' <<<"$after")"

# Trickling one byte a second: the catalogue and a package both end at the 45 s deadline, each
# against a server of its own (a trickle holds its server's event loop).
echo '{"trickle": ["/api/Pounceo"]}' >"$WORK/faults-trickle-doc.json"
start_server "$WORK/server-trickle-doc.log" --data "$WORK/t1.sqlite" --content "$CONTENT" --cms --faults "$WORK/faults-trickle-doc.json"
PIDS+=("$SERVER_PID")
settings "$WORK/settings-trickle-doc.json" "$BASE"
printf 'click %s\nwait until %s/Offline active 70\ndump %s\nquit\n' "$TAB" "$W" "$WORK/trickle-doc.json" >"$WORK/trickle-doc.txt"
echo '{"nullWidth": ["Broken Width"], "trickle": ["/uploads/packages/game_05.pkg"]}' >"$WORK/faults-trickle-pkg.json"
start_server "$WORK/server-trickle-pkg.log" --data "$WORK/t2.sqlite" --content "$CONTENT" --cms --faults "$WORK/faults-trickle-pkg.json"
PIDS+=("$SERVER_PID")
settings "$WORK/settings-trickle-pkg.json" "$BASE"
game05=$(tap_for "Game 05")
[[ -n "$game05" ]] || fail "Game 05 is not in view"
printf 'click %s\nwait until %s/List/Viewport/Content/WeeklyGame active 20\nsleep 1\nwait 5f\n%s\nsleep 50\nwait 5f\ndump %s\nquit\n' \
  "$TAB" "$W" "$game05" "$WORK/trickle-pkg.json" >"$WORK/trickle-pkg.txt"
start=$(date +%s)
SETTINGS="$WORK/settings-trickle-doc.json" run trickle-doc &
doc_pid=$!
SETTINGS="$WORK/settings-trickle-pkg.json" run trickle-pkg
wait "$doc_pid" || fail "the trickling catalogue run failed"
took=$(($(date +%s) - start))
[[ "$(q active "$WORK/trickle-doc.json" "$W/Offline/Retry")" == "on" ]] || fail "a trickling catalogue does not end offline"
grep -q "^Game 05|No connection|Retry|" <<<"$(q rows "$WORK/trickle-pkg.json")" || fail "a trickling package does not end in Retry: $(q rows "$WORK/trickle-pkg.json" | grep '^Game 05')"
grep -q "within 45 seconds" "$WORK/trickle-doc.log" || fail "the catalogue did not end at its deadline"
(( took < 120 )) || fail "the trickles took $took s"

echo "weekly_faults: ok"
