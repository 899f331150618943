#!/usr/bin/env bash
# scripts/play.sh --settings FILE: the file's settings are merged over play.sh's own, so the game
# still reaches the server play.sh started while taking the owner's language; a file that is not
# JSON is named by the game (exit 2).
# Usage: play_settings.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD_DIR=$(cd "${1:?build dir}" && pwd)
SRC=$(cd "${2:?source dir}" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pounceo-play-settings.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "play_settings: FAIL: $*" >&2; [ -f "$WORK/play.log" ] && tail -n 20 "$WORK/play.log" >&2; exit 1; }
play() { POUNCEO_NO_BUILD=1 POUNCEO_BUILD="$BUILD_DIR" POUNCEO_DATA="$WORK/data" "$SRC/scripts/play.sh" "$@"; }

printf '{"language": "Russian", "randomSeed": 4}\n' >"$WORK/mine.json"
cat >"$WORK/check.txt" <<'SCRIPT'
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
load MainMenu
wait until Canvas/Main/FreeGames/Competition/CompetitionEntry active 20
expect Canvas/Main/Tabs/BuiltIn/Text text "Игры"
quit
SCRIPT
play --headless --settings "$WORK/mine.json" --script "$WORK/check.txt" >"$WORK/play.log" 2>&1 || fail "play.sh exited with $?"
grep -q '"competitionBaseUrl": "http://127.0.0.1:[0-9]*"' <(python3 -m json.tool "$WORK/data/play-settings.json") ||
  fail "the merged settings lost play.sh's server: $(cat "$WORK/data/play-settings.json")"

echo 'not json' >"$WORK/broken.json"
set +e
play --headless --settings="$WORK/broken.json" --script "$WORK/check.txt" >"$WORK/broken.log" 2>&1
rc=$?
set -e
[ $rc -eq 2 ] || fail "a broken settings file: exit $rc"
grep -q "broken.json" "$WORK/broken.log" || fail "the broken file is not named: $(tail -3 "$WORK/broken.log")"
echo "play_settings: ok"
