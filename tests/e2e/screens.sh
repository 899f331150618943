#!/usr/bin/env bash
# Every screen in English and Russian, as scene dumps: no text runs over an icon, over other
# text, or out of its element (tests/e2e/lib/layout_check.py).
# Usage: screens.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
BUILD=$1
SRC=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pounceo-screens-check.XXXXXX")
SERVER_PID=""
trap '[ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
source "$SRC/tests/e2e/lib/server.sh"
source "$SRC/tests/e2e/lib/screens.sh"
check="$SRC/tests/e2e/lib/layout_check.py"

# The checker itself sees a caption under its button's icon, a cut-off name and two captions whose
# backgrounds touch.
cat >"$WORK/fixture.json" <<'J'
{"scene": "MainMenu", "timeScale": 1, "objects": [
 {"path": "Canvas", "active": true, "components": ["Canvas"], "sortOrder": 0},
 {"path": "Canvas/Card", "active": true, "components": ["UiImage"], "screen": [0, 0, 800, 400], "color": [255, 255, 255, 255]},
 {"path": "Canvas/Card/Play", "active": true, "components": ["UiImage", "UiButton"], "screen": [100, 100, 400, 120], "color": [40, 96, 220, 255]},
 {"path": "Canvas/Card/Play/Icon", "active": true, "components": ["UiImage"], "screen": [110, 115, 90, 90], "sprite": "images/icon_play.svg", "color": [255, 255, 255, 255]},
 {"path": "Canvas/Card/Play/Text", "active": true, "components": ["UiLabel"], "screen": [190, 100, 300, 120], "text": "Play", "textRect": [195, 140, 120, 40]},
 {"path": "Canvas/Card/Name", "active": true, "components": ["UiLabel"], "screen": [100, 300, 200, 60], "text": "A long name", "textRect": [100, 310, 260, 40]},
 {"path": "Canvas/Card/A", "active": true, "components": ["UiImage", "UiLabel"], "screen": [400, 250, 150, 40], "text": "Hold", "textRect": [440, 255, 70, 30]},
 {"path": "Canvas/Card/B", "active": true, "components": ["UiImage", "UiLabel"], "screen": [551, 250, 150, 40], "text": "Hold", "textRect": [591, 255, 70, 30]}
]}
J
out=$(python3 "$check" "$WORK/fixture.json"); rc=$?
[ $rc -eq 1 ] || fail "the checker passed a collision"
grep -q "overlaps the icon Canvas/Card/Play/Icon" <<<"$out" || fail "the icon collision was not found: $out"
grep -q "Canvas/Card/Name: text 'A long name' runs out" <<<"$out" || fail "the overflow was not found: $out"
grep -q "Canvas/Card/A: the background of 'Hold' touches that of Canvas/Card/B" <<<"$out" || fail "touching captions were not found: $out"

# What a list's mask cuts off is not seen: a row scrolled out under a notice is no collision,
# but the part of a row still in view is.
cat >"$WORK/masked.json" <<'J'
{"scene": "MainMenu", "timeScale": 1, "objects": [
 {"path": "Canvas", "active": true, "components": ["Canvas"], "sortOrder": 0},
 {"path": "Canvas/List", "active": true, "components": ["UiScrollView"], "screen": [0, 0, 800, 300]},
 {"path": "Canvas/List/Viewport", "active": true, "components": ["UiMask"]},
 {"path": "Canvas/List/Viewport/Content", "active": true, "components": []},
 {"path": "Canvas/List/Viewport/Content/Row", "active": true, "components": ["UiImage"], "screen": [0, 0, 800, 200]},
 {"path": "Canvas/List/Viewport/Content/Row/Icon", "active": true, "components": ["UiImage"], "screen": [10, 220, 90, 90], "sprite": "images/icon_play.svg"},
 {"path": "Canvas/List/Viewport/Content/Row", "active": true, "components": ["UiImage"], "screen": [0, 320, 800, 200]},
 {"path": "Canvas/List/Viewport/Content/Row/Icon", "active": true, "components": ["UiImage"], "screen": [10, 330, 90, 90], "sprite": "images/icon_play.svg"},
 {"path": "Canvas/Notice", "active": true, "components": ["UiLabel"], "screen": [0, 240, 800, 200], "text": "Some did not load", "textRect": [0, 250, 400, 100]}
]}
J
out=$(python3 "$check" "$WORK/masked.json"); rc=$?
[ $rc -eq 1 ] || fail "the checker passed a collision inside a list's view"
[[ $(wc -l <<<"$out") == 1 ]] && grep -q "overlaps the icon Canvas/List/Viewport/Content/Row/Icon" <<<"$out" ||
  fail "the checker saw what the list's mask cuts off, or missed what it shows: $out"

for language in English Russian; do
  SCREENS_NO_PNG=1 take_screens "$BUILD" "$WORK/$language" "$language"
done
count=$(ls "$WORK"/*/*.json | wc -l)
[ "$count" -ge 40 ] || fail "only $count screens were dumped"
python3 "$check" "$WORK"/*/*.json || fail "text collides on the screens above"
echo "screens.sh: $count screens, no text collisions"
