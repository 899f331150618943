#!/usr/bin/env bash
# The weekly games against the reference server answering as a headless CMS: 30 games over two
# pages of 25 in the server's own order (the five newest on the second page), absolute file
# addresses on the server's own origin, renditions only for large raster backgrounds, SVG and
# small images with "formats": null, a gzip-compressed document. The list must show 30 rows
# (the two future ones hidden) newest first, every shown row with its title and picture, and a
# row from the second page must download and launch; the round returns to the weekly tab. The
# "Games" tab answers over the list, also when the newest game is released. Before the server
# runs, the weekly tab says it has no connection.
# Usage: cms_catalogue_flow.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD=${1:?build dir}
GAME="$BUILD/app/pounceo"
SERVER="$BUILD/server/pounceo-server"
DEMO="$BUILD/demo-content/uploads"
source "$(dirname "$0")/lib/server.sh"
e2e_begin

[[ -x "$GAME" && -x "$SERVER" ]] || fail "missing $GAME or $SERVER"
[[ -d "$DEMO/packages" ]] || fail "missing $DEMO (target demo-content)"

# The content: demo heroes and packages (a copy per game, so each row has its own package),
# and backgrounds that are large PNGs, small PNGs or SVGs in turn.
CONTENT="$WORK/content"
python3 - "$DEMO" "$CONTENT" <<'PY'
import datetime, json, os, shutil, struct, sys, zlib
demo, content = sys.argv[1], sys.argv[2]
up = os.path.join(content, "uploads")
os.makedirs(os.path.join(up, "images"))
os.makedirs(os.path.join(up, "packages"))
def png(path, w, h, rgb):
    raw = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
names = ["beetle", "goldfish", "sparrow", "yarn"]
for n in names:
    shutil.copy(os.path.join(demo, "images", "weekly_%s_0.svg" % n), os.path.join(up, "images"))
    shutil.copy(os.path.join(demo, "images", "weekly_%s_bg.svg" % n), os.path.join(up, "images"))
now = datetime.datetime.now(datetime.timezone.utc)
games = []
for i in range(1, 31):
    n = names[i % 4]
    shutil.copy(os.path.join(demo, "packages", "weekly_%s.pkg" % n), os.path.join(up, "packages", "game_%02d.pkg" % i))
    if i % 3 == 0:
        bg = "images/bg_big_%02d.png" % i
        png(os.path.join(up, bg), 1920, 1080, (40 + i, 120, 200))
    elif i % 3 == 1:
        bg = "images/bg_small_%02d.png" % i
        png(os.path.join(up, bg), 200, 100, (200, 60 + i, 90))
    else:
        bg = "images/weekly_%s_bg.svg" % n
    if i in (5, 28):
        date = (now + datetime.timedelta(days=30)).strftime("%Y-%m-%dT%H:%M:%S.000Z")
    elif i == 12:
        date = None
    else:
        date = (now - datetime.timedelta(days=40 - i, hours=3)).strftime("%Y-%m-%dT%H:%M:%S.%fZ")[:-4] + "Z"
    games.append({"title": "Game %02d" % i, "assetName": n, "gameid": "g%d" % i, "publishDate": date,
                  "hero": "images/weekly_%s_0.svg" % n, "background": bg, "package": "packages/game_%02d.pkg" % i})
json.dump({"games": games}, open(os.path.join(content, "catalogue.json"), "w"), indent=1)
# What the list must show, top to bottom: dated games newest first, then the undated one.
dated = sorted((g for g in games if g["publishDate"] and g["publishDate"] < now.strftime("%Y-%m-%dT%H:%M:%S")),
               key=lambda g: g["publishDate"], reverse=True)
with open(os.path.join(content, "expected.txt"), "w") as f:
    for g in dated + [g for g in games if not g["publishDate"]]:
        f.write(g["title"] + "\n")
PY

# The server's port is chosen before it starts, so the file addresses can name it: absolute http
# on its own origin. It is held (refusing connections) until the server takes it.
hold_port
BASE="http://127.0.0.1:$PORT"
printf '{"catalogueBaseUrl": "%s", "language": "English"}\n' "$BASE" >"$WORK/settings.json"
DATA="$WORK/data"
mkdir -p "$DATA"
run_game() {  # script-file log-file
  "$GAME" --headless --data-dir "$DATA" --settings "$WORK/settings.json" --script "$1" >"$2" 2>&1
}

# Reads dumps: query.py path DUMP SUFFIX | rows DUMP... | scene DUMP
cat >"$WORK/query.py" <<'PY'
import json, sys
what = sys.argv[1]
def load(p):
    return json.load(open(p))["objects"]
def centre(s):
    return "%d %d" % (s[0] + s[2] / 2, s[1] + s[3] / 2)
if what == "path":
    hits = [o for o in load(sys.argv[2]) if o["path"].endswith(sys.argv[3])]
    print(hits[0]["path"] if hits else "")
