# Sourced by the screen scripts. take_screens BUILD OUT LANGUAGE drives the built game through
# every screen in one language against a fresh pounceo-devserver (with the demo weekly games),
# writing OUT/NAME.png and OUT/NAME.json (the scene dump) for each. The caller defines fail().
# Set SCREENS_NO_PNG=1 for dumps only, SCREENS_WIDTH=W for screenshots scaled to W pixels wide.
take_screens() {
  local build=$1 out=$2 language=$3
  local game="$build/app/pounceo"
  SERVER="$build/tools/pounceo-devserver/pounceo-devserver"
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/pounceo-screens.XXXXXX")
  mkdir -p "$out"
  local content=()
  [[ -f "$build/demo-content/catalogue.json" ]] && content=(--content "$build/demo-content")
  start_devserver "$work/server.log" --data "$work/server.sqlite" "${content[@]}"
  local server_pid=$SERVER_PID base=$BASE

  # Other players on the board, one with a name far longer than the score column leaves room for.
  local i=0 name
  for name in "Whiskers" "Sir Pounce-a-lot the Magnificent of Catford" "Mittens" "Луна" "Tiger"; do
    i=$((i + 1))
    local id="screenplayer00$i"
    curl -fsS -X POST "$base/check_and_add_user" -H 'Content-Type: application/json' \
      -d "{\"user_id\": \"$id\", \"name\": \"$name\"}" >/dev/null || fail "could not register $id"
    curl -fsS -X POST "$base/submit_score" -H 'Content-Type: application/json' \
      -d "{\"user_id\": \"$id\", \"score\": $((60 - i * 7))}" >/dev/null || fail "could not score $id"
  done

  settings() {  # settings FILE EXTRA_JSON_MEMBERS
    printf '{"language": "%s", "competitionBaseUrl": "%s", "catalogueBaseUrl": "%s", "randomSeed": 3, "adLoadSeconds": 0.2, "adFillRate": 1.0%s}\n' \
      "$language" "$1" "$1" "$2"
  }
  shot() {  # shot NAME: the script lines that record one screen
    if [[ -n "${SCREENS_NO_PNG:-}" ]]; then
      echo "dump $out/$1.json"
    else
      printf 'screenshot %s %s\ndump %s\n' "$out/$1.png" "${SCREENS_WIDTH:-}" "$out/$1.json"
    fi
  }
  run() {  # run NAME DATA SETTINGS_JSON: runs $work/NAME.txt
    echo "$3" >"$work/$1.settings.json"
    timeout 300 "$game" --headless --data-dir "$2" --settings "$work/$1.settings.json" --script "$work/$1.txt" \
      >"$work/$1.log" 2>&1 || { tail -20 "$work/$1.log"; fail "screens: the $1 run ($language) failed"; }
  }

  # First launch: the question on personalised ads, the slides, the review prompt of the third,
  # the shop view that opens by itself.
  cat >"$work/first.txt" <<S
wait 10f
$(shot consent)
click ConsentCanvas/ConsentPrompt/Card/Yes
wait 3f
$(shot onboarding-1)
click FirstRunCanvas/FirstRun/Card/Next
$(shot onboarding-2)
click FirstRunCanvas/FirstRun/Card/Next
$(shot onboarding-3)
click FirstRunCanvas/FirstRun/Card/Next
wait until ReviewDialog active 10
$(shot review)
click ReviewDialog/Card/Close
wait 3f
click FirstRunCanvas/FirstRun/Card/Next
$(shot onboarding-4)
click FirstRunCanvas/FirstRun/Card/Next
wait 30f
$(shot shop)
wait 1s
click Canvas/ShopView/Card/Offer/Offer
wait until AdOverlay active 10
wait 10f
$(shot ad)
wait until AdOverlay/Close active 10
click AdOverlay/Close
wait until AdOverlay inactive 10
click Canvas/ShopView/Card/Close
wait until Canvas/Main/FreeGames/Competition/CompetitionEntry active 10
wait 1s
$(shot menu)
click Canvas/Top/Settings
$(shot settings)
# A tap on the held personalised-ads control only shows how to use it.
tap 650 405
wait 3f
$(shot settings-hold-hint)
wait 2s
click Canvas/SettingsArea/Card/ClearCache
wait 3f
$(shot clear-cache)
click Canvas/SettingsArea/ClearCachePrompt/Card/Keep
click Canvas/SettingsArea/Card/Privacy
wait 3f
$(shot address-notice)
wait 7s
click Canvas/SettingsArea/Card/Rate
$(shot rate)
click Canvas/RateWindow/Card/Like
wait 3f
$(shot rate-thanks)
click Canvas/RateWindow/RateYes/Card/Ok
click Canvas/SettingsArea/Card/Rate
click Canvas/RateWindow/Card/Dislike
wait 3f
$(shot rate-sorry)
click Canvas/RateWindow/EmailNo/Card/Later
click Canvas/SettingsArea/Card/MoreApps
wait 3f
$(shot more-apps)
click Canvas/CrossPromoPanel/Card/Close
click Canvas/SettingsArea/Card/Close
click Canvas/Main/FreeGames/QuickPlay
wait 3f
$(shot round-settings)
slide Canvas/SettingsPanel/Card/Duration 1
wait 3f
$(shot round-settings-infinite)
click Canvas/SettingsPanel/Card/Close
click Canvas/Main/FreeGames/Competition/CompetitionEntry
wait 3f
$(shot competition-name)
type CompetitionCanvas/NameInputPanel/Card/NameInput Marmalade
click CompetitionCanvas/NameInputPanel/Card/Continue
wait until CompetitionCanvas/Leaderboard active 10
wait 1s
$(shot leaderboard)
click CompetitionCanvas/Leaderboard/Card/Close
key back
wait 3f
$(shot quit)
click QuitCanvas/QuitPanel/Card/Stay
click Canvas/Main/Cats
wait 3f
$(shot cats)
click Canvas/CatsPanel/Card/Stats
wait 3f
$(shot stats)
click Canvas/StatsPanel/Card/Close
type Canvas/CatsPanel/Card/NameInput Marmalade
click Canvas/CatsPanel/Card/Rename
type Canvas/CatsPanel/Card/NameInput Tom
click Canvas/CatsPanel/Card/Add
wait 3f
$(shot cats-renamed)
click Canvas/CatsPanel/Card/Remove
wait 3f
$(shot cat-remove)
click Canvas/CatRemovePanel/Card/Cancel
click Canvas/CatsPanel/Card/Close
click Canvas/Main/Tabs/Weekly
sleep 3
wait 10f
$(shot weekly)
quit
S
  run first "$work/first" "$(settings "$base" "")"

  # The question pages of the other first-run mode.
  {
    echo "wait 10f"
    echo "click ConsentCanvas/ConsentPrompt/Card/No"
    shot questions-1
    echo "click FirstRunCanvas/FirstRun/Page0/Card/Next"
    shot questions-2
    echo "click FirstRunCanvas/FirstRun/Page1/Card/Next"
    shot questions-3
    echo "quit"
  } >"$work/questions.txt"
  run questions "$work/questions" "$(settings "$base" ', "onboarding": "questions"')"

  # A round, its pause panel, the end panel and the full-screen ad it offers.
  cat >"$work/round.txt" <<S
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
pref coins int 120
load Scene1
wait 2s
click Mouse
wait 1f
$(shot round)
# A tap on an owner-only control only shows how to use it.
tap 1760 120
wait 5f
$(shot round-hold-hint)
click HUD/PauseButton
wait 3f
$(shot pause)
click PauseCanvas/PausePanel/Continue
wait 1s
click HUD/EndButton
wait until EndCanvas/EndPanel active 10
wait 1s
$(shot end)
quit
S
  run round "$work/round" "$(settings "$base" ', "firstScene": "Scene1"')"

  # Without the server: the competition tile and the weekly list say so; the board of a new
  # competition is empty.
  cat >"$work/offline.txt" <<S
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
pref user_id text "screenplayer009"
pref user_name text "Marmalade"
load MainMenu
wait until Canvas/Main/FreeGames/Competition/CompetitionOffline active 10
wait 10f
$(shot menu-offline)
click Canvas/Main/Tabs/Weekly
wait 1s
$(shot weekly-offline)
quit
S
  run offline "$work/offline" "$(settings "http://127.0.0.1:9" "")"

  kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null
  start_devserver "$work/server2.log" --data "$work/empty.sqlite"
  server_pid=$SERVER_PID
  cat >"$work/empty.txt" <<S
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
load MainMenu
wait until Canvas/Main/FreeGames/Competition/CompetitionEntry active 10
click Canvas/Main/FreeGames/Competition/CompetitionEntry
type CompetitionCanvas/NameInputPanel/Card/NameInput Marmalade
click CompetitionCanvas/NameInputPanel/Card/Continue
wait until CompetitionCanvas/Leaderboard active 10
wait 10f
$(shot leaderboard-empty)
quit
S
  run empty "$work/empty" "$(settings "$BASE" "")"
  kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null

  # A new player's name that does not go through: no server, then a server that takes no new
  # player (every identifier answered as taken).
  local entry=Canvas/Main/FreeGames/Competition/CompetitionEntry panel=CompetitionCanvas/NameInputPanel
  local i18n
  i18n="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/assets/i18n/$language.json"
  name_fails() {  # name_fails SHOT KEY: a new player types a name, until the panel's line says KEY
    local line
    line=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$i18n" "$2")
    cat <<S
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
load MainMenu
wait until $entry active 10
click $entry
type $panel/Card/NameInput Marmalade
click $panel/Card/Continue
wait until $panel/Card/Status text "$line" 30
wait 5f
$(shot "$1")
quit
S
  }
  name_fails competition-name-offline competition_name_offline >"$work/name-offline.txt"
  run name-offline "$work/name-offline" "$(settings "http://127.0.0.1:9" "")"
  start_devserver "$work/server3.log" --data "$work/taken.sqlite" --competition-fault ids-taken
  server_pid=$SERVER_PID
  name_fails competition-name-refused competition_name_refused >"$work/name-refused.txt"
  run name-refused "$work/name-refused" "$(settings "$BASE" "")"
  kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null

  # A data folder that cannot be written (here: below a file): the notice over the first run.
  touch "$work/not-a-folder"
  cat >"$work/storage.txt" <<S
wait until StorageNoticeCanvas/StorageNotice active 10
wait 5f
$(shot storage-notice)
quit
S
  run storage "$work/not-a-folder/data" "$(settings "http://127.0.0.1:9" "")"
  rm -rf "$work"
}
