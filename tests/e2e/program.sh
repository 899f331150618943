#!/usr/bin/env bash
# The program's contract: a scripted headless round, and what bad input gets.
# Usage: program.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
src=$2
game="$build/app/pounceo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A round: the label starts at 0 and rises with paws on the hero; a screenshot is written.
cat >"$work/round.txt" <<'S'
load Scene1
wait 10f
expect HUD/Score text "0"
click Mouse
wait 3f
click Mouse
wait 3f
screenshot round.png
screenshot small.png 480
dump round.json
quit
S
(cd "$work" && "$game" --headless --data-dir "$work/d1" --script round.txt) || fail "the scripted round failed"
[ -s "$work/round.png" ] || fail "no screenshot"
size=$(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print(*struct.unpack('>II', d[16:24]))" "$work/small.png")
[ "$size" = "480 270" ] || fail "a screenshot 480 wide is $size"
score=$(python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print([o['text'] for o in d['objects'] if o['path']=='HUD/Score'][0])" "$work/round.json")
[ "$score" -ge 2 ] 2>/dev/null || fail "two paws on the hero gave score '$score'"
grep -q '"sdk":"analytics","name":"activate"' "$work/d1/events.jsonl" || fail "analytics was not activated"

# A failing line: exit 1 naming the line.
printf 'wait 2f\nexpect HUD/Nothing active\n' >"$work/bad.txt"
out=$("$game" --headless --data-dir "$work/d2" --script "$work/bad.txt" 2>&1); rc=$?
[ $rc -eq 1 ] || fail "a failing script line exited $rc"
grep -q "bad.txt:2" <<<"$out" || fail "the failing line is not named: $out"
printf 'frobnicate\n' >"$work/unknown.txt"
"$game" --headless --data-dir "$work/d2" --script "$work/unknown.txt" >/dev/null 2>&1; [ $? -eq 1 ] || fail "an unknown command did not exit 1"

# Settings that are not JSON, or have a wrong type: exit 2 naming the file and the key.
printf '{"language": ' >"$work/broken.json"
out=$("$game" --headless --data-dir "$work/d3" --settings "$work/broken.json" --script "$work/bad.txt" 2>&1); rc=$?
[ $rc -eq 2 ] || fail "broken settings exited $rc"
grep -q "broken.json" <<<"$out" || fail "broken settings message does not name the file: $out"
printf '{"language": 7}' >"$work/wrongtype.json"
out=$("$game" --headless --data-dir "$work/d3" --settings "$work/wrongtype.json" --script "$work/bad.txt" 2>&1); rc=$?
[ $rc -eq 2 ] || fail "a wrong setting type exited $rc"
grep -q '"language"' <<<"$out" || fail "the wrong key is not named: $out"

# Command-line and settings mistakes: exit 2 with one line naming the option, file or key.
printf '{"caFile": "%s/no-such-ca.pem"}' "$work" >"$work/noca.json"
# A language the game has no translation for, however near a known one.
for language in russian english Klingon; do printf '{"language": "%s"}' "$language" >"$work/lang-$language.json"; done
while IFS='|' read -r args named; do
  # shellcheck disable=SC2086
  out=$("$game" --headless --data-dir "$work/d3" $args --script "$work/bad.txt" 2>&1); rc=$?
  [ $rc -eq 2 ] || fail "'$args' exited $rc: $out"
  [ "$(wc -l <<<"$out")" -eq 1 ] || fail "'$args' printed more than one line: $out"
  grep -qF -- "$named" <<<"$out" || fail "'$args' does not name $named: $out"
done <<EOF2
--frobnicate|--frobnicate
--settings $work/missing.json|missing.json
--width 12|--width
--width|--width
--height=abc|--height
--seed -1|--seed
--headless=1|--headless
stray|stray
--settings $work/noca.json|caFile
--settings $work/lang-russian.json|key "language" must be "English" or "Russian"
--settings $work/lang-english.json|key "language" must be "English" or "Russian"
--settings $work/lang-Klingon.json|key "language" must be "English" or "Russian"
EOF2

out=$("$game" --help 2>&1) || fail "--help exited $?"
for option in --data-dir --settings --headless --script --autoplay --seed --width --height; do
  grep -qF -- "$option" <<<"$out" || fail "--help does not list $option: $out"
done

# A misspelt settings key is named in a warning, with the key it was probably meant to be.
printf '{"languag": "Russian"}' >"$work/typo.json"
printf 'wait 2f\nquit\n' >"$work/quit.txt"
out=$("$game" --headless --data-dir "$work/d3" --settings "$work/typo.json" --script "$work/quit.txt" 2>&1) ||
  fail "an unknown settings key stopped the game: $out"
grep -q 'Unknown setting "languag".*did you mean "language"' <<<"$out" || fail "the unknown key is not named: $out"

# A missing asset: exit 2 naming the file.
mkdir -p "$work/assets"
cp -rL "$build/assets/." "$work/assets/"
rm "$work/assets/images/mouse_tail.webp"
out=$(POUNCEO_ASSETS_DIR="$work/assets" "$game" --headless --data-dir "$work/d4" --script "$work/round.txt" 2>&1); rc=$?
[ $rc -eq 2 ] || fail "a missing asset exited $rc"
grep -q "mouse_tail.webp" <<<"$out" || fail "the missing file is not named: $out"

# The assets packed in a zip archive: the same round, pixel for pixel.
python3 - "$build/assets" "$work/assets.zip" <<'PY'
import os, sys, zipfile
root, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for folder, _, files in os.walk(root, followlinks=True):
        for f in files:
            path = os.path.join(folder, f)
            z.write(path, os.path.relpath(path, root))
PY
printf '{"randomSeed": 5}' >"$work/seed.json"
printf 'load Scene1\nwait 20f\nscreenshot still.png\nquit\n' >"$work/still.txt"
mkdir -p "$work/folder" "$work/zip"
(cd "$work/folder" && "$game" --headless --data-dir "$work/d6" --settings "$work/seed.json" --script "$work/still.txt") \
  || fail "the still round failed"
(cd "$work/zip" && POUNCEO_ASSETS_DIR="$work/assets.zip" "$game" --headless --data-dir "$work/d7" \
  --settings "$work/seed.json" --script "$work/still.txt") || fail "the round from an archive failed"
cmp -s "$work/folder/still.png" "$work/zip/still.png" || fail "the round from an archive looks different"

# A corrupt preferences file: kept aside, the game goes on.
mkdir -p "$work/d5"
printf 'this is not a database' >"$work/d5/prefs.sqlite"
printf 'load Scene1\nwait 3f\npref coins int 5\nexpect pref coins 5\nquit\n' >"$work/prefs.txt"
"$game" --headless --data-dir "$work/d5" --script "$work/prefs.txt" >/dev/null 2>&1 || fail "a corrupt store stopped the game"
ls "$work/d5" | grep -q 'prefs.sqlite.corrupt-' || fail "the corrupt store was not kept aside"

echo "program.sh: all checks passed"
