# Sourced by the screen scripts. take_screens BUILD OUT LANGUAGE drives the built game through
# every screen in one language against a fresh pounceo-server (with the demo weekly games),
# writing OUT/NAME.png and OUT/NAME.json (the scene dump) for each. The caller defines fail().
# Set SCREENS_NO_PNG=1 for dumps only, SCREENS_WIDTH=W for screenshots scaled to W pixels wide.
take_screens() {
  local build=$1 out=$2 language=$3
  local game="$build/app/pounceo"
  SERVER="$build/server/pounceo-server"
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/pounceo-screens.XXXXXX")
  mkdir -p "$out"
  local content=()
  [[ -f "$build/demo-content/catalogue.json" ]] && content=(--content "$build/demo-content")
  start_server "$work/server.log" --data "$work/server.sqlite" "${content[@]}"
  local server_pid=$SERVER_PID base=$BASE

  # Other players on the board, one with a name as long as the name rule allows (12 characters).
  local i=0 name
  for name in "Whiskers" "Pounce-a-lot" "Mittens" "Луна" "Tiger"; do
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
  hint() {  # hint PATH NAME: taps an owner-only control and records its hint, as a dump only
    printf 'tap %s\nwait 5f\nexpect %s/HoldHint active\ndump %s\nwait until %s/HoldHint inactive 5\n' "$1" "$1" "$out/$2.json" "$1"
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
$(hint ConsentCanvas/ConsentPrompt/Card/Yes consent-hint-yes)
$(hint ConsentCanvas/ConsentPrompt/Card/No consent-hint-no)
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
$(hint AdOverlay/Close ad-hint-close)
click AdOverlay/Close
wait until AdOverlay inactive 10
click Canvas/ShopView/Card/Close
wait until Canvas/Main/FreeGames/Competition/CompetitionEntry active 10
wait 1s
$(shot menu)
$(hint Canvas/Main/Cats menu-hint-cats)
click Canvas/Top/Settings
$(shot settings)
$(hint Canvas/SettingsArea/Card/Clear settings-hint-clear)
# A tap on the held personalised-ads control only shows how to use it.
tap 650 405
wait 3f
$(shot settings-hold-hint)
wait 2s
click Canvas/SettingsArea/Card/ClearCache
wait 3f
$(shot clear-cache)
$(hint Canvas/SettingsArea/ClearCachePrompt/Card/Delete clear-cache-hint-delete)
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
$(hint Canvas/CatsPanel/Card/Rename cats-hint-rename)
$(hint Canvas/CatsPanel/Card/Remove cats-hint-remove)
click Canvas/CatsPanel/Card/Remove
wait 3f
$(shot cat-remove)
$(hint Canvas/CatRemovePanel/Card/KeepRounds cat-remove-hint-keep)
$(hint Canvas/CatRemovePanel/Card/DeleteRounds cat-remove-hint-delete)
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
$(hint HUD/PauseButton round-hint-pause)
click HUD/PauseButton
wait 3f
$(shot pause)
$(hint PauseCanvas/PausePanel/Continue pause-hint-continue)
$(hint PauseCanvas/PausePanel/Menu pause-hint-menu)
click PauseCanvas/PausePanel/Continue
wait 1s
click HUD/EndButton
wait until EndCanvas/EndPanel active 10
wait 1s
$(shot end)
$(hint EndCanvas/EndPanel/Card/PlayAgain/Replay end-hint-replay)
$(hint EndCanvas/EndPanel/Card/PlayAgain/Menu end-hint-menu)
quit
S
  run round "$work/round" "$(settings "$base" ', "firstScene": "Scene1"')"

  # The owner's five-minute session runs out: the end panel says it is time for a break.
  cat >"$work/break.txt" <<S
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
pref coins int 120
pref sessionMinutes int 5
load Scene1
wait 2s
click Mouse
wait 300s
wait until EndCanvas/EndPanel/Break active 10
wait 1s
$(shot break)
quit
S
  run break "$work/break" "$(settings "$base" ', "firstScene": "Scene1"')"

  # From the menu, which starts the ad layer: the end panel's offer of double coins.
  cat >"$work/offer.txt" <<S
pref firstTourCompleted int 1
pref gdpr_consent int 1
pref firstOpenComplete int 1
load MainMenu
wait 10f
load Scene1
wait 1s
click HUD/EndButton
wait until EndCanvas/EndPanel/Card/Offer active 10
$(hint EndCanvas/EndPanel/Card/Offer/Watch end-hint-watch)
$(hint EndCanvas/EndPanel/Card/Offer/NoThanks end-hint-no-thanks)
quit
S
  run offer "$work/offer" "$(settings "$base" "")"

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
  start_server "$work/server2.log" --data "$work/empty.sqlite"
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
  start_server "$work/server3.log" --data "$work/taken.sqlite" --competition-fault ids-taken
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

  # The weekly list on a bad network: 30 demo games over two pages, the server's faults
  # switched between runs (a slow first page, a second page that keeps failing, a package cut
  # short).
  if [[ -f "$build/demo-content/catalogue.json" ]]; then
    python3 - "$build/demo-content" "$work/many" <<'PY'
import json, os, shutil, sys
demo, many = sys.argv[1], sys.argv[2]
shutil.copytree(os.path.join(demo, "uploads"), os.path.join(many, "uploads"))
games = json.load(open(os.path.join(demo, "catalogue.json")))["games"]
out = []
for i in range(30):
    g = dict(games[i % len(games)])
    g["publishDate"] = "2026-%02d-%02dT10:00:00.000Z" % (12 - i // 28, 28 - i % 28)
    out.append(g)
json.dump({"games": out}, open(os.path.join(many, "catalogue.json"), "w"))
PY
    echo '{"delaySeconds": 5}' >"$work/faults.json"
    start_server "$work/server4.log" --data "$work/faults.sqlite" --content "$work/many" --cms --faults "$work/faults.json"
    server_pid=$SERVER_PID
    local row=Canvas/Main/WeeklyGames/List/Viewport/Content/WeeklyGame
    cat >"$work/loading.txt" <<S
pref firstTourCompleted int 1
pref firstOpenComplete int 1
pref gdpr_consent int 1
load MainMenu
wait 10f
click Canvas/Main/Tabs/Weekly
wait 20f
$(shot weekly-loading)
quit
S
    run loading "$work/loading" "$(settings "$BASE" "")"
    echo '{"failPages": {"2": 1000}}' >"$work/faults.json"
    cat >"$work/retry.txt" <<S
load MainMenu
wait 10f
click Canvas/Main/Tabs/Weekly
wait until Canvas/Main/WeeklyGames/Partial active 20
sleep 2
wait 10f
$(shot weekly-retry)
quit
S
    run retry "$work/loading" "$(settings "$BASE" "")"
    printf '{"truncate": [%s]}\n' "$(ls "$work/many/uploads/packages" | sed 's|.*|"/uploads/packages/&"|' | paste -sd,)" >"$work/faults.json"
    cat >"$work/failed.txt" <<S
load MainMenu
wait 10f
click Canvas/Main/Tabs/Weekly
wait until $row/Download active 20
sleep 2
wait 5f
click $row/Download
wait until $row/Retry active 20
wait 10f
$(shot weekly-failed-download)
quit
S
    run failed "$work/loading" "$(settings "$BASE" "")"
    kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