elif what == "active":
    hits = [o for o in load(sys.argv[2]) if o["path"].endswith(sys.argv[3])]
    print(("on" if hits[0]["active"] else "off") if hits else "")
elif what == "text":
    hits = [o for o in load(sys.argv[2]) if o["path"].endswith(sys.argv[3])]
    print(hits[0].get("text", "") if hits else "")
elif what == "scene":
    print(json.load(open(sys.argv[2]))["scene"])
elif what == "rows":
    # Shown rows of every dump, top to bottom, each title once:
    # title|background shown|hero shown (in any dump)|status|row centre|download centre (first dump).
    seen, out = {}, []
    for p in sys.argv[2:]:
        objs = load(p)
        # Every cell has the same path: a cell's parts are the objects after it, up to the next cell.
        starts = [i for i, o in enumerate(objs) if o["path"].endswith("/WeeklyGame") and "WeeklyGameItem" in o["components"]]
        lines = []
        for n, start in enumerate(starts):
            r = objs[start]
            if not r["active"]:
                continue
            end = starts[n + 1] if n + 1 < len(starts) else len(objs)
            kids = {o["path"][len(r["path"]):]: o for o in objs[start + 1:end] if o["path"].startswith(r["path"] + "/")}
            title = kids.get("/TitleBox/Title", {}).get("text", "")
            status = [n for n in ("Download", "Downloading", "Tick") if kids.get("/" + n, {}).get("active")]
            rs = r.get("screen") or [0, 0, 0, 0]
            ds = kids.get("/Download", {}).get("screen") or rs
            lines.append((rs[1], "%s|%s|%s|%s|%s|%s" % (
                title, "bg" if kids.get("/Thumbnail/Background", {}).get("active") else "-",
                "hero" if kids.get("/Thumbnail/Hero", {}).get("active") else "-",
                "+".join(status) or "-", centre(rs), centre(ds))))
        for _, line in sorted(lines):
            title = line.split("|")[0]
            if title not in seen:
                seen[title] = len(out)
                out.append(line.split("|"))
            else:  # a row that scrolled in late may show its pictures in a later dump
                kept = out[seen[title]]
                fields = line.split("|")
                kept[1] = "bg" if "bg" in (kept[1], fields[1]) else "-"
                kept[2] = "hero" if "hero" in (kept[2], fields[2]) else "-"
    print("\n".join("|".join(f) for f in out))
PY
q() { python3 "$WORK/query.py" "$@"; }

cat >"$WORK/find.txt" <<SCRIPT
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
wait 20f
dump $WORK/menu.json
quit
SCRIPT
run_game "$WORK/find.txt" "$WORK/find.log" || fail "the first menu run failed"
TAB=$(q path "$WORK/menu.json" "/Tabs/Weekly")
GAMES=$(q path "$WORK/menu.json" "/Tabs/BuiltIn")
LIST=$(q path "$WORK/menu.json" "/WeeklyGames/List")
[[ -n "$TAB" && -n "$GAMES" && -n "$LIST" ]] || fail "missing menu controls (tabs '$TAB' '$GAMES', list '$LIST')"

# Nothing listens yet: the weekly tab says so, in Russian too.
printf '{"catalogueBaseUrl": "%s", "language": "Russian"}\n' "$BASE" >"$WORK/settings.json"
cat >"$WORK/offline.txt" <<SCRIPT
click $TAB
wait until Canvas/Main/WeeklyGames/Offline active 20
wait 2f
dump $WORK/offline.json
quit
SCRIPT
run_game "$WORK/offline.txt" "$WORK/offline.log" || fail "the offline run failed"
[[ "$(q text "$WORK/offline.json" "/WeeklyGames/Offline/Text")" == "Нет соединения" ]] || fail "offline the weekly tab says '$(q text "$WORK/offline.json" "/WeeklyGames/Offline/Text")'"
[[ "$(q active "$WORK/offline.json" "/WeeklyGames/Offline/Retry")" == "on" ]] || fail "no retry control offline"
printf '{"catalogueBaseUrl": "%s", "language": "English"}\n' "$BASE" >"$WORK/settings.json"

# The server on a port chosen here, so the file addresses can name it: absolute http on its own origin.
files_url=$BASE
release_port
start_server "$WORK/server.log" --port "$PORT" --data "$WORK/server.sqlite" --content "$CONTENT" --cms --files-url "$files_url"
[[ "$BASE" == "$files_url" ]] || fail "the server listens on $BASE, not $files_url"
HEADERS=$(curl -s -D - -o /dev/null -H 'Accept-Encoding: gzip' "$BASE/api/Pounceo?populate=*")
grep -qi '^Content-Encoding: gzip' <<<"$HEADERS" || fail "the document is not sent compressed: $HEADERS"

