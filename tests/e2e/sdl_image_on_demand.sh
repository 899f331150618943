#!/usr/bin/env bash
# SDL2_image is loaded only when something needs it: the menu in a window (WebP art) runs
# without it, and where it cannot be loaded a screenshot fails with one line saying why.
# Usage: sdl_image_on_demand.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
game="$build/app/pounceo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
if ! grep -q '^POUNCEO_IMAGE_AT_RUNTIME:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "sdl_image_on_demand.sh: SDL2_image is linked in this build; nothing to check"
  exit 0
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# The menu in a window (SDL's dummy video driver, drawn in software) for 2 s of its clock, well
# past its first complete frame (longer under an emulator); the loader lists every library it maps.
printf '{"competitionBaseUrl": "http://127.0.0.1:9", "catalogueBaseUrl": "http://127.0.0.1:9"}\n' >"$work/menu.json"
printf 'pref firstTourCompleted int 1\npref firstOpenComplete int 1\nwait 2f\nquit\n' >"$work/prepare.txt"
printf 'wait %ss\nquit\n' $((2 * ${POUNCEO_TEST_SLOWDOWN:-1})) >"$work/menu.txt"
"$game" --headless --data-dir "$work/d" --settings "$work/menu.json" --script "$work/prepare.txt" >/dev/null 2>&1 ||
  fail "the data folder could not be prepared"
out=$(SDL_VIDEODRIVER=dummy LD_DEBUG=files "$game" --data-dir "$work/d" --settings "$work/menu.json" \
  --script "$work/menu.txt" 2>&1) || fail "the menu in a window failed: $(grep -v '^ *[0-9]*:' <<<"$out" | tail -5)"
grep -q "First complete frame" <<<"$out" || fail "the menu showed no complete frame"
grep -q "file=libSDL2_image" <<<"$out" && fail "the menu loaded SDL2_image: $(grep -m1 'file=libSDL2_image' <<<"$out")"

# A library that does not load: the screenshot fails, one line names the library and why, and
# the program ends normally.
mkdir "$work/lib"
echo "not a library" >"$work/lib/libSDL2_image-2.0.so.0"
printf 'wait 2f\nscreenshot %s/shot.png\nquit\n' "$work" >"$work/shot.txt"
out=$(LD_LIBRARY_PATH="$work/lib" "$game" --headless --data-dir "$work/d" --settings "$work/menu.json" \
  --script "$work/shot.txt" 2>&1)
rc=$?
[ $rc -eq 1 ] || fail "a screenshot without SDL2_image exited $rc: $(tail -5 <<<"$out")"
grep -qE "AddressSanitizer|runtime error" <<<"$out" && fail "the sanitizers found a fault: $out"
[ "$(grep -c 'cannot load libSDL2_image-2.0.so.0' <<<"$out")" -eq 1 ] ||
  fail "not one line naming the library that did not load: $out"
[ -e "$work/shot.png" ] && fail "a screenshot was written without SDL2_image"
echo "sdl_image_on_demand.sh: the menu runs without SDL2_image; without it a screenshot fails cleanly"
