#!/usr/bin/env bash
# The owner's settings area across three launches: sound effects off and the music at 30 % are
# stored and applied at the next start; the language chosen in the game rebuilds the menu in it
# and wins over the settings file until "system" is chosen again; the feedback and privacy
# controls show their address where nothing opens addresses (headless).
# Usage: owner_settings.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD_DIR=${1:?build dir}
GAME="$BUILD_DIR/app/pounceo"
[ -x "$GAME" ] || { echo "owner_settings: $GAME not built" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/pounceo-owner-settings.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
DATA="$WORK/data"
mkdir -p "$DATA"
printf '{"language": "English", "competitionBaseUrl": "http://127.0.0.1:9", "catalogueBaseUrl": "http://127.0.0.1:9", "randomSeed": 2}\n' \
  >"$WORK/settings.json"

fail() {
  echo "owner_settings: FAIL: $*" >&2
  for f in "$WORK"/*.log; do [[ -f "$f" ]] && { echo "--- $f" >&2; tail -n 15 "$f" >&2; }; done
  exit 1
}
run() {  # NAME: runs $WORK/NAME.txt on the shared data folder
  timeout 300 "$GAME" --headless --data-dir "$DATA" --settings "$WORK/settings.json" --script "$WORK/$1.txt" \
    >"$WORK/$1.log" 2>&1 || fail "run $1 exited with $?"
}

cat >"$WORK/first.txt" <<'SCRIPT'
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
load MainMenu
wait 5f
click Canvas/Top/Settings
toggle Canvas/SettingsArea/Card/SoundEffects off
expect pref soundEffects 0
slide Canvas/SettingsArea/Card/Music 0.3
expect pref musicVolume 30
click Canvas/SettingsArea/Card/Email
wait 2f
expect Toast/Pill/Text text "No program here opens addresses. The address: hello@pounceo.example"
wait 7s
expect Toast inactive
click Canvas/SettingsArea/Card/Privacy
wait 2f
expect Toast/Pill/Text text "No program here opens addresses. The address: https://pounceo.example/privacy"
click Canvas/SettingsArea/Card/Language/Russian
wait 5f
expect pref language Russian
expect Canvas/SettingsArea active
expect Canvas/SettingsArea/Card/Title text "Настройки"
expect Canvas/Main/Tabs/BuiltIn/Text text "Игры"
quit
SCRIPT
run first
grep -q "Sound effects: off, music volume: 30%" "$WORK/first.log" || fail "the sound settings were not applied at once"

# The file still says English: the owner's choice holds, until the system's is chosen.
cat >"$WORK/second.txt" <<'SCRIPT'
wait 5f
click Canvas/Top/Settings
expect Canvas/SettingsArea/Card/Title text "Настройки"
toggle Canvas/SettingsArea/Card/SoundEffects on
click Canvas/SettingsArea/Card/Language/System
wait 5f
expect Canvas/SettingsArea/Card/Title text "Settings"
quit
SCRIPT
run second
grep -q "Sound effects: off, music volume: 30%" "$WORK/second.log" || fail "the stored sound settings were not applied at start"

cat >"$WORK/third.txt" <<'SCRIPT'
wait 5f
expect Canvas/Main/Tabs/BuiltIn/Text text "Games"
quit
SCRIPT
run third
grep -q "Sound effects: on, music volume: 30%" "$WORK/third.log" || fail "sound effects did not come back on"
echo "owner_settings: ok"