# The whole list, from top to bottom in steps shorter than the view, so every row shows once.
# Pictures arrive in real time while headless frames race ahead: each view waits real seconds
# too (longer under an emulator).
settle=$((${POUNCEO_TEST_SLOWDOWN:-1}))
{
  echo "click $TAB"
  echo "wait 3000f"
  echo "sleep $((2 * settle))"
  echo "dump $WORK/list00.json"
  for i in $(seq 1 13); do
    printf 'slide %s %s\nwait 300f\nsleep %s\ndump %s/list%02d.json\n' "$LIST" "$(python3 -c "print(round(1 - $i / 13, 4))")" \
      "$(python3 -c "print(0.4 * $settle)")" "$WORK" "$i"
  done
  echo "quit"
} >"$WORK/list.txt"
run_game "$WORK/list.txt" "$WORK/list.log" || fail "the list run failed"
grep -q "The weekly games list holds 30 entries from 2 pages" "$DATA/pounceo.log" || fail "the list does not hold 30 entries from 2 pages"
! grep -q "Catalogue address refused" "$DATA/pounceo.log" || fail "an address was refused"
ROWS=$(q rows "$WORK"/list[0-9][0-9].json)
TITLES=$(cut -d'|' -f1 <<<"$ROWS")
[[ "$TITLES" == "$(cat "$CONTENT/expected.txt")" ]] || fail "shown rows are
$TITLES
expected (newest first, future ones hidden)
$(cat "$CONTENT/expected.txt")"
MISSING=$(grep -v '|bg|hero|' <<<"$ROWS" || true)
[[ -z "$MISSING" ]] || fail "rows without a picture:
$MISSING"

# Large backgrounds come as their smallest rendition that fills the 440x248 box (500 wide);
# SVG and small images, which have none, as the files themselves.
grep -q "GET /uploads/_formats/small/images/bg_big_30.png -> 200" "$WORK/server.log" || fail "no small rendition was fetched"
! grep -q "GET /uploads/_formats/thumbnail/" "$WORK/server.log" || fail "a thumbnail too small for its box was fetched"
grep -q "GET /uploads/images/bg_small_28.png -> 200\|GET /uploads/images/bg_small_25.png -> 200" "$WORK/server.log" ||
  fail "a small background was not fetched as itself"

# The newest game came on the second page: download it, then launch it.
FIRST=$(head -n 1 <<<"$ROWS")
[[ "$(cut -d'|' -f1 <<<"$FIRST")" == "Game 30" ]] || fail "the first row is $FIRST"
[[ "$(cut -d'|' -f4 <<<"$FIRST")" == "Download" ]] || fail "Game 30 does not offer a download: $FIRST"
ROW_AT=$(cut -d'|' -f5 <<<"$FIRST")
DL_AT=$(cut -d'|' -f6 <<<"$FIRST")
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
load MainMenu
wait 10f
dump $WORK/back.json
quit
SCRIPT
run_game "$WORK/play.txt" "$WORK/play.log" || fail "the play run failed"
[[ "$(q rows "$WORK/downloaded.json" | head -n 1 | cut -d'|' -f1,4)" == "Game 30|Tick" ]] || fail "after the download: $(q rows "$WORK/downloaded.json" | head -n 1)"
[[ "$(q scene "$WORK/round.json")" == "Scene1" ]] || fail "the second tap did not start the round"
grep -q "GET /uploads/packages/game_30.pkg -> 200" "$WORK/server.log" || fail "the package of Game 30 was not fetched"
grep -q '#Start_Week_Game' "$DATA/events.jsonl" || fail "no #Start_Week_Game event"
[[ "$(q active "$WORK/back.json" "Main/WeeklyGames")" == "on" && "$(q active "$WORK/back.json" "Main/FreeGames")" == "off" ]] ||
  fail "leaving the weekly round did not return to the weekly tab"

# "Games" over the open weekly list shows the built-in games and downloads nothing: as the list
# stands (the newest game is a future one), and with every game released.
tabs_check() {  # name
  local before after
  before=$(grep -c "GET /uploads/packages/" "$WORK/server.log" || true)
  cat >"$WORK/tabs.txt" <<SCRIPT
click $TAB
wait 3000f
sleep 1
click $GAMES
wait 5f
dump $WORK/tabs_$1.json
quit
SCRIPT
  run_game "$WORK/tabs.txt" "$WORK/tabs_$1.log" || fail "the tabs run ($1) failed"
  [[ "$(q active "$WORK/tabs_$1.json" "Main/FreeGames")" == "on" && "$(q active "$WORK/tabs_$1.json" "Main/WeeklyGames")" == "off" ]] ||
    fail "\"Games\" over the weekly list ($1) did not show the built-in games"
  after=$(grep -c "GET /uploads/packages/" "$WORK/server.log" || true)
  [[ "$before" == "$after" ]] || fail "\"Games\" over the weekly list ($1) started a download"
}
tabs_check future-newest
python3 - "$CONTENT/catalogue.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for g in doc["games"]:  # the two future games become old ones: Game 30 heads the list
    if g["title"] in ("Game 05", "Game 28"):
        g["publishDate"] = "2026-01-01T00:00:00.000Z"
json.dump(doc, open(sys.argv[1], "w"))
PY
tabs_check released-newest
echo "cms_catalogue_flow: ok"
