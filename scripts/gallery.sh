#!/usr/bin/env bash
# Regenerates docs/gallery.md and its pictures: every screen in English and Russian, taken by
# the game's own screenshot command against the reference server (tests/e2e/lib/screens.sh),
# and checks the same screens for colliding text. Usage: scripts/gallery.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ -z "${1:-}" ]; then
  scripts/install-deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOUNCEO_TESTS=OFF -DPOUNCEO_BENCH=OFF >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target pounceo pounceo-server demo-content
fi
fail() { echo "gallery: $*" >&2; exit 1; }
SERVER_PID=""
trap '[ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true' EXIT
source tests/e2e/lib/server.sh
source tests/e2e/lib/screens.sh
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

out=docs/gallery
rm -rf "$out"
for language in English Russian; do
  SCREENS_WIDTH=960 take_screens "$build" "$out/$language" "$language"
done
python3 tests/e2e/lib/layout_check.py "$out"/*/*.json || fail "text collides on the screens above"
rm "$out"/*/*.json

# The page: one row a screen, in the order a player meets them.
screens=(
  "consent|First run: personalised ads" "onboarding-1|First run: slide 1" "onboarding-2|First run: slide 2" "onboarding-3|First run: slide 3"
  "review|Store review prompt (desktop stand-in)" "onboarding-4|First run: slide 4"
  "questions-1|First run, question mode: welcome" "questions-2|First run, question mode: how it works"
  "questions-3|First run, question mode: a question" "shop|Shop view" "ad|Simulated full-screen ad"
  "menu|Menu: built-in games" "menu-offline|Menu without the server" "weekly|Menu: new this week"
  "weekly-offline|New this week without the server" "weekly-loading|New this week: loading"
  "weekly-retry|New this week: some games missing" "weekly-failed-download|New this week: a failed download"
  "settings|Settings: sound, music, language, personalised ads"
  "settings-hold-hint|Settings: a tap on the held personalised-ads control"
  "clear-cache|Settings: clearing the cache asks first" "address-notice|Settings: an address where nothing opens it"
  "rate|Rating prompt"
  "rate-thanks|Rating: thanks" "rate-sorry|Rating: feedback" "more-apps|More apps"
  "round-settings|Before a round" "round-settings-infinite|Before an endless round"
  "competition-name|Competition: the cat's name"
  "competition-name-offline|Competition: the cat's name without the server"
  "competition-name-refused|Competition: the server takes no new player" "leaderboard|Leaderboard"
  "leaderboard-empty|Leaderboard of a new competition" "quit|Quitting (the back key)"
  "storage-notice|A data folder that cannot be written" "cats|Cats" "stats|Statistics"
  "cats-renamed|Cats: the first cat renamed, a second added" "cat-remove|Cats: removing a cat"
  "round|A round" "round-hold-hint|A round: a tap on an owner-only control" "pause|Pause" "end|End of a round"
  "break|End of a round: the owner's session is over"
)
{
  echo "# Screens"
  echo
  echo "Every screen in English and Russian, made by the game's screenshot command"
  echo "(\`scripts/gallery.sh\` regenerates this page)."
  echo
  echo "| Screen | English | Russian |"
  echo "|---|---|---|"
  for entry in "${screens[@]}"; do
    name=${entry%%|*}
    title=${entry#*|}
    for language in English Russian; do
      [ -f "$out/$language/$name.png" ] || fail "no $out/$language/$name.png"
    done
    echo "| $title | ![$title](gallery/English/$name.png) | ![$title](gallery/Russian/$name.png) |"
  done
} >docs/gallery.md
for language in English Russian; do
  extra=$(comm -23 <(ls "$out/$language" | sed 's/\.png$//' | sort) <(printf '%s\n' "${screens[@]%%|*}" | sort))
  [ -z "$extra" ] || fail "screens missing from the page: $extra"
done
echo "gallery: docs/gallery.md, $(ls "$out"/*/*.png | wc -l) pictures"
